#pragma once

#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class ApiCatalogue;
class PresenceStore;

// Loads one channel's messages and keeps the store's list in step with the
// server: the first page on opening, the newest page on every refresh, older
// pages on demand.
//
// A page the server built before a live message arrived must not hide it: what
// the store received or changed while a page request was in flight is merged
// into its answer, and the user's own unsent messages are kept. An older page
// is applied only to the list it was asked for (a refresh in between makes it
// stale), so no hole opens in the history.
class ChannelSync : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSize = 50;

    explicit ChannelSync(QObject *parent = nullptr);

    void setServices(ApiCatalogue *catalogue, ChatStore *chat, PresenceStore *presence);

    // Starts afresh for this channel and asks for its first page. Loading
    // until it answers, unless the store holds delivered messages of the
    // channel already and none is unread: those show meanwhile.
    void open(const QString &channelId);
    // Forgets the channel: answers still on their way are dropped.
    void reset(const QString &channelId);
    // The newest page (paged) or every message (not paged, after a refused edit).
    void refresh(bool paged = true);
    void loadOlder();

    const QString &channelId() const { return m_channelId; }
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool loadingMore() const { return m_loadingMore; }
    QString lastReadId() const { return m_lastReadId; }
    qint64 eventsSeq() const { return m_eventsSeq; }

Q_SIGNALS:
    void loadingChanged();
    void hasMoreChanged();
    void loadingMoreChanged();
    // The first page answered (or failed): the last read id and the event
    // sequence are known from here on.
    void opened();

private:
    struct Request {
        quint64 generation = 0;
        QString channelId;
        QHash<QString, MessagePtr> atRequest;
    };
    Request startRequest() const;
    bool current(const Request &r) const { return r.generation == m_generation && r.channelId == m_channelId; }
    void applyLatest(const Request &r, const QList<Message> &messages, bool wholeHistory);
    void setLoading(bool value);
    void setHasMore(bool value);
    void setLoadingMore(bool value);

    QCoro::Task<> openTask(Request r);
    QCoro::Task<> refreshTask(Request r, bool paged);
    QCoro::Task<> loadOlderTask(Request r, quint64 listGeneration, QString before);

    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<PresenceStore> m_presence;
    QString m_channelId;
    quint64 m_generation = 0;
    // Raised whenever a newest page replaces the list: older pages asked for
    // before that are stale.
    quint64 m_listGeneration = 0;
    bool m_loading = true;
    bool m_hasMore = true;
    bool m_loadingMore = false;
    QString m_lastReadId;
    qint64 m_eventsSeq = 0;
};
