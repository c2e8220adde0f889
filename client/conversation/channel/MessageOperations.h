#pragma once

#include "stores/ChatStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class ApiCatalogue;
class AuthStore;
#include "LocalStorage.h"

// Every message operation the channel page performs on the server: send,
// retry and discard of the user's own messages, delete, reaction, pin, edit,
// block interactions and project decisions.
//
// Nothing the person typed is lost silently: a send is written to local storage
// when it starts and stays there until it is delivered or discarded, so a
// failed (or interrupted) send comes back as a failed row after a restart.
// A refused delete, reaction or pin restores the message and is reported
// through `refused`.
class MessageOperations : public QObject {
    Q_OBJECT
public:
    static inline const QString UnsentPrefix = QStringLiteral("elvent_unsent_");

    explicit MessageOperations(QObject *parent = nullptr);

    void setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth);
    // Where unsent messages persist; LocalStorage::shared() when not set.
    void setStorage(LocalStorage *storage) { m_storage = storage; }
    void setNowMs(std::function<qint64()> now) { m_nowMs = std::move(now); }

    void send(const QString &channelId, const QString &text, const QStringList &attachmentIds);
    void retry(const QString &channelId, const QString &messageId);
    void discard(const QString &channelId, const QString &messageId);
    void deleteMessage(const QString &channelId, const QString &messageId);
    void toggleReaction(const QString &channelId, const QString &messageId, const QString &emoji);
    void togglePin(const QString &channelId, const QString &messageId, bool pinned);
    // False when nothing changed (unknown message, same text).
    bool edit(const QString &channelId, const QString &messageId, const QString &text);
    void blockInteraction(const QString &channelId, const QString &messageId, const QString &blockId,
                          const QString &actionId, const QVariant &values);
    void projectDecision(const QString &channelId, const QString &decision, const QString &projectId);

    // Puts the channel's stored unsent messages back into the store as failed
    // sends (those it does not hold already).
    void restoreUnsent(const QString &channelId);
    // The stored unsent messages of a channel, oldest first.
    QList<Message> storedUnsent(const QString &channelId) const;

Q_SIGNALS:
    // The server refused an operation on a message; its local state is restored.
    void refused(const QString &channelId, const QString &messageId, const QString &textKey);
    // A refused edit: the channel's messages are to be read again from the server.
    void reloadWanted(const QString &channelId);

private:
    QString currentUserId() const;
    QString currentUserName() const;
    LocalStorage *storage() const;
    static QList<Message> readUnsent(LocalStorage *storage, const QString &channelId);
    static void writeUnsent(LocalStorage *storage, const QString &channelId, const QList<Message> &messages);
    static void storeUnsent(LocalStorage *storage, const Message &m);
    static void forgetUnsent(LocalStorage *storage, const QString &channelId, const QString &clientId);

    QCoro::Task<> postTask(QString channelId, QString tempId, QString content, QStringList attachmentIds,
                           QString clientId);

    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<AuthStore> m_auth;
    QPointer<LocalStorage> m_storage;
    std::function<qint64()> m_nowMs;
};
