package io.elvent.sample

import kotlinx.coroutines.delay

data class Ticket(val id: String, val title: String, val done: Boolean = false)

sealed interface Event {
    data class Created(val ticket: Ticket) : Event
    data class Closed(val id: String) : Event
}

class Board {
    private val tickets = mutableMapOf<String, Ticket>()

    fun apply(event: Event) = when (event) {
        is Event.Created -> tickets[event.ticket.id] = event.ticket
        is Event.Closed -> tickets.computeIfPresent(event.id) { _, t -> t.copy(done = true) }
    }

    val open: List<Ticket>
        get() = tickets.values.filterNot { it.done }.sortedBy { it.title }
}

suspend fun main() {
    val board = Board()
    board.apply(Event.Created(Ticket("t1", "Relire le bail")))
    delay(100L)
    println("ouverts : ${board.open.size}")
}
