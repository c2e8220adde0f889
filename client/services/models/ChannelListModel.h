#pragma once

#include "DiffListModel.h"
#include "stores/ChatStore.h"

#include <QPointer>

struct ChannelRowTraits {
    static QString key(const Channel &c) { return c.id; }
    static bool same(const Channel &a, const Channel &b) { return a == b; }
};

// Every channel of ChatStore in store order, with its unread and mention counts,
// following the store row by row.
class ChannelListModel : public DiffListModel<Channel, ChannelRowTraits> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ChannelRole,
        NameRole,
        ChannelTypeRole,
        TopicRole,
        IsFavoriteRole,
        IsMutedRole,
        NotificationPreferenceRole,
        LastMessageAtRole,
        LastMessagePreviewRole,
        LastMessageSenderNameRole,
        OtherMemberIdRole,
        OtherMemberTypeRole,
        UnreadCountRole,
        MentionCountRole,
    };

    explicit ChannelListModel(QObject *parent = nullptr);
    explicit ChannelListModel(ChatStore *store, QObject *parent = nullptr);
    void setStore(ChatStore *store);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE int indexOfChannel(const QString &channelId) const;

private:
    void syncCounts();
    QPointer<ChatStore> m_store;
    QHash<QString, int> m_unread;
    QHash<QString, int> m_mentions;
};
