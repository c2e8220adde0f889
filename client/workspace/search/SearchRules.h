#pragma once

#include "records/Channel.h"

#include <QString>
#include <QStringList>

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
// Icon name by channel type: lock, speech bubble, else hash.
QString channelIcon(const QString &channelType);
// Where a found document opens outside the window.
QString documentAddress(const QString &baseUrl, const QString &documentId);

} // namespace SearchRules
