/*
 * Finds mention tokens in message text and writes new ones in the same form. find looks for a "["
 * right after a prefix, then takes the label up to the next "]" and the id in parentheses.
 * safeLabel replaces the characters that delimit a token, so that a written label reads back as
 * one piece.
 */
#include "MentionToken.h"

namespace MentionTokens {

bool isPrefix(QChar c)
{
    return c == u'@' || c == u'+' || c == u'#';
}

bool isIdChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || u == u'-';
}

QList<MentionToken> find(QStringView text, QStringView prefixes)
{
    QList<MentionToken> tokens;
    const qsizetype n = text.size();
    // Position of the next "]" at or after a given index, remembered so that
    // many "[" without a "]" cost one scan, not one scan each.
    qsizetype closeFrom = -1, closeAt = -1;
    // Starts at 1 because the prefix sits just before the bracket; texts shorter than two
    // characters skip the loop.
    qsizetype i = 1;
    while (i < n) {
        if (text[i] != u'[' || !prefixes.contains(text[i - 1])) {
            ++i;
            continue;
        }
        const qsizetype labelStart = i + 1;
        // The remembered "]" holds for label starts from closeFrom up to closeAt; outside that
        // span it is searched again.
        if (closeFrom < 0 || labelStart < closeFrom || (closeAt >= 0 && labelStart > closeAt)) {
            closeFrom = labelStart;
            closeAt = text.indexOf(u']', labelStart);
        }
        if (closeAt < 0)
            break; // no "]" anywhere after: no more tokens
        const qsizetype close = closeAt;
        if (close == labelStart || close + 1 >= n || text[close + 1] != u'(') {
            ++i;
            continue;
        }
        qsizetype j = close + 2;
        while (j < n && isIdChar(text[j]))
            ++j;
        // Refuses an empty id, a character outside the id alphabet and a missing ")". Moving on by
        // one lets a token inside the refused stretch still be found.
        if (j == close + 2 || j >= n || text[j] != u')') {
            ++i;
            continue;
        }
        MentionToken token;
        token.start = i - 1;
        // In "@[Ops](12)" the "]" is at 5 and j stops at 9, so the length is 10 and the id is the
        // two characters from 7.
        token.length = j + 1 - token.start;
        token.prefix = text[i - 1];
        token.label = text.mid(labelStart, close - labelStart).toString();
        token.id = text.mid(close + 2, j - close - 2).toString();
        tokens.append(std::move(token));
        i = j + 2; // a prefix needs one character before "["
    }
    return tokens;
}

QString safeLabel(const QString &label)
{
    QString out = label;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'[':
            c = QChar(0xFF3B);
            break;
        case u']':
            c = QChar(0xFF3D);
            break;
        case u'(':
            c = QChar(0xFF08);
            break;
        case u')':
            c = QChar(0xFF09);
            break;
        default:
            break;
        }
    }
    return out;
}

QString write(QChar prefix, const QString &label, const QString &id)
{
    // The id is written unchecked: find reads the token back only if isIdChar accepts each
    // character and neither label nor id is empty.
    return prefix + QLatin1Char('[') + safeLabel(label) + QLatin1String("](") + id + QLatin1Char(')');
}

} // namespace MentionTokens
