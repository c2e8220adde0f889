#include "Outbox.h"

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
        m_chat = chat;
        if (chat)
            m_chatWatch = connect(chat, &ChatStore::messagesChanged, this,
                                  [this](const QString &channelId) { storeChanged(channelId); });
    }
    if (!m_catalogue)
        m_retry.stop();
}

LocalStorage *Outbox::storage() const { return m_storage ? m_storage.data() : LocalStorage::shared(); }

// ---- what is kept on disk ---------------------------------------------------------

QList<Message> Outbox::stored(LocalStorage *storage, const QString &channelId)
{
    QList<Message> out;
    if (!storage || channelId.isEmpty())
        return out;
    const auto value = storage->get(Prefix + channelId);
    if (!value)
        return out;
    for (const QJsonValue &v : QJsonDocument::fromJson(value->toUtf8()).array()) {
        Message m = Message::fromJson(v);
        if (!m.clientId.isEmpty())
            out.append(m);
    }
    return out;
}

namespace {

void writeAll(LocalStorage *storage, const QString &channelId, const QList<Message> &messages)
{
    if (messages.isEmpty()) {
        storage->remove(Outbox::Prefix + channelId);
        return;
    }
    QJsonArray list;
    for (const Message &m : messages)
        list.append(m.toJson());
    storage->set(Outbox::Prefix + channelId, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

} // namespace

void Outbox::store(LocalStorage *storage, const Message &m)
{
    if (!storage || m.clientId.isEmpty())
        return;
    QList<Message> held = stored(storage, m.channelId);
    const auto same = std::find_if(held.begin(), held.end(), [&](const Message &h) { return h.clientId == m.clientId; });
    // A message keeps its place in its channel's list (the order it was typed in).
    if (same != held.end())
        *same = m;
    else
        held.append(m);
    writeAll(storage, m.channelId, held);
}

void Outbox::forget(LocalStorage *storage, const QString &channelId, const QString &clientId)
{
    if (!storage || clientId.isEmpty())
        return;
    QList<Message> held = stored(storage, channelId);
    if (held.removeIf([&](const Message &h) { return h.clientId == clientId; }) > 0)
        writeAll(storage, channelId, held);
}

// ---- the queue --------------------------------------------------------------------

void Outbox::resume()
{
    m_resumes = true;
    LocalStorage *s = storage();
    if (!s)
        return;
    QList<Message> left;
    for (const QString &key : s->keys(Prefix)) {
        for (const Message &m : stored(s, key.mid(Prefix.size()))) {
            if (m.sendStatus != Failed)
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
        m.mark(Message::Metadata);
    };
    mark(e.message);
    update(e);
    for (Message m : stored(storage(), e.channelId)) {
        if (m.clientId != e.clientId)
            continue;
        mark(m);
        store(storage(), m);
        break;
    }
}

bool Outbox::deliveredInStore(const Entry &e) const
{
    if (!m_chat)
        return false;
    const MessageList rows = m_chat->messages(e.channelId);
    return std::any_of(rows.cbegin(), rows.cend(), [&](const MessagePtr &row) {
        return row->clientId == e.clientId && row->sendStatus.isEmpty() && !row->isTemporary();
    });
}

void Outbox::forgetConfirmed(const Entry &e)
{
    forget(storage(), e.channelId, e.clientId);
}

void Outbox::storeChanged(const QString &channelId)
{
    if (m_queue.isEmpty())
        return;
    bool headGone = false;
    const QList<Entry> queued = m_queue;
    for (qsizetype i = 0; i < queued.size(); ++i) {
        const Entry &e = queued[i];
        if (e.channelId != channelId || !deliveredInStore(e))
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
        setStatus(w, Waiting);
    m_retry.start(int(std::clamp<qint64>(ms, 0, 24 * 3600 * 1000)));
}

void Outbox::enqueue(const Entry &e)
{
    if (e.clientId.isEmpty() || m_queue.contains(e))
        return;
    m_queue.append(e);
    Q_EMIT waitingChanged();
}

void Outbox::submit(const Message &temp)
{
    Message kept = temp;
    kept.sendStatus = Pending;
    kept.mark(Message::SendStatus);
    store(storage(), kept);
    enqueue({kept.channelId, kept.clientId, kept});
    drain();
}

void Outbox::retry(const Message &row)
{
    Message kept = row;
    // The files already up are not sent again: the stored copy knows which.
    for (const Message &held : stored(storage(), row.channelId))
        if (held.clientId == row.clientId)
            kept.metadata = held.metadata;
    kept.setSendError({});
    kept.sendStatus = Pending;
    kept.mark(Message::SendStatus);
    store(storage(), kept);
    const Entry e = entryFor(kept);
    setStatus(e, Pending);
    enqueue(e);
    m_retryMs = m_options.retryFirstMs;
    drain();
}

void Outbox::cancel(const QString &channelId, const QString &clientId)
{
    forget(storage(), channelId, clientId);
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

void Outbox::setStatus(const Entry &e, const QString &status, const QString &error)
{
    for (Message m : stored(storage(), e.channelId)) {
        if (m.clientId != e.clientId)
            continue;
        if (m.sendStatus != status || m.sendError() != error) {
            m.sendStatus = status;
            m.mark(Message::SendStatus);
            m.setSendError(error);
            store(storage(), m);
        }
        break;
    }
    if (!m_chat)
        return;
    for (const MessagePtr &row : m_chat->messages(e.channelId)) {
        if (row->clientId == e.clientId && !row->sendStatus.isEmpty()) {
            if (row->sendStatus != status || row->sendError() != error)
                m_chat->editMessage(e.channelId, row->id, [&](Message &m) {
                    m.sendStatus = status;
                    m.mark(Message::SendStatus);
                    m.setSendError(error);
                });
            break;
        }
    }
}

QCoro::Task<> Outbox::drain()
{
    if (m_sending || !m_catalogue)
        co_return;
    m_sending = true;
    m_retry.stop();
    QPointer<Outbox> self(this);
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
                auto looking = m_catalogue->channels.messages(e.channelId, newest);
                const MessagePage page = co_await std::move(looking);
                for (const Message &held : page.messages) {
                    if (held.clientId == e.clientId) {
                        confirmed = held;
                        found = true;
                    }
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                co_return;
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
            setStatus(e, Pending);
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
                const UploadResult up = co_await std::move(uploading);
                QStringList ids = m.pendingAttachmentIds();
                ids.append(up.id);
                m.setPendingAttachmentIds(ids);
                left.removeFirst();
                m.setPendingUploads(left);
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                co_return;
            if (error)
                break;
            m.sendStatus = Pending;
            m.mark(Message::SendStatus);
            if (!m_headCancelled)
                store(kept, m);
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
            // Written down before it goes: a run that ends meanwhile leaves
            // the next one knowing that the server may hold it.
            attemptAt = nowMs();
            markAttempt(e, attemptAt);
            posting = true;
            try {
                auto sending = m_catalogue->channels.sendMessage(e.channelId, out);
                confirmed = co_await std::move(sending);
                found = true;
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (!self)
            co_return;
        if (found || m_headConfirmed) {
            // Confirmed: never offered or sent again, even if this outbox went meanwhile.
            forget(kept, e.channelId, e.clientId);
            if (chat && found) {
                // Whichever of the answer and the live copy comes first stays;
                // the store drops the other by id or by client id.
                const MessageList rows = chat->messages(e.channelId);
                MessageList without;
                without.reserve(rows.size());
                for (const MessagePtr &row : rows)
                    if (!(row->clientId == e.clientId && !row->sendStatus.isEmpty()))
                        without.append(row);
                if (without.size() != rows.size())
                    chat->setMessageList(e.channelId, std::move(without));
                chat->addMessage(e.channelId, confirmed);
            }
            if (!self)
                co_return;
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
        setStatus(e, Failed, failure);
        m_queue.removeAll(e);
        Q_EMIT waitingChanged();
    }
    m_sending = false;
}
