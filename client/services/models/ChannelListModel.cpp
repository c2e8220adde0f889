#include "ChannelListModel.h"

ChannelListModel::ChannelListModel(QObject *parent) : DiffListModel(parent) {}

ChannelListModel::ChannelListModel(ChatStore *store, QObject *parent) : DiffListModel(parent)
{
    setStore(store);
}

void ChannelListModel::setStore(ChatStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ChatStore::channelsChanged, this, [this] { applyList(m_store->channels()); });
        connect(m_store, &ChatStore::unreadCountsChanged, this, &ChannelListModel::syncCounts);
        connect(m_store, &ChatStore::mentionCountsChanged, this, &ChannelListModel::syncCounts);
        m_unread = m_store->unreadCounts();
        m_mentions = m_store->mentionCounts();
    }
    resetTo(m_store ? m_store->channels() : ChannelList());
}

void ChannelListModel::syncCounts()
{
    const QHash<QString, int> unread = m_store->unreadCounts();
    const QHash<QString, int> mentions = m_store->mentionCounts();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &id = m_items.at(i).id;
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
    };
}
