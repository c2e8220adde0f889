/*
 * Builds a singly linked list of two channels by pushing at the head, then prints them, newest
 * first.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_NAME 64

typedef struct channel {
    char name[MAX_NAME];
    unsigned unread;
    struct channel *next;
} channel_t;

static channel_t *push(channel_t *head, const char *name, unsigned unread)
{
    channel_t *c = malloc(sizeof *c);
    if (!c)
        return head;
    /* strncpy adds no terminator when the name fills the limit, so the last byte is set
       separately. */
    strncpy(c->name, name, MAX_NAME - 1);
    c->name[MAX_NAME - 1] = '\0';
    c->unread = unread;
    c->next = head;
    return c;
}

int main(void)
{
    channel_t *list = push(NULL, "général", 2);
    list = push(list, "juridique", 0);
    for (channel_t *c = list; c; c = c->next)
        printf("%-12s %u\n", c->name, c->unread);
    return EXIT_SUCCESS;
}
