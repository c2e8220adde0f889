#include "MessageOperations.h"

#include <QJSValue>

#include "ApiCatalogue.h"
#include "AuthStore.h"
#include "ChannelRules.h"
#include "LocalStorage.h"

#include <algorithm>

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

MessageOperations::MessageOperations(QObject *parent)
    : QObject(parent), m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void MessageOperations::setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth, Outbox *outbox)
{
    m_catalogue = catalogue;
    m_chat = chat;
    m_auth = auth;
    m_sharedOutbox = outbox;
}

QString MessageOperations::currentUserId() const
{
    return m_auth && m_auth->user() ? m_auth->user()->id : QString();
}

QString MessageOperations::currentUserName() const
{
    return m_auth ? m_auth->displayName() : QString();
}

LocalStorage *MessageOperations::storage() const
{
    return m_storage ? m_storage.data() : LocalStorage::shared();
}

// ---- unsent messages kept on disk -----------------------------------------------

Outbox *MessageOperations::outbox()
{
    if (m_sharedOutbox)
        return m_sharedOutbox;
    m_ownOutbox.setServices(m_catalogue, m_chat);
    m_ownOutbox.setStorage(m_storage);
    // The signed-in account's, as the application's outbox.
    m_ownOutbox.setScope(AccountScope{m_catalogue ? m_catalogue->baseUrl : QString(), currentUserId()});
    return &m_ownOutbox;
}

QList<Message> MessageOperations::storedUnsent(const QString &channelId)
{
    return Outbox::stored(storage(), outbox()->scope(), channelId);
}

void MessageOperations::restoreUnsent(const QString &channelId)
{
    if (!m_chat)
        return;
    const MessageList held = m_chat->messages(channelId);
    const bool resent = outbox()->resumes();
    const AccountScope scope = outbox()->scope();
    for (Message m : Outbox::stored(storage(), scope, channelId)) {
        const auto same = std::find_if(held.begin(), held.end(), [&](const MessagePtr &h) {
            return h->clientId == m.clientId;
        });
        if (same != held.end()) {
            // Delivered while no page was there to see the answer.
            if ((*same)->sendStatus.isEmpty())
                Outbox::forget(storage(), scope, channelId, m.clientId);
            continue;
        }
        // Not seen delivered: the outbox sends it again on its own, or the
        // person is offered a retry.
        m.sendStatus = resent && m.sendStatus != Outbox::Failed ? Outbox::Waiting : Outbox::Failed;
        m.mark(Message::SendStatus);
        m_chat->addMessage(channelId, m);
    }
}

// ---- sending -------------------------------------------------------------------

bool MessageOperations::send(const QString &channelId, const QString &text, const QStringList &attachmentIds,
                             const QVariantList &files)
{
    if (channelId.isEmpty() || !m_chat || !m_catalogue)
        return true;
    const qint64 now = m_nowMs();
    Message temp;
    temp.id = "temp-"_L1 + QString::number(now);
    temp.channelId = channelId;
    temp.senderId = currentUserId();
    temp.senderName = currentUserName();
    temp.senderType = u"User"_s;
    temp.content = text;
    temp.messageType = u"text"_s;
    temp.threadRepliesCount = 0;
    temp.createdAt = Instant::fromMs(now);
    temp.sendStatus = u"pending"_s;
    temp.clientId = ChannelRules::newClientId();
    if (!attachmentIds.isEmpty())
        temp.setPendingAttachmentIds(attachmentIds);
    if (!files.isEmpty()) {
        temp.setPendingUploads(QJsonArray::fromVariantList(files));
        // The waiting row names its files; they have no address yet.
        for (const QVariant &f : files) {
            Attachment a;
            a.name = f.toMap().value(u"name"_s).toString();
            a.contentType = f.toMap().value(u"contentType"_s).toString();
            temp.attachments.append(a);
        }
    }
    for (Message::Field f : {Message::Id, Message::ChannelId, Message::SenderId, Message::SenderName,
                             Message::SenderType, Message::Content, Message::MessageType, Message::ThreadRepliesCount,
                             Message::CreatedAt, Message::SendStatus, Message::ClientId, Message::Reactions,
                             Message::Attachments, Message::MentionedActorIds, Message::MentionedDocumentIds})
        temp.mark(f);
    // Not kept on disk: the text stays with the person, and no row says it
    // is on its way.
    if (!outbox()->submit(temp))
        return false;
    m_chat->addMessage(channelId, temp);
    return true;
}

