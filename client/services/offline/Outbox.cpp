#include "Outbox.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "ApiError.h"
#include "TextCatalogue.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkReply>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// When the latest attempt started, and whether an answer came (a 500): then
// the server is done with it and only the look remains.
const QString AttemptKey = QStringLiteral("sendAttemptAt");
const QString AnsweredKey = QStringLiteral("sendAttemptAnswered");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// How far a failed request got.
enum class Outcome {
    NotTaken,    // it never reached the server (refused connection, no such host, 503)
    Unsure,      // no answer: the server may have handled it or still be at it (time-out, 502, 504)
    ServerError, // 500: the server finished with it, perhaps after storing it
    Refused,     // the server's word on this message
};

Outcome outcomeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        switch (e.code()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return Outcome::NotTaken;
        default:
            return Outcome::Unsure;
        }
    } catch (const ApiError &e) {
        switch (e.status()) {
        case 503:
            return Outcome::NotTaken;
        case 502:
        case 504:
            return Outcome::Unsure;
        case 500:
            return Outcome::ServerError;
        default:
            return Outcome::Refused;
        }
    } catch (...) {
        return Outcome::Refused;
    }
}

} // namespace

Outbox::Outbox(QObject *parent) : Outbox(Options{}, parent) {}

Outbox::Outbox(Options options, QObject *parent) : QObject(parent), m_options(options)
{
    m_retryMs = m_options.retryFirstMs;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { drain(); });
}

Outbox::~Outbox() = default;

void Outbox::setServices(ApiCatalogue *catalogue, ChatStore *chat)
{
    m_catalogue = catalogue;
    if (m_chat != chat) {
        disconnect(m_chatWatch);
        disconnect(m_threadWatch);
        m_chat = chat;
        if (chat) {
            m_chatWatch = connect(chat, &ChatStore::messagesChanged, this,
                                  [this](const QString &channelId) { storeChanged(channelId); });
            m_threadWatch = connect(chat, &ChatStore::threadRepliesChanged, this,
                                    [this](const QString &parentId) { storeChanged({}, parentId); });
        }
    }
    if (!m_catalogue)
        m_retry.stop();
}

LocalStorage *Outbox::storage() const { return m_storage ? m_storage.data() : LocalStorage::shared(); }

// ---- what is kept on disk ---------------------------------------------------------

namespace {

QList<Message> readList(LocalStorage *storage, const QString &key)
{
    QList<Message> out;
    const auto value = storage->get(key);
    if (!value)
        return out;
    for (const QJsonValue &v : QJsonDocument::fromJson(value->toUtf8()).array()) {
        Message m = Message::fromJson(v);
        if (!m.clientId.isEmpty())
            out.append(m);
    }
    return out;
}

// False when the storage refused the write or holds values in memory only.
bool writeList(LocalStorage *storage, const QString &key, const QList<Message> &messages)
{
    if (messages.isEmpty())
        return storage->remove(key);
    QJsonArray list;
    for (const Message &m : messages)
        list.append(m.toJson());
    return storage->set(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)))
        && storage->isOnDisk();
}

QString keyOf(const AccountScope &scope, const QString &channelId)
{
    return Outbox::Prefix + channelId + scope.keySuffix();
}

} // namespace

QList<Message> Outbox::stored(LocalStorage *storage, const AccountScope &scope, const QString &channelId)
{
    if (!storage || channelId.isEmpty() || !scope.isValid())
        return {};
    return readList(storage, keyOf(scope, channelId));
}

bool Outbox::store(LocalStorage *storage, const AccountScope &scope, const Message &m)
{
    // Without storage (tests) or before the account is known, the message is
    // held in memory only: not a refusal of the disk.
    if (!storage || m.clientId.isEmpty() || !scope.isValid())
        return true;
    QList<Message> held = stored(storage, scope, m.channelId);
    const auto same = std::find_if(held.begin(), held.end(), [&](const Message &h) { return h.clientId == m.clientId; });
    // A message keeps its place in its channel's list (the order it was typed in).
    if (same != held.end())
        *same = m;
    else
        held.append(m);
    return writeList(storage, keyOf(scope, m.channelId), held);
}

