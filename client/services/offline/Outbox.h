#pragma once

#include "LocalStorage.h"
#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class ApiCatalogue;

// The messages the person sent that the server has not confirmed yet.
//
// Each one is kept in local storage under "elvent_unsent_<channel id>" (with
// its client id, text, attachments and the local paths of files not uploaded
// yet) from the moment it is typed until the
// server confirms it or the person cancels it, so neither a lost link nor a
// killed process loses it. Messages go out one at a time, in the order they
// were typed: when the server cannot be reached (no answer, or a gateway
// saying it is unavailable) the message and those after it wait ("waiting")
// and are sent again on their own once the server answers; a message the
// server refuses is "failed" and waits for the person's retry. A confirmed
// message is forgotten at once and never sent again; the client id the
// message keeps across attempts lets the server recognise a repeat whose
// first answer was lost. Files kept by path go up before their message; one
// that is gone by then fails the message, its text kept.
class Outbox : public QObject {
    Q_OBJECT
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY waitingChanged)
public:
    static inline const QString Prefix = QStringLiteral("elvent_unsent_");
    static inline const QString Pending = QStringLiteral("pending");
    static inline const QString Waiting = QStringLiteral("waiting");
    static inline const QString Failed = QStringLiteral("failed");

    struct Options {
        int retryFirstMs = 2000;
        int retryCapMs = 30000;
    };

    explicit Outbox(QObject *parent = nullptr);
    Outbox(Options options, QObject *parent);
    ~Outbox() override;

    void setServices(ApiCatalogue *catalogue, ChatStore *chat);
    // LocalStorage::shared() when not set.
    void setStorage(LocalStorage *storage) { m_storage = storage; }

    // Takes up what an earlier run left unconfirmed in every channel (except
    // what the server refused) and sends it, oldest first. Only the
    // application's one outbox does this.
    void resume();
    bool resumes() const { return m_resumes; }

    // A message typed now (its temporary row is in the store): kept, then
    // sent after those before it. False when local storage refused to keep
    // it (a full or read-only disk): it is then neither kept nor sent.
    bool submit(const Message &temp);
    // The person asks again for a failed message (its row).
    void retry(const Message &row);
    // The person cancels a waiting or failed message: forgotten, and not sent
    // unless its attempt is already on its way.
    void cancel(const QString &channelId, const QString &clientId);
    // The server is likely reachable again (the realtime link is back).
    void nudge();

    // Messages queued and not confirmed.
    int waitingCount() const { return int(m_queue.size()); }

    static QList<Message> stored(LocalStorage *storage, const QString &channelId);
    // False when the storage refused the write or holds values in memory only.
    static bool store(LocalStorage *storage, const Message &m);
    static void forget(LocalStorage *storage, const QString &channelId, const QString &clientId);

Q_SIGNALS:
    void waitingChanged();
    void delivered(const QString &channelId, const QString &clientId);

private:
    struct Entry {
        QString channelId;
        QString clientId;
        // What is sent (also when local storage is unavailable).
        Message message;
        bool operator==(const Entry &o) const { return channelId == o.channelId && clientId == o.clientId; }
    };
    LocalStorage *storage() const;
    void enqueue(const Entry &e);
    // Sets the status (and the reason of a failure that is not the server's
    // refusal) of the stored copy and of the row in the store.
    void setStatus(const Entry &e, const QString &status, const QString &error = {});
    QCoro::Task<> drain();

    Options m_options;
    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<LocalStorage> m_storage;
    QList<Entry> m_queue;
    bool m_sending = false;
    // Cancelled while its attempt was on its way.
    bool m_headCancelled = false;
    bool m_resumes = false;
    QTimer m_retry;
    int m_retryMs = 0;
};
