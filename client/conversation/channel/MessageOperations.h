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
#include "DeleteUndo.h"
#include "LocalStorage.h"
#include "offline/Outbox.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <optional>

// Every message operation the channel page performs on the server: send,
// retry and discard of the user's own messages, delete, reaction, pin, edit,
// block interactions and project decisions.
//
// Nothing the person typed is lost silently: sends go through the outbox,
// which keeps each one in local storage from its start until it is delivered
// or discarded and sends again on its own what could not reach the server. A
// page without the application's outbox has one of its own, which sends what
// this page typed; what an earlier run left comes back as failed rows there.
// A refused delete, reaction or pin restores the message and is reported
// through `refused`.
//
// A deletion shows at once but goes to the server only when its undo window
// (5 s, `deleteUndo`) runs out, unless the person's preference asks first
// (then it goes at once). It also goes at once when another deletion starts,
// when the page opens another channel, when the page goes and when the
// application quits. From its start until the server answers it is written
// down in local storage, so that a quit or a crash inside the window does not
// lose it: the next opening of a channel sends what was left. Taking it back
// removes it from there before anything is sent.
class MessageOperations : public QObject {
    Q_OBJECT
public:
    static inline const QString UnsentPrefix = Outbox::Prefix;

    explicit MessageOperations(QObject *parent = nullptr);
    ~MessageOperations() override;

    void setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth, Outbox *outbox = nullptr);
    // Where unsent messages persist; LocalStorage::shared() when not set.
    void setStorage(LocalStorage *storage) { m_storage = storage; }
    void setNowMs(std::function<qint64()> now) { m_nowMs = std::move(now); }

    // `files`: local files to upload before the message goes out
    // ({path, name, contentType}), kept by path until then. False when the
    // message could not be kept on disk: no row stays and nothing is sent.
    // `parentId`: a reply in that thread (its row goes to the thread's list).
    bool send(const QString &channelId, const QString &text, const QStringList &attachmentIds,
              const QVariantList &files = {}, const QString &parentId = {});
    void retry(const QString &channelId, const QString &messageId, const QString &parentId = {});
    void discard(const QString &channelId, const QString &messageId, const QString &parentId = {});
    void deleteMessage(const QString &channelId, const QString &messageId);
    // Takes back the deletion still in its window; false when none is.
    bool undoDelete();
    // Sends the deletion still in its window now.
    void commitDelete();
    DeleteUndo *deleteUndo() { return &m_undo; }
    // The undo window of the following deletions (0: none); tests shorten it.
    void setUndoWindowMs(int ms) { m_undoWindowMs = ms; }
    static inline const QString DeletionsKey = QStringLiteral("elvent_pending_deletions");
    static constexpr int UndoWindowMs = 5000;
    void toggleReaction(const QString &channelId, const QString &messageId, const QString &emoji);
    void togglePin(const QString &channelId, const QString &messageId, bool pinned);
    // False when nothing changed (unknown message, same text). A refused
    // edit keeps its text on the row, marked failed (`isFailedEdit`), until
    // it is retried or given up.
    bool edit(const QString &channelId, const QString &messageId, const QString &text);
    void retryEdit(const QString &channelId, const QString &messageId);
    // Gives up a failed edit: the server's text comes back.
    void discardEdit(const QString &channelId, const QString &messageId);
    static bool isFailedEdit(const Message &m) { return m.metadata.value(QLatin1String("editFailed")).toBool(); }
    void blockInteraction(const QString &channelId, const QString &messageId, const QString &blockId,
                          const QString &actionId, const QVariant &values);

    // Puts the channel's stored unsent messages back into the store (those it
    // does not hold already): waiting when the outbox sends them on its own,
    // otherwise (or refused) failed.
    // With `parentId`, the replies of that thread go back into its list (a
    // channel's restore leaves replies out).
    void restoreUnsent(const QString &channelId, const QString &parentId = {});
    // The stored unsent messages of a channel, oldest first.
    QList<Message> storedUnsent(const QString &channelId);

Q_SIGNALS:
    // The server refused an operation on a message; its local state is restored.
    void refused(const QString &channelId, const QString &messageId, const QString &textKey);
    // The server did not take an answer to a message's block (button or
    // form): the prompt stays and the block takes the answer again.
    void interactionFailed(const QString &channelId, const QString &messageId, const QString &blockId);
    // A failed edit given up: the channel's messages are to be read again from the server.
    void reloadWanted(const QString &channelId);

private:
    QString currentUserId() const;
    QString currentUserName() const;
    LocalStorage *storage() const;
    Outbox *outbox();
    void saveEdit(const QString &channelId, const QString &messageId, const QString &text);
    void sendDelete(const QString &channelId, const MessagePtr &before, const QString &stamp);
    void sendStoredDeletes();
    struct PendingDelete {
        QString channelId;
        MessagePtr before;
        QString stamp; // the deletedAt this page wrote
    };

    ApiCatalogue *m_catalogue = nullptr;
    QPointer<ChatStore> m_chat;
    QPointer<AuthStore> m_auth;
    QPointer<LocalStorage> m_storage;
    QPointer<Outbox> m_sharedOutbox;
    Outbox m_ownOutbox;
    std::function<qint64()> m_nowMs;
    std::optional<PendingDelete> m_pendingDelete;
    QTimer m_deleteTimer;
    DeleteUndo m_undo;
    int m_undoWindowMs = UndoWindowMs;
    QSet<QString> m_deletesInFlight;
};
