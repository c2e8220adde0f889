#pragma once

#include "DiffListModel.h"
#include "stores/ChatStore.h"

#include <QPointer>

struct MessageRowTraits {
    static QString key(const MessagePtr &m) { return m->id; }
    static bool same(const MessagePtr &a, const MessagePtr &b) { return a == b; }
};

// The loaded messages of one channel, oldest first, following ChatStore row by row.
class MessageListModel : public DiffListModel<MessagePtr, MessageRowTraits> {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MessageRole,
        ContentRole,
        SenderIdRole,
        SenderNameRole,
        SenderTypeRole,
        CreatedAtRole,
        EditedAtRole,
        DeletedAtRole,
        ParentIdRole,
        ThreadRepliesCountRole,
        PinnedRole,
        SendStatusRole,
        ClientIdRole,
        IsAgentRole,
        IsDeletedRole,
        IsTemporaryRole,
        AttachmentsRole,
        ReactionsRole,
        BlocksRole,
        MetadataRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);
    MessageListModel(ChatStore *store, const QString &channelId, QObject *parent = nullptr);

    void setStore(ChatStore *store);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void channelIdChanged();

private:
    void sync();
    QPointer<ChatStore> m_store;
    QString m_channelId;
};
