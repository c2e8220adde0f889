/*
 * Feeds channel rows to a view from a ChatStore and an optional PresenceStore. The channel list
 * itself goes through the base class diff, while unread counts, mentions, drafts and presence are
 * tracked beside it by channel id, so a change in one of them touches only the affected rows. Each
 * sync method compares the fresh state with the copy kept from last time and emits dataChanged
 * with just the roles concerned. Either store can be set, replaced or cleared, in either order.
 */
#include "ChannelListModel.h"

#include "stores/PresenceStore.h"

ChannelListModel::ChannelListModel(QObject *parent) : DiffListModel(parent) {}

ChannelListModel::ChannelListModel(ChatStore *store, QObject *parent) : DiffListModel(parent)
{
    setStore(store);
}

void ChannelListModel::setStore(ChatStore *store)
{
    // Dropping every connection from the old store to this object also removes the lambdas below,
    // as they are connected with this as context; otherwise a replaced store would go on editing
    // the rows.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        // Slots run in the order they were connected, so this one has brought the rows up to date
        // before the syncPresence() lambda below reads them.
        connect(m_store, &ChatStore::channelsChanged, this, [this] { applyList(m_store->channels()); });
        connect(m_store, &ChatStore::unreadCountsChanged, this, &ChannelListModel::syncCounts);
        connect(m_store, &ChatStore::mentionCountsChanged, this, &ChannelListModel::syncCounts);
        connect(m_store, &ChatStore::draftsChanged, this, &ChannelListModel::syncDrafts);
        // A direct conversation that arrives or changes its member gets its presence.
        connect(m_store, &ChatStore::channelsChanged, this, [this] { syncPresence(); });
        // Counts and drafts are copied before resetTo(), because views may read the new rows
        // through data() as soon as the reset ends.
        m_unread = m_store->unreadCounts();
        m_mentions = m_store->mentionCounts();
    }
    m_drafts = draftChannels();
    resetTo(m_store ? m_store->channels() : ChannelList());
    // The reset already makes views read every role again, so the statuses are only recorded here,
    // as the baseline for the next syncPresence().
    m_presenceOf.clear();
    for (const Channel &c : m_items)
        if (c.isDirect())
            m_presenceOf.insert(c.id, presenceOf(c));
}

void ChannelListModel::setPresenceStore(PresenceStore *presence)
{
    if (m_presence)
        disconnect(m_presence, nullptr, this, nullptr);
    m_presence = presence;
    if (m_presence) {
        // Each signal names the users that changed: only their rows are looked at.
        auto changed = [this](const QStringList &userIds) { syncPresence(userIds); };
        connect(m_presence, &PresenceStore::onlineUsersChanged, this, changed);
        connect(m_presence, &PresenceStore::awayUsersChanged, this, changed);
        connect(m_presence, &PresenceStore::agentUserIdsChanged, this, changed);
    }
    // Covers every direct row, so with a null store each one falls back to offline and is
    // announced if it showed something else.
    syncPresence();
}

QSet<QString> ChannelListModel::draftChannels() const
{
    QSet<QString> ids;
    if (m_store)
        for (auto it = m_store->drafts().cbegin(); it != m_store->drafts().cend(); ++it) {
            // A key that yields an empty id is skipped, and keys that yield the same id become one
            // entry of the set.
            const QString id = ChatStore::draftChannelId(it.key());
            if (!id.isEmpty())
                ids.insert(id);
        }
    return ids;
}

void ChannelListModel::syncDrafts()
{
    const QSet<QString> next = draftChannels();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &id = m_items.at(i).id;
        // Only gaining or losing a draft counts; editing the text of an existing one leaves both
        // sides true and announces nothing.
        if (next.contains(id) != m_drafts.contains(id)) {
            const QModelIndex row = index(int(i));
            Q_EMIT dataChanged(row, row, {HasDraftRole});
        }
    }
    m_drafts = next;
}

QString ChannelListModel::presenceOf(const Channel &c) const
{
    if (!c.isDirect())
        return {};
    if (c.otherMemberId.isEmpty() || !m_presence)
        return QStringLiteral("offline");
    return m_presence->getBadgeStatus(c.otherMemberId, c.has(Channel::OtherMemberType) ? c.otherMemberType : QString());
}

