/*
 * Converts a message's send state to the word stored with it and back; the four states survive the
 * round trip, Delivered as the empty text.
 */
#include "SendState.h"

namespace SendState {

QString text(State state)
{
    switch (state) {
    case Pending:
        return QStringLiteral("pending");
    case Waiting:
        return QStringLiteral("waiting");
    case Failed:
        return QStringLiteral("failed");
    case Delivered:
        break;
    }
    return {};
}

State fromText(QStringView text)
{
    if (text.isEmpty())
        return Delivered;
    if (text == QLatin1String("pending"))
        return Pending;
    if (text == QLatin1String("waiting"))
        return Waiting;
    // The comparison is case-sensitive, so "Pending" ends here too.
    return Failed;
}

} // namespace SendState
