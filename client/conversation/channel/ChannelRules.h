#pragma once

#include "records/Message.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TypingEntry;

// The channel view's rules that are not tied to one object's state.
namespace ChannelRules {

// Sizes in message rows: bytes, whole KB, MB with one decimal.
QString rowSizeText(qint64 bytes);
// Sizes in the Documents tab: bytes, KB and MB with one decimal.
QString documentSizeText(qint64 bytes);

// An address of the instance ("/uploads/x") behind its base URL, as is;
// absolute, data and blob addresses unchanged; empty stays empty.
QString resolveServerUrl(const QString &baseUrl, const QString &address);

// Icon of an attachment chip ("image", "file-text", "file") and its colour.
struct FileIcon {
    QString name;
    QString color;
};
FileIcon rowFileIcon(const QString &contentType);
FileIcon documentFileIcon(const QString &contentType);

// When the newest message may be reported read.
struct ReadCheck {
    bool hasMessages = false;
    bool windowFocused = false;
    bool missionChannel = false;
    bool atBottom = false;
    bool messagesTab = true;
    QString lastId;
    QString lastReportedId;
};
bool shouldMarkRead(const ReadCheck &check);

// The id of the message the unread marker stands above, empty for none.
// `shownIds` are the rows drawn, oldest first.
QString unreadMarkerAbove(const QStringList &shownIds, const QString &lastReadId);

// The typing line for the others typing in a channel (the current user left
// out); empty when nobody is left.
QString typingText(const QList<TypingEntry> &entries, const QString &currentUserId);

// "1 réponse" or "{{count}} réponses"; empty at 0.
QString replyCountText(int count);
// "Disponible", "Absent", "Hors ligne".
QString presenceWords(const QString &status);

// The emoji offered for reactions, in order, with their search names.
struct QuickEmoji {
    QString emoji;
    QString name; // empty: never matches a search
};
const QList<QuickEmoji> &quickEmojiList();
// Emoji whose name holds `query` (lower-cased); all of them for an empty query.
QList<QuickEmoji> filterEmoji(const QString &query);

// The most recent own message that is neither deleted nor a system notice.
QString lastEditableMessageId(const QList<std::shared_ptr<const Message>> &messages, const QString &currentUserId);

// The newest page of a channel as it should be held, given what the store
// holds when the answer arrives and the records it held when the request went
// out (`atRequest`, by id). Kept from the held list besides the page:
// - the user's own messages not yet delivered (pending or failed), unless the
//   page carries their clientId;
// - messages that arrived or changed while the request was in flight (a record
//   not held, or held as another record, at request time); they replace the
//   page's copy of the same id. Such a message older than the page's oldest is
//   left out unless the page is the whole history, so no hole opens.
// Older pages loaded earlier are dropped. Ordered by time like addMessage.
QList<std::shared_ptr<const Message>>
mergeLatestPage(const QList<Message> &page, bool pageIsWholeHistory,
                const QList<std::shared_ptr<const Message>> &held,
                const QHash<QString, std::shared_ptr<const Message>> &atRequest);

// A random version-4 UUID text for a send's clientId.
QString newClientId();

} // namespace ChannelRules