void Outbox::forget(LocalStorage *storage, const AccountScope &scope, const QString &channelId, const QString &clientId)
{
    if (!storage || clientId.isEmpty() || !scope.isValid())
        return;
    QList<Message> held = stored(storage, scope, channelId);
    if (held.removeIf([&](const Message &h) { return h.clientId == clientId; }) > 0)
        writeList(storage, keyOf(scope, channelId), held);
}

QStringList Outbox::storedChannels(LocalStorage *storage, const AccountScope &scope)
{
    QStringList out;
    if (!storage || !scope.isValid())
        return out;
    const QString suffix = scope.keySuffix();
    for (const QString &key : storage->keys(Prefix))
        if (key.endsWith(suffix))
            out << key.mid(Prefix.size()).chopped(suffix.size());
    return out;
}

void Outbox::adoptEarlier(LocalStorage *storage, const AccountScope &scope)
{
    if (!storage || !scope.isValid())
        return;
    // Kept before messages were kept per account: the key names no account,
    // each message names its sender. The sender's own messages move to its
    // account; those of anyone else (or of no one known) stay where they are.
    for (const QString &key : storage->keys(Prefix)) {
        if (key.contains(u'@'))
            continue;
        QList<Message> left = readList(storage, key);
        QList<Message> mine;
        left.removeIf([&](const Message &m) {
            if (m.senderId.isEmpty() || m.senderId != scope.userId)
                return false;
            mine.append(m);
            return true;
        });
        if (mine.isEmpty())
            continue;
        for (const Message &m : mine) {
            Message kept = m;
            if (kept.channelId.isEmpty()) {
                kept.channelId = key.mid(Prefix.size());
            }
            store(storage, scope, kept);
        }
        writeList(storage, key, left);
    }
}

// ---- the queue --------------------------------------------------------------------

void Outbox::setScope(const AccountScope &scope)
{
    if (scope == m_scope)
        return;
    m_retry.stop();
    if (m_scope.isValid()) {
        // What was queued belongs to the account before: it stays kept under
        // that account and goes when that account is back.
        if (!m_queue.isEmpty()) {
            m_queue.clear();
            Q_EMIT waitingChanged();
        }
    }
    m_scope = scope;
    // Typed in this session before its account was known: kept under it now.
    for (const Entry &e : std::as_const(m_queue))
        store(storage(), m_scope, e.message);
    adoptEarlier(storage(), m_scope);
    if (m_resumes)
        load();
    else
        drain();
}

void Outbox::resume()
{
    m_resumes = true;
    load();
}

void Outbox::load()
{
    LocalStorage *s = storage();
    if (!s || !m_scope.isValid())
        return;
    QList<Message> left;
    for (const QString &channelId : storedChannels(s, m_scope)) {
        for (const Message &m : stored(s, m_scope, channelId)) {
            if (m.sendState != SendState::Failed)
                left.append(m);
        }
    }
    // Oldest first across channels; within a channel the stored order holds.
    std::stable_sort(left.begin(), left.end(),
                     [](const Message &a, const Message &b) { return a.createdAt < b.createdAt; });
    for (const Message &m : left)
        enqueue(entryFor(m));
    drain();
}


Outbox::Entry Outbox::entryFor(const Message &m) const
{
    Entry e{m.channelId, m.clientId, m};
    // A process that ended (or an attempt that failed) with the attempt on
    // its way: the server may hold it.
    const qint64 at = qint64(m.metadata.value(AttemptKey).toDouble());
    if (at > 0) {
        e.look = true;
        e.settleAtMs = m.metadata.value(AnsweredKey).toBool()
            ? at
            : at + m_options.attemptLimitMs + m_options.resendMarginMs;
        if (m_linkLostMs >= at)
            e.settleAtMs = std::min(e.settleAtMs, m_linkLostMs);
    }
    return e;
}

void Outbox::update(const Entry &e)
{
    const qsizetype at = m_queue.indexOf(e);
    if (at >= 0)
        m_queue[at] = e;
}

void Outbox::markAttempt(Entry &e, qint64 ms, bool answered)
{
    const auto mark = [&](Message &m) {
        if (ms > 0)
            m.metadata.insert(AttemptKey, double(ms));
        else
            m.metadata.remove(AttemptKey);
        if (answered)
            m.metadata.insert(AnsweredKey, true);
        else
            m.metadata.remove(AnsweredKey);
    };
    mark(e.message);
    update(e);
    for (Message m : stored(storage(), m_scope, e.channelId)) {
        if (m.clientId != e.clientId)
            continue;
        mark(m);
        store(storage(), m_scope, m);
        break;
    }
}

