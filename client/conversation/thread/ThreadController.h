#pragma once

#include "MessageOperations.h"
#include "models/MessageListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantMap>

class AppContext;

// One thread beside its channel: the parent message, its replies oldest first
// (paged like the channel, newest page first), and the sends of its composer.
// Replies live in the store's thread list, which live replies and the outbox
// also write to; this object only asks the server for pages and keeps the
// store's open thread, whose replies count as seen, in step with what shows.
//
// A newer thread (or channel) makes every answer still on its way stale: an
// answer applies only to the generation that asked for it.
class ThreadController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY threadChanged)
    Q_PROPERTY(QString parentId READ parentId WRITE setParentId NOTIFY threadChanged)
    Q_PROPERTY(MessageListModel *replies READ replies CONSTANT)
    Q_PROPERTY(bool hasParent READ hasParent NOTIFY parentChanged)
    // The parent's fields, as a message row reads them.
    Q_PROPERTY(QVariantMap parentMessage READ parentMessage NOTIFY parentChanged)
    Q_PROPERTY(bool parentDeleted READ parentDeleted NOTIFY parentChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY servicesChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY servicesChanged)
    Q_PROPERTY(QString sendRefusal READ sendRefusal CONSTANT)

public:
    static constexpr int PageSize = 50;

    explicit ThreadController(QObject *parent = nullptr);
    ~ThreadController() override;

    void classBegin() override {}
    void componentComplete() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &channelId);
    QString parentId() const { return m_parentId; }
    void setParentId(const QString &parentId);
    MessageListModel *replies() { return &m_model; }
    bool hasParent() const { return m_parent != nullptr; }
    QVariantMap parentMessage() const;
    bool parentDeleted() const { return m_parent && m_parent->isDeleted(); }
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool loadingMore() const { return m_loadingMore; }
    bool loadFailed() const { return m_loadFailed; }
    QString currentUserId() const;
    QString baseUrl() const;
    QString sendRefusal() const;

    // The composer's send target: the reply goes to the thread shown when it
    // was sent, through the outbox (kept on disk until the server has it).
    Q_INVOKABLE bool send(const QString &text, const QStringList &attachmentIds = {}, const QString &channelId = {});
    Q_INVOKABLE bool sendWithFiles(const QString &text, const QStringList &attachmentIds, const QVariantList &files,
                                   const QString &channelId = {});
    Q_INVOKABLE void retrySend(const QString &messageId);
    Q_INVOKABLE void discardSend(const QString &messageId);
    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void refresh();

    MessageOperations *operations() { return &m_ops; }

Q_SIGNALS:
    void threadChanged();
    void parentChanged();
    void loadingChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    void servicesChanged();
    // A reply of the person went out: the list goes to its end.
    void ownReplySent();

private:
    void bindServices();
    void open();
    void readParent();
    void setLoading(bool loading, bool failed = false);
    void setHasMore(bool hasMore);
    void setLoadingMore(bool loadingMore);
    QCoro::Task<> loadTask(quint64 generation, QString channelId, QString parentId);
    QCoro::Task<> loadOlderTask(quint64 generation, QString channelId, QString parentId, QString before);

    QPointer<AppContext> m_context;
    MessageListModel m_model;
    MessageOperations m_ops;
    QString m_channelId;
    QString m_parentId;
    MessagePtr m_parent;
    bool m_completed = false;
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_hasMore = false;
    bool m_loadingMore = false;
    quint64 m_generation = 0;
};
