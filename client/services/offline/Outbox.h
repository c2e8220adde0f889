#pragma once

#include "AccountScope.h"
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
// Each one is kept in local storage under "elvent_unsent_<channel id>"
// followed by its account's key suffix (AccountScope: another account signed
// in on this computer neither sees nor sends it), with its client id, text,
// attachments and the local paths of files not uploaded yet, from the moment
// it is typed until the server confirms it or the person cancels it, so
// neither a lost link nor a killed process loses it. Messages go out one at
// a time, in the order they were typed: when the server cannot be reached
// (no answer, or a gateway saying it is unavailable) the message and those
// after it wait ("waiting") and are sent again on their own once the server answers; a message the
// server refuses is "failed" and waits for the person's retry; a server error
// (500) is tried again a few times before that. Files kept by path go up
// before their message; one that is gone by then fails the message, its text
// kept.
//
// Each message is stored once by the server, whatever the server does with a
// repeated client id. Its answer (or a live copy with its client id, or one
// in a page the store received) confirms it; a confirmed message is forgotten
// at once and never sent again. An attempt that may have reached the server
// without an answer (a time-out, a lost connection, a killed process, a 500,
// 502 or 504) is not repeated blindly: once it can no longer be in the
// server's hands (its time-out plus a margin after it started, or the link
// went down since), the channel's newest messages are read, and the message
// is sent again only when none of them carries its client id.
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
        // How long one attempt may go unanswered (the client's time-out) and
        // how long after that the server may still be handling it.
        int attemptLimitMs = 30000;
        int resendMarginMs = 30000;
        // Server errors (500) tried again before the message fails.
        int serverErrorRetries = 3;
    };
    // How many of the channel's newest messages are read to find an attempt.
    static constexpr int LookLimit = 50;

    explicit Outbox(QObject *parent = nullptr);
    Outbox(Options options, QObject *parent);
    ~Outbox() override;

    void setServices(ApiCatalogue *catalogue, ChatStore *chat);
    // LocalStorage::shared() when not set.
    void setStorage(LocalStorage *storage) { m_storage = storage; }

    // Whose messages this outbox keeps and sends; nothing goes out before
    // it is known. A change leaves what the earlier account queued kept for
    // that account. Takes over what the account kept before keys named
    // accounts (its own messages by sender).
    void setScope(const AccountScope &scope);
    const AccountScope &scope() const { return m_scope; }

    // Takes up what an earlier run left unconfirmed in every channel (except
    // what the server refused) and sends it, oldest first; with an account
    // known later, then. Only the application's one outbox does this.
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
    // The realtime link went down: attempts made before it are no longer in
    // the server's hands.
    void linkLost();

    // Messages queued and not confirmed.
    int waitingCount() const { return int(m_queue.size()); }

    // What an account keeps (nothing for an account not known).
    static QList<Message> stored(LocalStorage *storage, const AccountScope &scope, const QString &channelId);
    // False when the storage refused the write or holds values in memory only.
    static bool store(LocalStorage *storage, const AccountScope &scope, const Message &m);
    static void forget(LocalStorage *storage, const AccountScope &scope, const QString &channelId,
                       const QString &clientId);
    // The channels in which the account keeps messages.
    static QStringList storedChannels(LocalStorage *storage, const AccountScope &scope);
    // Moves the account's own messages kept under keys that name no account
    // (as earlier versions kept them) to its keys.
    static void adoptEarlier(LocalStorage *storage, const AccountScope &scope);

Q_SIGNALS:
    void waitingChanged();
    void delivered(const QString &channelId, const QString &clientId);

private:
    struct Entry {
        QString channelId;
        QString clientId;
        // What is sent (also when local storage is unavailable).
        Message message;
        // An earlier attempt may have reached the server: look for it in the
        // channel before sending again, not before `settleAtMs`.
        bool look = false;
        qint64 settleAtMs = 0;
        int serverErrors = 0;
        bool operator==(const Entry &o) const { return channelId == o.channelId && clientId == o.clientId; }
    };
    LocalStorage *storage() const;
    void load();
    // An entry for a stored message, knowing whether an attempt of it was under way.
    Entry entryFor(const Message &m) const;
    void enqueue(const Entry &e);
    void update(const Entry &e);
    // Writes down (ms > 0) or clears when its latest attempt started, and
    // whether the server answered it.
    void markAttempt(Entry &e, qint64 ms, bool answered = false);
    // Confirmed by a copy the store holds (a live one, or a page's).
    bool deliveredInStore(const Entry &e) const;
    // `parentId` set: a thread's replies changed.
    void storeChanged(const QString &channelId, const QString &parentId = {});
    // The rows an entry's message shows among: its channel's, or its thread's.
    MessageList rowsOf(const Entry &e) const;
    void forgetConfirmed(const Entry &e);
    // Everything left waits; the next try in `ms`.
    void waitAll(qint64 ms);
    // Sets the status (and the reason of a failure that is not the server's
    // refusal) of the stored copy and of the row in the store.
    void setStatus(const Entry &e, SendState::State status, const QString &error = {});
    QCoro::Task<> drain();

    Options m_options;
    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<LocalStorage> m_storage;
    AccountScope m_scope;
    QList<Entry> m_queue;
    bool m_sending = false;
    // Cancelled, or confirmed by a copy the store received, while its attempt was on its way.
    bool m_headCancelled = false;
    bool m_headConfirmed = false;
    qint64 m_linkLostMs = 0;
    QMetaObject::Connection m_chatWatch;
    QMetaObject::Connection m_threadWatch;
    bool m_resumes = false;
    QTimer m_retry;
    int m_retryMs = 0;
};
