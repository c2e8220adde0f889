/*
 * Carries out what a person does to messages: most changes show in the ChatStore at once and the
 * server is asked afterwards, with a refusal marked, put back or signalled. A new message must be
 * taken by the outbox before its row appears. A deletion waits in m_pendingDelete for its undo
 * window, then becomes a request, and stays written in local storage until it is settled, so
 * restoreUnsent can send it later. Requests run as detached coroutines holding QPointers, and can
 * finish after this object is gone. Until setServices supplies a store, new actions return early.
 */
#include "MessageOperations.h"

#include <QJSValue>

#include "ApiCatalogue.h"
#include "ApiError.h"
#include "AuthStore.h"
#include "stores/DeletePreference.h"
#include "ChannelRules.h"
#include "LocalStorage.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

// The clock is a callable, and ids and stamps made here read the time through it. Letting the
// window run out, dismissing the prompt and quitting all end in commitDelete, which does nothing
// when no deletion is pending.
MessageOperations::MessageOperations(QObject *parent)
    : QObject(parent), m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_deleteTimer.setSingleShot(true);
    connect(&m_deleteTimer, &QTimer::timeout, this, &MessageOperations::commitDelete);
    connect(&m_undo, &DeleteUndo::undoRequested, this, &MessageOperations::undoDelete);
    connect(&m_undo, &DeleteUndo::dismissRequested, this, &MessageOperations::commitDelete);
    // The preference is looked up when the question is put, through storage(), so a changed
    // setting or storage counts from the next deletion.
    m_undo.setAsksFirst([this] { return DeletePreference::asksFirst(storage()); });
    // A quit inside the window carries the deletion out; what the request
    // cannot finish is sent by the next run from local storage.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MessageOperations::commitDelete);
}

// The request started here outlives the object: its coroutine reaches back through a QPointer and
// carries its own copies of the ids, scope and stamp.
MessageOperations::~MessageOperations() { commitDelete(); }

void MessageOperations::setServices(ApiCatalogue *catalogue, ChatStore *chat, AuthStore *auth, Outbox *outbox)
{
    // Signing out takes the catalogue away: a deletion in its window goes
    // through the one it was made with, while that one still stands.
    if (catalogue != m_catalogue || chat != m_chat)
        commitDelete();
    // Assigned after the commit above, which still reads the old store, catalogue and account.
    m_catalogue = catalogue;
    m_chat = chat;
    m_auth = auth;
    m_sharedOutbox = outbox;
}

// Empty when nobody is signed in; the id goes into the storage scope and into the sender of new
// messages.
QString MessageOperations::currentUserId() const
{
    return m_auth && m_auth->user() ? m_auth->user()->id : QString();
}

QString MessageOperations::currentUserName() const
{
    return m_auth ? m_auth->displayName() : QString();
}

// A storage set on this object wins over the shared one. Deletions and unsent messages both go
// through here, so they land in the same place.
LocalStorage *MessageOperations::storage() const
{
    return m_storage ? m_storage.data() : LocalStorage::shared();
}

// ---- unsent messages kept on disk -----------------------------------------------