void MessageOperations::retry(const QString &channelId, const QString &messageId)
{
    if (!m_chat || !m_catalogue)
        return;
    const MessagePtr held = m_chat->message(channelId, messageId);
    // A waiting one is tried again now, in its place in the queue.
    if (!held || (held->sendStatus != Outbox::Failed && held->sendStatus != Outbox::Waiting))
        return;
    Message row = *held;
    row.channelId = channelId;
    row.mark(Message::ChannelId);
    outbox()->retry(row);
}

void MessageOperations::discard(const QString &channelId, const QString &messageId)
{
    if (!m_chat)
        return;
    const MessageList held = m_chat->messages(channelId);
    MessageList kept;
    kept.reserve(held.size());
    QString clientId;
    for (const MessagePtr &m : held) {
        if (m->id == messageId)
            clientId = m->clientId;
        else
            kept.append(m);
    }
    if (kept.size() != held.size())
        m_chat->setMessageList(channelId, std::move(kept));
    outbox()->cancel(channelId, clientId);
}

// ---- message actions -------------------------------------------------------------

void MessageOperations::deleteMessage(const QString &channelId, const QString &messageId)
{
    if (!m_chat || !m_catalogue)
        return;
    const MessagePtr before = m_chat->message(channelId, messageId);
    if (!before)
        return;
    m_chat->removeMessage(channelId, messageId);
    [](QPointer<MessageOperations> self, ApiCatalogue *api, QString channelId, MessagePtr before) -> QCoro::Task<> {
        try {
            auto deleting = api->channels.deleteMessage(channelId, before->id);
            co_await std::move(deleting);
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelPage] Delete refused:" << e.what();
            if (!self || !self->m_chat)
                co_return;
            // Back as it was: only the two fields the deletion marked, so
            // reactions or pins that arrived meanwhile stay.
            if (!before->isDeleted())
                self->m_chat->editMessage(channelId, before->id, [&](Message &m) {
                    m.content = before->content;
                    m.mark(Message::Content);
                    m.deletedAt = before->deletedAt;
                    m.mark(Message::DeletedAt);
                });
            Q_EMIT self->refused(channelId, before->id, u"common.deleteRefused"_s);
        }
    }(this, m_catalogue, channelId, before);
}

void MessageOperations::toggleReaction(const QString &channelId, const QString &messageId, const QString &emoji)
{
    if (emoji.isEmpty() || !m_chat || !m_catalogue)
        return;
    const MessagePtr m = m_chat->message(channelId, messageId);
    bool mine = false;
    if (m)
        for (const Reaction &r : m->reactions)
            if (r.emoji == emoji)
                mine = r.actorIds.contains(currentUserId());
    // Counts change when the realtime events arrive; nothing changed locally,
    // so a refusal has nothing to put back.
    [](QPointer<MessageOperations> self, ApiCatalogue *api, QString channelId, QString id, QString emoji,
       bool remove) -> QCoro::Task<> {
        try {
            if (remove) {
                auto removing = api->channels.removeReaction(channelId, id, emoji);
                co_await std::move(removing);
            } else {
                auto adding = api->channels.addReaction(channelId, id, emoji);
                co_await std::move(adding);
            }
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelPage] Reaction refused:" << e.what();
            if (self)
                Q_EMIT self->refused(channelId, id, u"common.reactionRefused"_s);
        }
    }(this, m_catalogue, channelId, messageId, emoji, mine);
}

void MessageOperations::togglePin(const QString &channelId, const QString &messageId, bool pinned)
{
    if (!m_chat || !m_catalogue)
        return;
    const auto flip = [](bool value) {
        return [value](Message &m) {
            m.pinned = value;
            m.mark(Message::Pinned);
        };
    };
    if (!m_chat->editMessage(channelId, messageId, flip(!pinned)))
        return;
    // A refusal puts back the value from before this press: every press flips
    // what is shown, so a later press of the same message has already been
    // made from the value it leaves, whatever order the answers come in.
    [](QPointer<MessageOperations> self, ApiCatalogue *api, QPointer<ChatStore> chat, QString channelId, QString id,
       bool pinned, std::function<void(Message &)> rollback) -> QCoro::Task<> {
        try {
            if (pinned) {
                auto unpinning = api->channels.unpinMessage(channelId, id);
                co_await std::move(unpinning);
            } else {
                auto pinning = api->channels.pinMessage(channelId, id);
                co_await std::move(pinning);
            }
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelPage] Pin refused:" << e.what();
            // Only this message's flag goes back: messages that arrived
            // meanwhile stay.
            if (chat)
                chat->editMessage(channelId, id, rollback);
            if (self)
                Q_EMIT self->refused(channelId, id, u"common.pinRefused"_s);
        }
    }(this, m_catalogue, m_chat, channelId, messageId, pinned, flip(pinned));
}

