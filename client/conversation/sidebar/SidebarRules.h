#pragma once

#include "records/Channel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The sidebar's rules: which channels go where and in what order, when a row
// asks for attention, what its pills say, and the "now" block.
namespace SidebarRules {

enum class Group { Regular, Project, Mission, Direct };
Group groupOf(const Channel &c);

// Most recent first by lastMessageAt, else createdAt, else "", compared as
// texts; equal keys keep their order.
void sortDirects(QList<const Channel *> &directs);

bool needsAttention(int unread, int mentions, bool muted);
// "", "3", "9+" (a muted channel shows none)
QString unreadPill(int unread, bool muted);
// "", "@1", "@9+"
QString mentionPill(int mentions);
QString unreadLabel(int unread);
QString mentionLabel(int mentions);

// Mission status dot: "" (no status), "waiting", "active" or "offline".
QString missionDot(const QString &status);
QString missionTooltip(const QString &status);

struct NowItem {
    QString channelId;
    QString kind; // "mission" or "mention"
    QString title;
    QString subtitle;
    bool operator==(const NowItem &) const = default;
};
constexpr int NowLimit = 4;
// Waiting missions in store order, then mentioned channels by recency; at most 4.
QList<NowItem> nowItems(const ChannelList &channels, const QHash<QString, int> &mentions);

// "Aujourd'hui", "Hier", or the long weekday, day and month.
QString dayLabel(const QDate &day, const QDate &today);

} // namespace SidebarRules