MessageList Outbox::rowsOf(const Entry &e) const
{
    if (!m_chat)
        return {};
    const QString &parentId = e.message.parentId;
    return parentId.isEmpty() ? m_chat->messages(e.channelId) : m_chat->threadReplies(parentId);
}

bool Outbox::deliveredInStore(const Entry &e) const
{
    if (!m_chat)
        return false;
    const MessageList rows = rowsOf(e);
    return std::any_of(rows.cbegin(), rows.cend(), [&](const MessagePtr &row) {
        return row->clientId == e.clientId && row->isDelivered() && !row->isTemporary();
    });
}

void Outbox::forgetConfirmed(const Entry &e)
{
    forget(storage(), m_scope, e.channelId, e.clientId);
}

void Outbox::storeChanged(const QString &channelId, const QString &parentId)
{
    if (m_queue.isEmpty())
        return;
    bool headGone = false;
    const QList<Entry> queued = m_queue;
    for (qsizetype i = 0; i < queued.size(); ++i) {
        const Entry &e = queued[i];
        const bool concerned = parentId.isEmpty() ? e.channelId == channelId && e.message.parentId.isEmpty()
                                                  : e.message.parentId == parentId;
        if (!concerned || !deliveredInStore(e))
            continue;
        forgetConfirmed(e);
        // The one on its way goes when its attempt ends.
        if (m_sending && i == 0) {
            m_headConfirmed = true;
            continue;
        }
        headGone = headGone || i == 0;
        m_queue.removeAll(e);
        Q_EMIT waitingChanged();
        Q_EMIT delivered(e.channelId, e.clientId);
    }
    if (headGone && !m_sending && !m_queue.isEmpty())
        drain();
}