bool MessageOperations::edit(const QString &channelId, const QString &messageId, const QString &text)
{
    if (!m_chat || !m_catalogue)
        return false;
    const MessagePtr held = m_chat->message(channelId, messageId);
    if (!held || (held->content == text && !isFailedEdit(*held)))
        return false;
    saveEdit(channelId, messageId, text);
    return true;
}

void MessageOperations::retryEdit(const QString &channelId, const QString &messageId)
{
    if (!m_chat || !m_catalogue)
        return;
    const MessagePtr held = m_chat->message(channelId, messageId);
    if (held && isFailedEdit(*held))
        saveEdit(channelId, messageId, held->content);
}

void MessageOperations::discardEdit(const QString &channelId, const QString &messageId)
{
    if (!m_chat)
        return;
    const MessagePtr held = m_chat->message(channelId, messageId);
    if (!held || !isFailedEdit(*held))
        return;
    m_chat->editMessage(channelId, messageId, [](Message &m) {
        m.metadata.remove(u"editFailed"_s);
        m.mark(Message::Metadata);
    });
    Q_EMIT reloadWanted(channelId);
}

void MessageOperations::saveEdit(const QString &channelId, const QString &messageId, const QString &text)
{
    const QString edited = QDateTime::fromMSecsSinceEpoch(m_nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
    m_chat->editMessage(channelId, messageId, [&](Message &m) {
        m.content = text;
        m.mark(Message::Content);
        m.editedAt = edited;
        m.mark(Message::EditedAt);
        m.metadata.remove(u"editFailed"_s);
        m.mark(Message::Metadata);
    });
    [](QPointer<ChatStore> chat, ApiCatalogue *api, QString channelId, QString id, QString text) -> QCoro::Task<> {
        try {
            auto saving = api->channels.updateMessage(channelId, id, text);
            co_await std::move(saving);
            co_return;
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelPage] Edit refused:" << e.what();
        }
        // The text stays as typed, marked, for a retry; a later edit of the
        // same message under way (another text) is not touched.
        if (chat)
            chat->editMessage(channelId, id, [&](Message &m) {
                if (m.content != text)
                    return;
                m.metadata.insert(u"editFailed"_s, true);
                m.mark(Message::Metadata);
            });
    }(m_chat, m_catalogue, channelId, messageId, text);
}

void MessageOperations::blockInteraction(const QString &channelId, const QString &messageId, const QString &blockId,
                                         const QString &actionId, const QVariant &values)
{
    if (!m_chat || !m_catalogue)
        return;
    // Values handed over by a view arrive as a script value, which
    // QJsonValue::fromVariant would turn into null.
    QVariant plain = values;
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QJsonValue v = QJsonValue::fromVariant(plain);
    if (!plain.isValid() || plain.isNull())
        v = QJsonValue(QJsonValue::Undefined);
    [](QPointer<MessageOperations> self, ApiCatalogue *api, QPointer<ChatStore> chat, QString channelId, QString id,
       QString blockId, QString actionId, QJsonValue values) -> QCoro::Task<> {
        bool failed = false;
        try {
            auto answering = api->channels.messageInteraction(channelId, id, blockId, actionId, values);
            co_await std::move(answering);
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelPage] Answer to a prompt failed:" << QString::fromUtf8(e.what());
            failed = true;
        }
        // A prompt answered leaves the view; one the server did not take
        // stays, and says so.
        if (failed) {
            if (self)
                Q_EMIT self->interactionFailed(channelId, id, blockId);
        } else if (chat) {
            chat->removeMessage(channelId, id);
        }
    }(this, m_catalogue, m_chat, channelId, messageId, blockId, actionId, v);
}

void MessageOperations::projectDecision(const QString &channelId, const QString &decision, const QString &projectId)
{
    if (!m_catalogue)
        return;
    if (decision != "approve"_L1 && decision != "modify"_L1 && decision != "reject"_L1)
        return;
    [](ApiCatalogue *api, QString channelId, QString decision, QString projectId) -> QCoro::Task<> {
        try {
            if (decision == "approve"_L1) {
                auto deciding = api->channels.approveProject(channelId, projectId);
                co_await std::move(deciding);
            } else if (decision == "modify"_L1) {
                auto deciding = api->channels.modifyProject(channelId, projectId);
                co_await std::move(deciding);
            } else {
                auto deciding = api->channels.rejectProject(channelId, projectId);
                co_await std::move(deciding);
            }
        } catch (const std::exception &e) {
            qInfo().noquote() << "[ChannelProjects] Decision failed:" << QString::fromUtf8(e.what());
        }
    }(m_catalogue, channelId, decision, projectId);
}
