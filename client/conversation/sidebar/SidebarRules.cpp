/*
 * Turns channel records and their counts into what the sidebar shows: a group, an order, short
 * pill texts, a status dot and the items of the "now" block. The functions keep no state; wording
 * that varies comes from TextCatalogue. Muting acts on unread counts alone, in the attention test
 * and in the pill, while mentions pass through it.
 */
#include "SidebarRules.h"

#include "TextCatalogue.h"

#include <QLocale>
#include <algorithm>

namespace SidebarRules {

// Types are matched exactly; one not named here, the empty one included, lands in Regular, so
// every channel has a group.
Group groupOf(const Channel &c)
{
    if (c.channelType == u"direct")
        return Group::Direct;
    if (c.channelType == u"project")
        return Group::Project;
    if (c.channelType == u"mission")
        return Group::Mission;
    return Group::Regular;
}

namespace {
const QString &recencyKey(const Channel &c)
{
    if (!c.lastMessageAt.isEmpty())
        return c.lastMessageAt;
    return c.createdAt;
}
} // namespace

// The pointers are dereferenced unchecked, so none may be null. Text order follows time only while
// the stamps share one sortable format.
void sortDirects(QList<const Channel *> &directs)
{
    std::stable_sort(directs.begin(), directs.end(),
                     [](const Channel *a, const Channel *b) { return recencyKey(*a) > recencyKey(*b); });
}

bool needsAttention(int unread, int mentions, bool muted)
{
    // In a muted channel, 5 unread without a mention gives false; a single mention makes it true.
    return (unread > 0 && !muted) || mentions > 0;
}

QString unreadPill(int unread, bool muted)
{
    if (muted || unread <= 0)
        return {};
    // 9 still shows as "9"; 10 is the first count to show as "9+".
    return unread > 9 ? QStringLiteral("9+") : QString::number(unread);
}

QString mentionPill(int mentions)
{
    if (mentions <= 0)
        return {};
    return mentions > 9 ? QStringLiteral("@9+") : QStringLiteral("@") + QString::number(mentions);
}

QString unreadLabel(int unread)
{
    return QString::number(unread) + QStringLiteral(" unread");
}

QString mentionLabel(int mentions)
{
    return QString::number(mentions) + QStringLiteral(" mentions");
}

QString missionDot(const QString &status)
{
    if (status.isEmpty())
        return {};
    // Tested before the active check, so waiting wins whatever isActiveStatus says of this status.
    if (status == u"needs_input")
        return QStringLiteral("waiting");
    if (MissionMeta::isActiveStatus(status))
        return QStringLiteral("active");
    return QStringLiteral("offline");
}

QString missionTooltip(const QString &status)
{
    if (missionDot(status) == u"offline")
        return status + QStringLiteral(" · hors ligne");
    return status;
}

QList<NowItem> nowItems(const ChannelList &channels, const QHash<QString, int> &mentions)
{
    QList<NowItem> out;
    for (const Channel &c : channels) {
        // Missions fill the list first: with 3 waiting and 5 channels mentioned, one place is left
        // for a mention; with 4 waiting, none is.
        if (out.size() >= NowLimit)
            return out;
        if (c.channelType == u"mission" && c.mission().tarselStatus == u"needs_input")
            out.append({c.id, QStringLiteral("mission"), c.name,
                        TextCatalogue::text(QStringLiteral("common.nowMissionWaiting"))});
    }
    QList<const Channel *> mentioned;
    for (const Channel &c : channels)
        if (mentions.value(c.id) > 0)
            mentioned.append(&c);
    // Channels without a last message go last.
    std::stable_sort(mentioned.begin(), mentioned.end(), [](const Channel *a, const Channel *b) {
        // Two channels without a date compare as equal in both directions, so the stable sort
        // keeps them in store order.
        if (a->lastMessageAt.isEmpty() || b->lastMessageAt.isEmpty())
            return !a->lastMessageAt.isEmpty() && b->lastMessageAt.isEmpty();
        return a->lastMessageAt > b->lastMessageAt;
    });
    for (const Channel *c : mentioned) {
        if (out.size() >= NowLimit)
            break;
        const int n = mentions.value(c->id);
        const QString count = n == 1 ? QStringLiteral("1 mention") : QString::number(n) + QStringLiteral(" mentions");
        QString subtitle;
        if (!c->lastMessagePreview.isEmpty())
            subtitle = c->lastMessageSenderName.isEmpty()
                           ? c->lastMessagePreview
                           : c->lastMessageSenderName + QStringLiteral(" : ") + c->lastMessagePreview;
        out.append({c->id, QStringLiteral("mention"), count + QStringLiteral(" · ") + c->name, subtitle});
    }
    return out;
}

QString dayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return TextCatalogue::text(QStringLiteral("common.today"));
    if (day == today.addDays(-1))
        return TextCatalogue::text(QStringLiteral("common.yesterday"));
    return TextCatalogue::locale().toString(day, QStringLiteral("dddd d MMMM"));
}

} // namespace SidebarRules