void Outbox::waitAll(qint64 ms)
{
    for (const Entry &w : std::as_const(m_queue))
        setStatus(w, SendState::Waiting);
    m_retry.start(int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
}

void Outbox::enqueue(const Entry &e)
{
    if (e.clientId.isEmpty() || m_queue.contains(e))
        return;
    m_queue.append(e);
    Q_EMIT waitingChanged();
}

bool Outbox::submit(const Message &temp)
{
    Message kept = temp;
    kept.sendState = SendState::Pending;
    // Nothing is sent that could not be kept: the person is told and keeps
    // the text, rather than a message shown as safe that a restart loses.
    if (!store(storage(), m_scope, kept)) {
        qWarning().noquote() << "[outbox] the message could not be kept on disk, not sent";
        forget(storage(), m_scope, kept.channelId, kept.clientId);
        return false;
    }
    enqueue({kept.channelId, kept.clientId, kept});
    drain();
    return true;
}

void Outbox::retry(const Message &row)
{
    Message kept = row;
    // The files already up are not sent again: the stored copy knows which.
    for (const Message &held : stored(storage(), m_scope, row.channelId))
        if (held.clientId == row.clientId)
            kept.metadata = held.metadata;
    kept.setSendError({});
    kept.sendState = SendState::Pending;
    store(storage(), m_scope, kept);
    const Entry e = entryFor(kept);
    setStatus(e, SendState::Pending);
    enqueue(e);
    m_retryMs = m_options.retryFirstMs;
    drain();
}

void Outbox::cancel(const QString &channelId, const QString &clientId)
{
    forget(storage(), m_scope, channelId, clientId);
    // The one on its way stays first until its answer: the drain sees it gone.
    const Entry e{channelId, clientId, {}};
    if (m_sending && !m_queue.isEmpty() && m_queue.first() == e) {
        m_headCancelled = true;
        return;
    }
    if (m_queue.removeAll(e) > 0)
        Q_EMIT waitingChanged();
}

void Outbox::nudge()
{
    if (m_queue.isEmpty())
        return;
    m_retryMs = m_options.retryFirstMs;
    drain();
}

void Outbox::linkLost()
{
    m_linkLostMs = nowMs();
    for (Entry &e : m_queue)
        if (e.look)
            e.settleAtMs = std::min(e.settleAtMs, m_linkLostMs);
}

void Outbox::setStatus(const Entry &e, SendState::State status, const QString &error)
{
    for (Message m : stored(storage(), m_scope, e.channelId)) {
        if (m.clientId != e.clientId)
            continue;
        if (m.sendState != status || m.sendError() != error) {
            m.sendState = status;
            m.setSendError(error);
            store(storage(), m_scope, m);
        }
        break;
    }
    if (!m_chat)
        return;
    const auto edit = [&](Message &m) {
        m.sendState = status;
        m.setSendError(error);
    };
    for (const MessagePtr &row : rowsOf(e)) {
        if (row->clientId == e.clientId && !row->isDelivered()) {
            if (row->sendState != status || row->sendError() != error) {
                if (e.message.parentId.isEmpty())
                    m_chat->editMessage(e.channelId, row->id, edit);
                else
                    m_chat->editThreadReply(e.message.parentId, row->id, edit);
            }
            break;
        }
    }
}

QCoro::Task<> Outbox::drain()
{
    // Nothing goes out before the outbox knows whose messages it sends.
    if (m_sending || !m_catalogue || !m_scope.isValid())
        co_return;
    m_sending = true;
    const AccountScope scope = m_scope;
    m_retry.stop();
    while (!m_queue.isEmpty() && m_catalogue) {
        Entry e = m_queue.first();
        m_headCancelled = false;
        m_headConfirmed = false;
        if (deliveredInStore(e)) {
            forgetConfirmed(e);
            m_queue.removeFirst();
            Q_EMIT waitingChanged();
            Q_EMIT delivered(e.channelId, e.clientId);
            continue;
        }
        QPointer<ChatStore> chat(m_chat);
        QPointer<LocalStorage> kept(storage());
        std::exception_ptr error;
        QString failure;
        Message confirmed;
        bool found = false;
        bool posting = false;
        qint64 attemptAt = 0;

        // An earlier attempt may be stored: not sent again before it can no
        // longer be in the server's hands, and only when the channel's
        // newest messages do not hold it.
        if (e.look) {
            const qint64 now = nowMs();
            if (now < e.settleAtMs) {
                waitAll(std::max<qint64>(e.settleAtMs - now, m_retryMs));
                break;
            }
            try {
                MessagesQuery newest;
                newest.limit = LookLimit;
                // A reply is looked for among its thread's replies.
                newest.parentId = e.message.parentId;
                auto looking = m_catalogue->channels.messages(e.channelId, newest);
                const MessagePage page = co_await guarded(this, std::move(looking));
                for (const Message &held : page.messages) {
                    if (held.clientId == e.clientId) {
                        confirmed = held;
                        found = true;
                    }
                }
            } catch (...) {
                error = std::current_exception();
            }
            // A channel that cannot be read: the attempt's own answer decides.
            if (error && outcomeOf(error) == Outcome::Refused)
                error = {};
            if (error) {
                qInfo().noquote() << "[outbox] cannot look for an earlier attempt, messages wait:" << m_queue.size();
                waitAll(m_retryMs);
                m_retryMs = std::min(m_retryMs * 2, m_options.retryCapMs);
                break;
            }
            if (!found && !m_headCancelled && !m_headConfirmed) {
                e.look = false;
                markAttempt(e, 0);
            }
        }

        Message m = e.message;
        if (!found && !m_headCancelled && !m_headConfirmed)
            setStatus(e, SendState::Pending);
        // The files kept on this computer go up first, one by one; each one
        // up is written down at once, so that a later attempt (or run) sends
        // only those still missing.
        while (!found && !m_headCancelled && !m_headConfirmed && !m.pendingUploads().isEmpty()) {
            QJsonArray left = m.pendingUploads();
            const QJsonObject file = left.first().toObject();
            const QString name = file.value("name"_L1).toString();
            QFile local(file.value("path"_L1).toString());
            if (!local.open(QIODevice::ReadOnly)) {
                failure = TextCatalogue::text(u"common.sendFileMissing"_s, {{u"name"_s, name}});
                break;
            }
            QByteArray data = local.readAll();
            local.close();
            try {
                auto uploading = m_catalogue->channels.uploadFile(name, std::move(data),
                                                                  file.value("contentType"_L1).toString());
                const UploadResult up = co_await guarded(this, std::move(uploading));
                QStringList ids = m.pendingAttachmentIds();
                ids.append(up.id);
                m.setPendingAttachmentIds(ids);
                left.removeFirst();
                m.setPendingUploads(left);
            } catch (...) {
                error = std::current_exception();
            }
            if (error)
                break;
            m.sendState = SendState::Pending;
            if (!m_headCancelled)
                store(kept, scope, m);
            e.message = m;
            update(e);
        }
        if (!found && !error && failure.isEmpty() && !m_headCancelled && !m_headConfirmed) {
            OutgoingMessage out;
            out.content = m.content;
            const QStringList attachmentIds = m.pendingAttachmentIds();
            if (!attachmentIds.isEmpty())
                out.attachmentIds = attachmentIds;
            out.clientId = m.clientId;
            if (!m.parentId.isEmpty())
                out.parentId = m.parentId;
            // Written down before it goes: a run that ends meanwhile leaves
            // the next one knowing that the server may hold it.
            attemptAt = nowMs();
            markAttempt(e, attemptAt);
            posting = true;
            try {
                auto sending = m_catalogue->channels.sendMessage(e.channelId, out);
                confirmed = co_await guarded(this, std::move(sending));
                found = true;
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (found || m_headConfirmed) {
            // Confirmed: never offered or sent again.
            forget(kept, scope, e.channelId, e.clientId);
            if (chat && found && !e.message.parentId.isEmpty()) {
                // A reply replaces its pending copy in its thread (when held).
                chat->addThreadReply(e.message.parentId, confirmed);
                chat->noteThreadReply(e.channelId, confirmed);
            } else if (chat && found) {
                // Whichever of the answer and the live copy comes first stays;
                // the store drops the other by id or by client id.
                const MessageList rows = chat->messages(e.channelId);
                MessageList without;
                without.reserve(rows.size());
                for (const MessagePtr &row : rows)
                    if (!(row->clientId == e.clientId && !row->isDelivered()))
                        without.append(row);
                if (without.size() != rows.size())
                    chat->setMessageList(e.channelId, std::move(without));
                chat->addMessage(e.channelId, confirmed);
            }
            m_queue.removeAll(e);
            m_headCancelled = false;
            m_headConfirmed = false;
            m_retryMs = m_options.retryFirstMs;
            Q_EMIT waitingChanged();
            Q_EMIT delivered(e.channelId, e.clientId);
            continue;
        }
        if (m_headCancelled) {
            m_headCancelled = false;
            m_queue.removeAll(e);
            Q_EMIT waitingChanged();
            continue;
        }
        const Outcome outcome = error ? outcomeOf(error) : Outcome::Refused;
        if (error && posting) {
            const qint64 now = nowMs();
            switch (outcome) {
            case Outcome::NotTaken:
            case Outcome::Refused:
                markAttempt(e, 0);
                e.look = false;
                break;
            case Outcome::Unsure:
                e.look = true;
                e.settleAtMs = m_linkLostMs >= attemptAt
                    ? now
                    : std::max(attemptAt + m_options.attemptLimitMs, now) + m_options.resendMarginMs;
                break;
            case Outcome::ServerError:
                markAttempt(e, attemptAt, true);
                e.look = true;
                e.settleAtMs = now;
                break;
            }
            update(e);
        }
        if (error && outcome == Outcome::ServerError && ++e.serverErrors <= m_options.serverErrorRetries) {
            update(e);
            qInfo().noquote() << "[outbox] server error, tried again:" << e.serverErrors;
            waitAll(std::max<qint64>(e.settleAtMs - nowMs(), m_retryMs));
            m_retryMs = std::min(m_retryMs * 2, m_options.retryCapMs);
            break;
        }
        if (error && (outcome == Outcome::NotTaken || outcome == Outcome::Unsure)) {
            qInfo().noquote() << "[outbox] server unreachable, messages wait:" << m_queue.size();
            waitAll(e.look ? std::max<qint64>(e.settleAtMs - nowMs(), m_retryMs) : m_retryMs);
            m_retryMs = std::min(m_retryMs * 2, m_options.retryCapMs);
            break;
        }
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &ex) {
                qInfo().noquote() << "[outbox] send refused:" << ex.what();
            }
        } else {
            qInfo().noquote() << "[outbox] send failed:" << failure;
        }
        setStatus(e, SendState::Failed, failure);
        m_queue.removeAll(e);
        Q_EMIT waitingChanged();
    }
    m_sending = false;
}
