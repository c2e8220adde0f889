#pragma once

#include "models/DiffListModel.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantList>

class ApiCatalogue;
class ChatStore;

struct UnreadChannelRow {
    QString channelId;
    QString name;
    QString channelType;
    QString lastMessageAt;
    int count = 0;
    // The newest unread messages, oldest first (at most PerChannel), as rows
    // for the view: id, senderName, content, time.
    QVariantList messages;
    bool loading = false;
    bool failed = false;
    bool operator==(const UnreadChannelRow &) const = default;
};

struct UnreadChannelTraits {
    static QString key(const UnreadChannelRow &r) { return r.channelId; }
    static bool same(const UnreadChannelRow &a, const UnreadChannelRow &b) { return a == b; }
};

// The unread page's rows: every channel with unread messages, the one with
// the newest message first, each with its newest unread messages. A
// channel's messages are fetched when its row is shown (`want`), at most
// PerChannel of them and MaxLoads channels at a time; the rest stays in the
// channel (`hiddenCount`). The rows follow the store's counts: a channel
// read elsewhere leaves, a count that grows fetches that channel again.
class UnreadModel : public DiffListModel<UnreadChannelRow, UnreadChannelTraits> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY countChanged)
public:
    static constexpr int PerChannel = 20;
    static constexpr int MaxLoads = 4;

    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        CountRole,
        MessagesRole,
        HiddenRole,
        LoadingRole,
        FailedRole,
        LabelRole,
    };

    explicit UnreadModel(QObject *parent = nullptr);
    ~UnreadModel() override;
    // Tests give their own; by default the current AppContext's.
    void setServices(ChatStore *store, ApiCatalogue *catalogue);

    int count() const { return int(m_items.size()); }
    int totalUnread() const;

    // A row is shown: fetch its messages unless held for its count.
    Q_INVOKABLE void want(const QString &channelId);
    Q_INVOKABLE void markRead(const QString &channelId);
    Q_INVOKABLE void markAllRead();
    // Where opening a message goes: its channel, naming the message.
    Q_INVOKABLE static QString messagePath(const QString &channelId, const QString &messageId);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The newest unread messages of a page (oldest first) for a count.
    static int shownCount(int unread) { return qMin(unread, PerChannel); }

Q_SIGNALS:
    void countChanged();

private:
    struct Held {
        QVariantList messages;
        QString newestId;
        int forCount = -1; // the count the messages were fetched for
        bool loading = false;
        bool failed = false;
        quint64 generation = 0;
    };

    void refresh();
    void pump();
    void pumpMarks();
    QCoro::Task<> load(QString channelId, int count, quint64 generation);
    QCoro::Task<> markReadTask(QString channelId, QString messageId);

    QPointer<ChatStore> m_store;
    ApiCatalogue *m_catalogue = nullptr;
    QHash<QString, Held> m_held;
    QStringList m_queue;
    int m_running = 0;
    // Channels to mark read on the server (channel id, newest message id or
    // empty), sent MaxLoads at a time: "all" may be thousands.
    QList<QPair<QString, QString>> m_marks;
    int m_marking = 0;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
