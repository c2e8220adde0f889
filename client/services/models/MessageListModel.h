#pragma once

#include "DiffListModel.h"
#include "stores/ChatStore.h"

class PresenceStore;

#include <QDateTime>
#include <QPointer>
#include <functional>

struct MessageRowTraits {
    static QString key(const MessagePtr &m) { return m->id; }
    static bool same(const MessagePtr &a, const MessagePtr &b) { return a == b; }
};

// The shown messages of one channel, oldest first, following ChatStore row by row.
//
// A system notice that repeats the one before it in the store (same sender,
// same text) and a deleted system message are not rows at all: the list never
// holds rows it does not draw. Besides the message itself (`message`, the whole
// record), each row says how the list draws it next to its neighbours: whether
// it continues its sender's group, whether a day label stands above it, its
// time of day, and its sender's presence dot. The neighbour roles change when a
// neighbour arrives or leaves, so the rows around every insert, removal and
// change are announced too; presence changes announce only the rows of the
// senders concerned.
class MessageListModel : public DiffListModel<MessagePtr, MessageRowTraits> {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Messages of one sender closer than this are drawn as one group.
    static constexpr qint64 GroupWindowMs = 300000;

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
        SendStateRole,
        ClientIdRole,
        IsAgentRole,
        IsDeletedRole,
        IsTemporaryRole,
        AttachmentsRole,
        ReactionsRole,
        BlocksRole,
        MetadataRole,
        MessageTypeRole,
        IsSystemRole,
        // derived from the neighbours
        GroupedRole,
        DaySeparatorRole,
        DayLabelRole,
        // the local time of day, "HH:mm"
        TimeTextRole,
        // the sender's badge: "agent", or the person's presence
        PresenceRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);
    MessageListModel(ChatStore *store, const QString &channelId, QObject *parent = nullptr);

    void setStore(ChatStore *store);
    ChatStore *store() const { return m_store; }
    // Where the rows' presence comes from (none: every person "offline").
    void setPresence(PresenceStore *presence);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    // Set: the rows are that thread's replies (as the store holds them)
    // instead of the channel's messages.
    QString threadParentId() const { return m_parentId; }
    void setThreadParentId(const QString &parentId);
    int count() const { return int(m_items.size()); }
    // The local day labels depend on today (tests pin it).
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Row of a message id, -1 when not loaded.
    Q_INVOKABLE int rowOf(const QString &messageId) const;
    Q_INVOKABLE QString idAt(int row) const;

    // Every message of the channel as the store holds it, hidden ones too
    // (read reports and mission lists go by the store's list, not the rows).
    MessageList allMessages() const;

    // The rules behind the rows, on the rows as they are now.
    bool isGrouped(qsizetype row) const;
    bool startsDay(qsizetype row) const;
    // The store's messages that are rows: a repeated system notice (same
    // sender and text as the message before it) and deleted system messages
    // are left out. Gives `list` itself back when nothing is left out.
    static MessageList shownOf(const MessageList &list);

    // "Aujourd'hui", "Hier", or the long local date (year only when not this year).
    static QString dayLabel(const QDate &day, const QDate &today);

Q_SIGNALS:
    void channelIdChanged();
    void countChanged();
    // The store's list of the channel grew or shrank, rows left out included
    // (a repeated notice arriving adds no row but is still a new message).
    void allMessagesChanged();

protected:
    void rowsInsertedAt(qsizetype row, qsizetype count) override;
    void rowsRemovedAt(qsizetype row, qsizetype count) override;
    void rowsReplaced(qsizetype row, qsizetype count) override;

private:
    void sync(const MessagesChange &change);
    void reload();
    MessageList source() const;
    // Rows from `row` whose derived roles may have changed.
    void neighboursChanged(qsizetype row);
    void presenceChanged(const QStringList &userIds);
    QString badgeOf(const Message &m) const;
    QPointer<ChatStore> m_store;
    QPointer<PresenceStore> m_presence;
    // Rows left out of the store's last list (none: rows and store rows match).
    qsizetype m_hidden = 0;
    qsizetype m_all = 0;
    QString m_channelId;
    QString m_parentId;
    std::function<QDateTime()> m_now;
};
