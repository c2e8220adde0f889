#pragma once

#include <QJsonObject>
#include <QString>

// What the log may say about a realtime event: its type and the ids it
// names, never a text (messages, names, previews and statuses are what people
// wrote or are called, and the log outlives the session).
namespace EventLog {
// "new_message channelId=c1 message.id=m9 message.senderId=u2": the type,
// then every value whose key is "id" or ends in "Id", in the event and in
// the records it holds (one level down). An id that does not look like one
// (too long, or other than letters, digits, "-", "_", ":" and ".") is
// written as "?".
QString summary(const QJsonObject &event);
} // namespace EventLog