Outbox *MessageOperations::outbox()
{
    // The application's outbox is used as it stands; the private one below is only a fallback.
    if (m_sharedOutbox)
        return m_sharedOutbox;
    // Set up again on each call, so the private outbox follows the present services, storage and
    // account without being told of a change.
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

// Brings back what an earlier run or page left unfinished: written-down deletions are sent first,
// then stored messages are merged into the list. An empty parentId means the channel's own list,
// otherwise the replies of that one thread.
void MessageOperations::restoreUnsent(const QString &channelId, const QString &parentId)
{
    if (!m_chat)
        return;
    // Another channel opens: the deletion of the one left goes now.
    if (m_pendingDelete && m_pendingDelete->channelId != channelId)
        commitDelete();
    sendStoredDeletes();
    // Taken before the loop adds rows, so each stored message is compared with what the store held
    // on entry.
    const MessageList held = parentId.isEmpty() ? m_chat->messages(channelId) : m_chat->threadReplies(parentId);
    const bool resent = outbox()->resumes();
    const AccountScope scope = outbox()->scope();
    for (Message m : Outbox::stored(storage(), scope, channelId)) {
        // Storage is read per channel, so replies of other threads come along and are skipped
        // here.
        if (m.parentId != parentId)
            continue;
        // Matched by clientId, the same key that removes the stored copy, so a message already
        // shown does not get a second row.
        const auto same = std::find_if(held.begin(), held.end(), [&](const MessagePtr &h) {
            return h->clientId == m.clientId;
        });
        if (same != held.end()) {
            // Delivered while no page was there to see the answer.
            if ((*same)->isDelivered())
                Outbox::forget(storage(), scope, channelId, m.clientId);
            continue;
        }
        // Not seen delivered: the outbox sends it again on its own, or the
        // person is offered a retry.
        m.sendState = resent && m.sendState != SendState::Failed ? SendState::Waiting : SendState::Failed;
        // With an outbox that resumes, a stored Pending message comes back as Waiting; one stored
        // as Failed stays Failed. Without one, both come back as Failed.
        if (parentId.isEmpty())
            m_chat->addMessage(channelId, m);
        else
            m_chat->addThreadReply(parentId, m);
    }
}

// ---- sending -------------------------------------------------------------------

bool MessageOperations::send(const QString &channelId, const QString &text, const QStringList &attachmentIds,
                             const QVariantList &files, const QString &parentId)
{
    // False is kept for a message the outbox did not take; a call with no channel or no services
    // returns true without creating a row.
    if (channelId.isEmpty() || !m_chat || !m_catalogue)
        return true;
    // Read once, so the temporary id and createdAt name the same instant: a clock at 1700000000000
    // gives "temp-1700000000000".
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
    temp.sendState = SendState::Pending;
    // Identifies the message apart from its temporary id; restoreUnsent and discard find the
    // stored copy by it.
    temp.clientId = ChannelRules::newClientId();
    if (!parentId.isEmpty())
        temp.parentId = parentId;
    if (!attachmentIds.isEmpty())
        temp.setPendingAttachmentIds(attachmentIds);
    // The files are recorded twice: as JSON for the upload still to be done, and as attachments so
    // that the row has something to show.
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
    // Not kept on disk: the text stays with the person, and no row says it
    // is on its way.
    if (!outbox()->submit(temp))
        return false;
    // Added after submit has taken the message, so a row on screen has an outbox entry behind it.
    if (parentId.isEmpty())
        m_chat->addMessage(channelId, temp);
    else
        m_chat->addThreadReply(parentId, temp);
    return true;
}

// Hands a Failed or Waiting row back to the outbox. Rows in other states are left alone, so a
// message being sent is not queued a second time.
void MessageOperations::retry(const QString &channelId, const QString &messageId, const QString &parentId)
{
    if (!m_chat || !m_catalogue)
        return;
    MessagePtr held;
    if (parentId.isEmpty()) {
        held = m_chat->message(channelId, messageId);
    } else {
        // Replies are held under their parent, so the row is searched for in the thread instead of
        // in the channel.
        for (const MessagePtr &r : m_chat->threadReplies(parentId))
            if (r->id == messageId)
                held = r;
    }
    // A waiting one is tried again now, in its place in the queue.
    if (!held || (held->sendState != SendState::Failed && held->sendState != SendState::Waiting))
        return;
    // The held row is shared and const, so a copy is changed; the channel comes from the caller,
    // whatever the row itself carries.
    Message row = *held;
    row.channelId = channelId;
    outbox()->retry(row);
}

// Takes an unsent row out of the list and cancels its outbox entry. The caller knows the row's id
// while the outbox goes by clientId, so the clientId is picked up while the list is rebuilt
// without the row.
void MessageOperations::discard(const QString &channelId, const QString &messageId, const QString &parentId)
{
    if (!m_chat)
        return;
    const MessageList held = parentId.isEmpty() ? m_chat->messages(channelId) : m_chat->threadReplies(parentId);
    MessageList kept;
    kept.reserve(held.size());
    QString clientId;
    for (const MessagePtr &m : held) {
        if (m->id == messageId)
            clientId = m->clientId;
        else
            kept.append(m);
    }
    // The sizes differ only if a row was dropped; otherwise the store is not given a new list for
    // nothing.
    if (kept.size() != held.size()) {
        if (parentId.isEmpty())
            m_chat->setMessageList(channelId, std::move(kept));
        else
            m_chat->setThreadReplyList(parentId, std::move(kept));
    }
    outbox()->cancel(channelId, clientId);
}

// ---- message actions -------------------------------------------------------------

namespace {

// The account's scope is part of the key, so a deletion written down under one account is not sent
// under another.
QString deletionsKey(const AccountScope &scope) { return MessageOperations::DeletionsKey + scope.keySuffix(); }

// No storage, no entry and text that does not parse as a JSON array all read as an empty list.
QJsonArray storedDeletes(const LocalStorage *storage, const AccountScope &scope)
{
    const auto held = storage ? storage->get(deletionsKey(scope)) : std::nullopt;
    return held ? QJsonDocument::fromJson(held->toUtf8()).array() : QJsonArray();
}

// A value that is not an object yields two empty strings here, so a damaged entry matches no real
// pair of ids.
bool sameDelete(const QJsonValue &v, const QString &channelId, const QString &messageId)
{
    const QJsonObject o = v.toObject();
    return o.value("channelId"_L1).toString() == channelId && o.value("messageId"_L1).toString() == messageId;
}

// An emptied list removes the key instead of storing "[]". One waiting deletion is stored as
// [{"channelId":"c1","messageId":"m1"}].
void writeDeletes(LocalStorage *storage, const AccountScope &scope, const QJsonArray &list)
{
    if (!storage)
        return;
    if (list.isEmpty())
        storage->remove(deletionsKey(scope));
    else if (!storage->set(deletionsKey(scope), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
        qWarning().noquote() << "[storage] A deletion could not be written down; it is sent all the same";
}

// Writes a deletion down once: a pair already listed leaves storage untouched, so deleting again
// after a kept failure adds no second entry.
void noteDelete(LocalStorage *storage, const AccountScope &scope, const QString &channelId, const QString &messageId)
{
    QJsonArray list = storedDeletes(storage, scope);
    for (const QJsonValue &v : list)
        if (sameDelete(v, channelId, messageId))
            return;
    list.append(QJsonObject{{u"channelId"_s, channelId}, {u"messageId"_s, messageId}});
    writeDeletes(storage, scope, list);
}

void forgetDelete(LocalStorage *storage, const AccountScope &scope, const QString &channelId,
                  const QString &messageId)
{
    QJsonArray list = storedDeletes(storage, scope);
    // Runs from the back because removeAt shifts the later entries down; going forwards would skip
    // the one after each removal.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (sameDelete(list.at(i), channelId, messageId))
            list.removeAt(i);
    writeDeletes(storage, scope, list);
}

// Besides being a time, the stamp tells whose deletion the row carries: commitDelete and
// restoreDeleted compare it with deletedAt to spot one that came from elsewhere.
void markDeleted(ChatStore *chat, const QString &channelId, const QString &messageId, const QString &stamp)
{
    chat->editMessage(channelId, messageId, [&](Message &m) {
        m.content = ChatStore::DeletedContent;
        m.deletedAt = stamp;
    });
}

// Back as it was, when the row still carries this page's deletion: a
// deletion by someone else meanwhile stays, and so does a newer text that
// an edit brought meanwhile, with reactions and pins that arrived.
void restoreDeleted(ChatStore *chat, const QString &channelId, const Message &before, const QString &stamp)
{
    // A copy that was itself deleted has no earlier text to give back, as when sendStoredDeletes
    // passes on a row it found deleted.
    if (!chat || before.isDeleted())
        return;
    chat->editMessage(channelId, before.id, [&](Message &m) {
        if (m.deletedAt != stamp)
            return;
        // Any other content arrived after the deletion and is kept; just the deletion mark is
        // lifted from it.
        if (m.content == ChatStore::DeletedContent) {
            m.content = before.content;
        }
        m.deletedAt = before.deletedAt;
    });
}

// UTC with milliseconds, so 0 becomes "1970-01-01T00:00:00.000Z". The result is compared as text,
// so the format must stay the same between marking and checking.
QString isoText(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

} // namespace

// Shows the row as deleted at once, writes the deletion down, then either sends it or opens the
// undo window. The request itself is made in sendDelete, from here or through commitDelete.
void MessageOperations::deleteMessage(const QString &channelId, const QString &messageId)
{
    if (!m_chat || !m_catalogue)
        return;
    // Fetched before the row is marked: its content and deletedAt are what an undo or a refusal
    // puts back.
    const MessagePtr before = m_chat->message(channelId, messageId);
    if (!before || before->isDeleted())
        return;
    // One window at a time: the deletion before this one goes now.
    commitDelete();
    const QString stamp = isoText(m_nowMs());
    markDeleted(m_chat, channelId, messageId, stamp);
    // Written before the window opens, so a crash inside it still leaves the deletion for
    // sendStoredDeletes.
    noteDelete(storage(), outbox()->scope(), channelId, messageId);
    // Someone who confirms each deletion beforehand gets no undo window: 0 sends the request
    // straight away.
    const int window = m_undo.asksFirst() ? 0 : m_undoWindowMs;
    if (window <= 0) {
        sendDelete(channelId, before, stamp);
        return;
    }
    // There is a single slot, already emptied by the commit above; timer and prompt run for the
    // same length.
    m_pendingDelete = PendingDelete{channelId, before, stamp};
    m_deleteTimer.start(window);
    m_undo.show(channelId, messageId, window);
}

// Returns whether there was a deletion to take back. Once the window has closed the request is on
// its way and this returns false.
bool MessageOperations::undoDelete()
{
    if (!m_pendingDelete)
        return false;
    // The slot is emptied before the timer and the prompt are touched, so a commitDelete reached
    // from here on finds nothing to send.
    const PendingDelete p = *std::exchange(m_pendingDelete, std::nullopt);
    m_deleteTimer.stop();
    m_undo.hide();
    // Off the disk first: nothing sends it later, not even after a crash.
    forgetDelete(storage(), outbox()->scope(), p.channelId, p.before->id);
    restoreDeleted(m_chat, p.channelId, *p.before, p.stamp);
    return true;
}

// Ends the undo window by sending the deletion. It is called from several places, sometimes one
// after another, and the emptied slot makes a repeated call do nothing.
void MessageOperations::commitDelete()
{
    if (!m_pendingDelete)
        return;
    const PendingDelete p = *std::exchange(m_pendingDelete, std::nullopt);
    m_deleteTimer.stop();
    m_undo.hide();
    // The row as it stands now, which may differ from the copy kept at the time of deletion, or be
    // gone. A missing row is still sent, from the ids in p.
    const MessagePtr held = m_chat ? m_chat->message(p.channelId, p.before->id) : nullptr;
    if (held && held->isDeleted() && held->deletedAt != p.stamp) {
        // Someone else deleted it meanwhile: nothing left to ask for.
        forgetDelete(storage(), outbox()->scope(), p.channelId, p.before->id);
        return;
    }
    // A page read meanwhile may have brought the server's copy back.
    if (held && !held->isDeleted())
        markDeleted(m_chat, p.channelId, p.before->id, p.stamp);
    sendDelete(p.channelId, p.before, p.stamp);
}

// Sends the deletions that earlier runs or unanswered requests left in storage. An entry stays
// there until sendDelete has an answer that settles it, so a failed attempt comes round again.
void MessageOperations::sendStoredDeletes()
{
    if (!m_chat || !m_catalogue)
        return;
    // The loop goes over an array read once; entries forgotten as answers come in change storage,
    // not this pass.
    for (const QJsonValue &v : storedDeletes(storage(), outbox()->scope())) {
        const QString channelId = v.toObject().value("channelId"_L1).toString();
        const QString messageId = v.toObject().value("messageId"_L1).toString();
        // Skips damaged entries, requests still awaiting an answer, and the deletion whose undo
        // window is open, which would otherwise be sent while it can still be taken back.
        if (channelId.isEmpty() || messageId.isEmpty() || m_deletesInFlight.contains(messageId)
            || (m_pendingDelete && m_pendingDelete->before->id == messageId))
            continue;
        MessagePtr held = m_chat->message(channelId, messageId);
        QString stamp;
        // A row already deleted keeps its stamp, and one that came back undeleted is marked afresh
        // with a new one.
        if (held && held->isDeleted()) {
            stamp = held->deletedAt;
        } else if (held) {
            stamp = isoText(m_nowMs());
            markDeleted(m_chat, channelId, messageId, stamp);
        } else {
            // The row is not loaded, so a bare one carries just the ids that the request needs;
            // the stamp stays empty.
            Message bare;
            bare.id = messageId;
            bare.channelId = channelId;
            held = std::make_shared<const Message>(std::move(bare));
        }
        sendDelete(channelId, held, stamp);
    }
}

// Asks the server and settles the outcome. A deletion taken, or answered 404, leaves storage and
// the row stays deleted; 503 keeps the entry for later; 403 drops the entry, puts the row back and
// emits refused.
void MessageOperations::sendDelete(const QString &channelId, const MessagePtr &before, const QString &stamp)
{
    if (!m_catalogue)
        return;
    // Marks the id as under way until the answer, so sendStoredDeletes does not send the same
    // deletion twice.
    m_deletesInFlight.insert(before->id);
    [](QPointer<MessageOperations> self, ApiCatalogue *api, QPointer<ChatStore> chat, QPointer<LocalStorage> storage,
       AccountScope scope, QString channelId, MessagePtr before, QString stamp) -> QCoro::Task<> {
        // Everything the coroutine uses is passed as a parameter: the lambda object is gone after
        // the first suspension, while parameters live in the coroutine's frame. The scope is fixed
        // at the start too, so the answer clears the entry of the account that asked.
        int status = -1; // -1: taken
        QString why;
        try {
            auto deleting = api->channels.deleteMessage(channelId, before->id);
            co_await std::move(deleting);
        } catch (const ApiError &e) {
            status = e.status();
            why = QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            // A failure other than an ApiError has no status, so it counts as unanswered and the
            // deletion is kept.
            status = 0;
            why = QString::fromUtf8(e.what());
        }
        // Cleared before the outcome is looked at, so a deletion kept for later can be picked up
        // again.
        if (self)
            self->m_deletesInFlight.remove(before->id);
        if (status == 0 || status == 502 || status == 503 || status == 504) {
            // Still asked for: it stays written down and goes with the next opening.
            qInfo().noquote() << "[ChannelPage] Delete not answered, kept for later:" << why;
            co_return;
        }
        // Taken or refused, the question is settled, and the entry must go or the next opening
        // would ask again.
        forgetDelete(storage, scope, channelId, before->id);
        if (status == -1 || status == 404) // 404: gone already
            co_return;
        qInfo().noquote() << "[ChannelPage] Delete refused:" << why;
        // The row is put back through the store even when this object is gone; the signal alone
        // needs it.
        restoreDeleted(chat, channelId, *before, stamp);
        if (self)
            Q_EMIT self->refused(channelId, before->id, u"common.deleteRefused"_s);
    }(this, m_catalogue, m_chat, QPointer<LocalStorage>(storage()), outbox()->scope(), channelId, before, stamp);
}

// Adds the person's reaction or takes it away, depending on whether the held row lists them under
// that emoji. A message that is not held counts as not reacted to, so the request is an add.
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

// The pinned argument is the value before the press. With true, the row shows unpinned at once,
// unpinMessage is asked for, and a refusal sets true again.
void MessageOperations::togglePin(const QString &channelId, const QString &messageId, bool pinned)
{
    if (!m_chat || !m_catalogue)
        return;
    // Makes the edit for a given value; the value is captured by copy because the rollback runs
    // after this function has returned.
    const auto flip = [](bool value) {
        return [value](Message &m) {
            m.pinned = value;
        };
    };
    // If the store reports no edit, no request goes out either.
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

// Returns whether a save was started. Unchanged text is not sent, except on a row whose last edit
// failed: there the shown text is the typed one that the server did not take.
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

// The failed text is still the row's content, so that is what gets sent again.
void MessageOperations::retryEdit(const QString &channelId, const QString &messageId)
{
    if (!m_chat || !m_catalogue)
        return;
    const MessagePtr held = m_chat->message(channelId, messageId);
    if (held && isFailedEdit(*held))
        saveEdit(channelId, messageId, held->content);
}

// The text from before the edit was not kept, so clearing the mark leaves the typed text in the
// row; the reload asked for at the end is what can bring the server's text.
void MessageOperations::discardEdit(const QString &channelId, const QString &messageId)
{
    if (!m_chat)
        return;
    const MessagePtr held = m_chat->message(channelId, messageId);
    if (!held || !isFailedEdit(*held))
        return;
    m_chat->editMessage(channelId, messageId, [](Message &m) {
        m.metadata.remove(u"editFailed"_s);
    });
    Q_EMIT reloadWanted(channelId);
}

// Shows the new text at once and then asks the server. Callers have already checked the store and
// the catalogue, which are used here without a test.
void MessageOperations::saveEdit(const QString &channelId, const QString &messageId, const QString &text)
{
    const QString edited = QDateTime::fromMSecsSinceEpoch(m_nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
    m_chat->editMessage(channelId, messageId, [&](Message &m) {
        m.content = text;
        m.editedAt = edited;
        // A retry starts without the mark and gets it back only if this request fails too.
        m.metadata.remove(u"editFailed"_s);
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
                // If "a" is refused after "b" was typed over it, the row holds "b" and is not
                // marked for the failure of "a".
                if (m.content != text)
                    return;
                m.metadata.insert(u"editFailed"_s, true);
            });
    }(m_chat, m_catalogue, channelId, messageId, text);
}

// Sends the answer to a prompt inside a message. Unlike an edit or a pin, nothing changes in the
// store until the server has answered.
void MessageOperations::blockInteraction(const QString &channelId, const QString &messageId, const QString &blockId,
                                         const QString &actionId, const QVariant &values)
{
    if (!m_chat || !m_catalogue)
        return;
    // Values handed over by a view arrive as a script value, which
    // QJsonValue::fromVariant would turn into null.
    QVariant plain = values;
    // Unpacked into a plain variant first, so that lists and maps from the script convert to JSON.
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    QJsonValue v = QJsonValue::fromVariant(plain);
    // No values become Undefined, where fromVariant would give a JSON null; Qt keeps the two
    // apart.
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
            // Needs just the store, so an answered prompt is removed even if this object went away
            // while waiting.
            chat->removeMessage(channelId, id);
        }
    }(this, m_catalogue, m_chat, channelId, messageId, blockId, actionId, v);
}