// Only rows whose shown status differs are announced; with `userIds`, only
// the direct conversations with those users are looked at.
void ChannelListModel::syncPresence(const std::optional<QStringList> &userIds)
{
    const QSet<QString> users = userIds ? QSet<QString>(userIds->cbegin(), userIds->cend()) : QSet<QString>();
    // A partial sync starts from the old map so that skipped rows keep their status; a full one
    // starts empty, which drops channels that have left the list.
    QHash<QString, QString> next = userIds ? m_presenceOf : QHash<QString, QString>();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Channel &c = m_items.at(i);
        if (!c.isDirect() || (userIds && !users.contains(c.otherMemberId)))
            continue;
        const QString status = presenceOf(c);
        next.insert(c.id, status);
        const auto was = m_presenceOf.constFind(c.id);
        // A row recorded as away that now reads online is announced. A channel without an earlier
        // entry is only recorded, as the list update has already announced its row.
        if (was != m_presenceOf.constEnd() && *was != status) {
            const QModelIndex row = index(int(i));
            Q_EMIT dataChanged(row, row, {PresenceRole});
        }
    }
    m_presenceOf = std::move(next);
}

void ChannelListModel::syncCounts()
{
    const QHash<QString, int> unread = m_store->unreadCounts();
    const QHash<QString, int> mentions = m_store->mentionCounts();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &id = m_items.at(i).id;
        // An id missing from a map reads as 0, so a channel going from no entry to an entry of 0
        // is not announced.
        if (unread.value(id) != m_unread.value(id) || mentions.value(id) != m_mentions.value(id)) {
            const QModelIndex row = index(int(i));
            Q_EMIT dataChanged(row, row, {UnreadCountRole, MentionCountRole});
        }
    }
    m_unread = unread;
    m_mentions = mentions;
}

int ChannelListModel::indexOfChannel(const QString &channelId) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == channelId)
            return int(i);
    return -1;
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Channel &c = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return c.name;
    case IdRole:
        return c.id;
    case ChannelRole:
        return QVariant::fromValue(c);
    case ChannelTypeRole:
        return c.channelType;
    case TopicRole:
        return c.topic;
    case IsFavoriteRole:
        return c.isFavorite;
    case IsMutedRole:
        return c.isMuted();
    case NotificationPreferenceRole:
        return c.notificationPreference;
    case LastMessageAtRole:
        return c.lastMessageAt;
    case LastMessagePreviewRole:
        return c.lastMessagePreview;
    case LastMessageSenderNameRole:
        return c.lastMessageSenderName;
    case OtherMemberIdRole:
        return c.otherMemberId;
    case OtherMemberTypeRole:
        return c.otherMemberType;
    case UnreadCountRole:
        return m_unread.value(c.id);
    case MentionCountRole:
        return m_mentions.value(c.id);
    case HasDraftRole:
        return m_drafts.contains(c.id);
    case PresenceRole:
        // Asked live from the presence store; m_presenceOf only serves to detect changes.
        return c.isDirect() ? presenceOf(c) : QString();
    }
    return {};
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        {IdRole, "channelId"},
        {ChannelRole, "channel"},
        {NameRole, "name"},
        {ChannelTypeRole, "channelType"},
        {TopicRole, "topic"},
        {IsFavoriteRole, "isFavorite"},
        {IsMutedRole, "isMuted"},
        {NotificationPreferenceRole, "notificationPreference"},
        {LastMessageAtRole, "lastMessageAt"},
        {LastMessagePreviewRole, "lastMessagePreview"},
        {LastMessageSenderNameRole, "lastMessageSenderName"},
        {OtherMemberIdRole, "otherMemberId"},
        {OtherMemberTypeRole, "otherMemberType"},
        {UnreadCountRole, "unreadCount"},
        {MentionCountRole, "mentionCount"},
        {HasDraftRole, "hasDraft"},
        {PresenceRole, "presence"},
    };
}
