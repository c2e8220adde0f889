/*
 * Holds the rows of one sidebar group and derives what a view draws from each. Whole lists arrive
 * through show(), while setCounts() patches only the unread and mention numbers of rows already
 * present. rowData() and stepFrom() are static and work on the rows passed in, so another model
 * that lists channels can reuse the same values and the same keyboard walk.
 */
#include "ChannelRowsModel.h"

#include "SidebarRules.h"
#include "ShellRules.h"

ChannelRowsModel::ChannelRowsModel(QObject *parent) : DiffListModel(parent)
{
    connect(this, &QAbstractItemModel::rowsInserted, this, &ChannelRowsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ChannelRowsModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ChannelRowsModel::countChanged);
}

void ChannelRowsModel::show(const QList<SidebarRow> &rows)
{
    applyList(rows);
}

void ChannelRowsModel::setCounts(const QSet<QString> &changed, const QHash<QString, int> &unread,
                                 const QHash<QString, int> &mentions)
{
    if (changed.isEmpty())
        return;
    // The loop goes on after a match and skips channels outside the set, so the cost depends on
    // the rows and not on how many channels changed.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const SidebarRow &r = m_items.at(i);
        if (!changed.contains(r.channelId))
            continue;
        // A channel missing from a hash reads as 0, which is how a count that was removed gets
        // cleared on its row.
        const int u = unread.value(r.channelId), m = mentions.value(r.channelId);
        if (r.unread != u || r.mentions != m) {
            // The edit is made on a copy and handed to replaceRow, since writing into m_items
            // directly would leave views uninformed.
            SidebarRow next = r;
            next.unread = u;
            next.mentions = m;
            replaceRow(i, next);
        }
    }
}

QVariant ChannelRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    return rowData(m_items.at(index.row()), role);
}

QVariant ChannelRowsModel::rowData(const SidebarRow &r, int role)
{
    // Worked out before the switch because two roles need it: attention itself, and the draft
    // mark, which gives way to it. A row with a draft and attention answers true for hasDraft but
    // false for showDraft.
    const bool attention = SidebarRules::needsAttention(r.unread, r.mentions, r.muted);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.name;
    case ChannelIdRole:
        return r.channelId;
    case ChannelTypeRole:
        return r.channelType;
    case IsDirectRole:
        return r.channelType == u"direct";
    case InitialRole:
        return r.name.left(1).toUpper();
    case IconRole:
        return ShellRules::typeIcon(r.channelType);
    case IconToneRole:
        return r.channelType == u"project" ? QStringLiteral("amber")
             : r.channelType == u"mission" ? QStringLiteral("indigo")
                                           : QString();
    case PreviewRole:
        return r.preview;
    case PresenceRole:
        return r.presence;
    case AttentionRole:
        return attention;
    case ActiveRole:
        return r.active;
    case HasDraftRole:
        return r.hasDraft;
    case ShowDraftRole:
        return r.hasDraft && !attention;
    case UnreadPillRole:
        return SidebarRules::unreadPill(r.unread, r.muted);
    case UnreadLabelRole:
        return SidebarRules::unreadLabel(r.unread);
    case MentionPillRole:
        return SidebarRules::mentionPill(r.mentions);
    case MentionLabelRole:
        return SidebarRules::mentionLabel(r.mentions);
    case MissionDotRole:
        return SidebarRules::missionDot(r.missionStatus);
    case MissionTooltipRole:
        return SidebarRules::missionTooltip(r.missionStatus);
    }
    return {};
}

QHash<int, QByteArray> ChannelRowsModel::roleNames() const
{
    return {
        {ChannelIdRole, "channelId"},
        {NameRole, "channelName"},
        {ChannelTypeRole, "channelType"},
        {IsDirectRole, "isDirect"},
        {InitialRole, "initial"},
        {IconRole, "typeIcon"},
        {IconToneRole, "iconTone"},
        {PreviewRole, "preview"},
        {PresenceRole, "presence"},
        {AttentionRole, "attention"},
        {ActiveRole, "active"},
        {HasDraftRole, "hasDraft"},
        {ShowDraftRole, "showDraft"},
        {UnreadPillRole, "unreadPill"},
        {UnreadLabelRole, "unreadLabel"},
        {MentionPillRole, "mentionPill"},
        {MentionLabelRole, "mentionLabel"},
        {MissionDotRole, "missionDot"},
        {MissionTooltipRole, "missionTooltip"},
    };
}

QString ChannelRowsModel::stepFrom(const QList<SidebarRow> &rows, const QString &current, int step, bool unreadOnly)
{
    const qsizetype n = rows.size();
    if (n == 0 || step == 0)
        return {};
    // Only the sign of the step counts, so 3 moves like 1.
    const qsizetype dir = step > 0 ? 1 : -1;
    qsizetype at = -1;
    // The loop ends at the first match, so an id listed twice is located at its earlier row.
    for (qsizetype i = 0; i < n && at < 0; ++i)
        if (rows.at(i).channelId == current)
            at = i;
    // Outside the list the walk starts just before its first row (after its last).
    if (at < 0)
        at = dir > 0 ? n : -1;
    // The n steps cover every row once, wrapping at the ends. Adding n before the second remainder
    // is needed because % keeps the sign in C++: with n = 5, at = 0 and dir = -1, the first step
    // gives (-1 + 5) % 5 = 4, the last row.
    for (qsizetype k = 1; k <= n; ++k) {
        const SidebarRow &r = rows.at(((at + k * dir) % n + n) % n);
        // Wrapping comes back to the current channel, and a favourite may appear a second time, so
        // its id is never offered as the next one.
        if (r.channelId == current)
            continue;
        if (!unreadOnly || SidebarRules::needsAttention(r.unread, r.mentions, r.muted))
            return r.channelId;
    }
    return {};
}
