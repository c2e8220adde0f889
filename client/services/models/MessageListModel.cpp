#include "MessageListModel.h"

MessageListModel::MessageListModel(QObject *parent) : DiffListModel(parent) {}

MessageListModel::MessageListModel(ChatStore *store, const QString &channelId, QObject *parent)
    : DiffListModel(parent), m_channelId(channelId)
{
    setStore(store);
}

void MessageListModel::setStore(ChatStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &ChatStore::messagesChanged, this, [this](const QString &channelId) {
            if (channelId == m_channelId)
                sync();
        });
    }
    resetTo(m_store ? m_store->messages(m_channelId) : MessageList());
}

void MessageListModel::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    m_channelId = channelId;
    // Another channel is another list: a reset is the honest signal here.
    resetTo(m_store ? m_store->messages(m_channelId) : MessageList());
    Q_EMIT channelIdChanged();
}

void MessageListModel::sync()
{
    const MessageList next = m_store->messages(m_channelId);
    // The store says what it did; check it against the rows before trusting it.
    const auto &change = m_store->lastMessagesChange();
    const qsizetype n0 = m_items.size();
    if (change.kind == ChatStore::MessagesChange::Insert && change.count > 0 && next.size() == n0 + change.count
        && change.row <= n0) {
        const qsizetype r = change.row, c = change.count;
        const bool fits = (r == 0 || next.at(r - 1) == m_items.at(r - 1)) && (r == n0 || next.at(r + c) == m_items.at(r));
        if (fits) {
            insertRange(r, next, r, c);
            return;
        }
    } else if (change.kind == ChatStore::MessagesChange::Replace && next.size() == n0 && change.row < n0
               && next.at(change.row)->id == m_items.at(change.row)->id) {
        replaceRow(change.row, next.at(change.row));
        return;
    }
    applyList(next);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Message &m = *m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return m.content;
    case IdRole:
        return m.id;
    case MessageRole:
        return QVariant::fromValue(m);
    case SenderIdRole:
        return m.senderId;
    case SenderNameRole:
        return m.senderName;
    case SenderTypeRole:
        return m.senderType;
    case CreatedAtRole:
        return m.createdAt;
    case EditedAtRole:
        return m.editedAt;
    case DeletedAtRole:
        return m.deletedAt;
    case ParentIdRole:
        return m.parentId;
    case ThreadRepliesCountRole:
        return m.threadRepliesCount;
    case PinnedRole:
        return m.pinned;
    case SendStatusRole:
        return m.sendStatus;
    case ClientIdRole:
        return m.clientId;
    case IsAgentRole:
        return m.isAgent();
    case IsDeletedRole:
        return m.isDeleted();
    case IsTemporaryRole:
        return m.isTemporary();
    case AttachmentsRole:
        return m.attachmentsVariant();
    case ReactionsRole:
        return m.reactionsVariant();
    case BlocksRole:
        return m.blocksVariant();
    case MetadataRole:
        return m.metadata;
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {MessageRole, "message"},
        {ContentRole, "content"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderTypeRole, "senderType"},
        {CreatedAtRole, "createdAt"},
        {EditedAtRole, "editedAt"},
        {DeletedAtRole, "deletedAt"},
        {ParentIdRole, "parentId"},
        {ThreadRepliesCountRole, "threadRepliesCount"},
        {PinnedRole, "pinned"},
        {SendStatusRole, "sendStatus"},
        {ClientIdRole, "clientId"},
        {IsAgentRole, "isAgent"},
        {IsDeletedRole, "isDeleted"},
        {IsTemporaryRole, "isTemporary"},
        {AttachmentsRole, "attachments"},
        {ReactionsRole, "reactions"},
        {BlocksRole, "blocks"},
        {MetadataRole, "metadata"},
    };
}
