#pragma once

#include "records/Channel.h"
#include "records/Search.h"
#include "stores/ChatStore.h"

#include <QString>
#include <QStringList>
#include <functional>

// The quick switcher's rules: what is searched where, how much is kept.
namespace SearchRules {

inline constexpr int ChannelLimit = 8;
inline constexpr int PeopleLimit = 5;
inline constexpr int MessageLimit = 6;
inline constexpr int DocumentLimit = 5;
inline constexpr int QuietMs = 250;
inline constexpr int MinServerQuery = 2;

// Blank: empty or white space only.
bool isBlank(const QString &query);
// Server searches need this many characters once trimmed.
bool wantsServer(const QString &query);
// Channels whose name holds the query as typed (case-insensitive), in the
// store's order, at most `limit`; none for a blank query.
QList<const Channel *> matchingChannels(const ChannelList &channels, const QString &query,
                                        int limit = ChannelLimit);
// Offline, what is held locally answers instead of the server: names and
// texts match when they hold the query (trimmed) once both are folded, that
// is without accents and case ("ete" finds "Été").
QString fold(const QString &text);
// Channels whose folded name holds the folded query, in the store's order.
QList<const Channel *> localChannels(const ChannelList &channels, const QString &query, int limit = ChannelLimit);
// Messages held in the store for the listed channels whose folded text holds
// the folded query, newest first, in the server's hit shape; none for a
// query the server would not be asked (shorter than MinServerQuery).
QList<MessageSearchHit> localMessages(const ChannelList &channels,
                                      const std::function<MessageList(const QString &)> &messagesOf,
                                      const QString &query, int limit = MessageLimit);
// Icon name by channel type: lock, speech bubble, else hash.
QString channelIcon(const QString &channelType);
// Where a found document opens outside the window.
QString documentAddress(const QString &baseUrl, const QString &documentId);

} // namespace SearchRules
