#pragma once

#include "DiffListModel.h"
#include "stores/ChatStore.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

struct MessageRowTraits {
    static QString key(const MessagePtr &m) { return m->id; }
    static bool same(const MessagePtr &a, const MessagePtr &b) { return a == b; }
};

// The loaded messages of one channel, oldest first, following ChatStore row by row.
//
// Besides the message's own fields, each row says how the list draws it next
// to its neighbours: whether a system notice repeats the one before (collapsed),
// whether the row continues its sender's group, and whether a day label stands
// above it. Those roles change when a neighbour arrives or leaves, so the rows
// around every insert, removal and change are announced too.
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
        CollapsedRole,
        GroupedRole,
        DaySeparatorRole,
        DayLabelRole,
        // the local time of day, "HH:mm"
        TimeTextRole,
    };

    explicit MessageListModel(QObject *parent = nullptr);
    MessageListModel(ChatStore *store, const QString &channelId, QObject *parent = nullptr);

    void setStore(ChatStore *store);
    ChatStore *store() const { return m_store; }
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

    // The rules behind the derived roles, on the rows as they are now.
    bool isCollapsed(qsizetype row) const;
    bool isGrouped(qsizetype row) const;
    bool startsDay(qsizetype row) const;
    // The row drawn before `row` (collapsed notices are not drawn), -1 when none.
    qsizetype previousShown(qsizetype row) const;

    // "Aujourd'hui", "Hier", or the long local date (year only when not this year).
    static QString dayLabel(const QDate &day, const QDate &today);

Q_SIGNALS:
    void channelIdChanged();
    void countChanged();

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
    QPointer<ChatStore> m_store;
    QString m_channelId;
    QString m_parentId;
    std::function<QDateTime()> m_now;
};
