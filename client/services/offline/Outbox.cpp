#include "Outbox.h"

#include "ApiCatalogue.h"
#include "ApiError.h"
#include "TextCatalogue.h"

#include <QFile>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// No answer, or a gateway in front of a server that is down: worth trying
// again on our own. Any other answer is the server's word on this message.
bool serverUnreachable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &) {
        return true;
    } catch (const ApiError &e) {
        return e.status() == 502 || e.status() == 503 || e.status() == 504;
    } catch (...) {
        return false;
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
    m_chat = chat;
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

bool writeAll(LocalStorage *storage, const QString &channelId, const QList<Message> &messages)
{
    if (messages.isEmpty())
        return storage->remove(Outbox::Prefix + channelId);
    QJsonArray list;
    for (const Message &m : messages)
        list.append(m.toJson());
    return storage->set(Outbox::Prefix + channelId,
                        QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)))
        && storage->isOnDisk();
}

} // namespace

bool Outbox::store(LocalStorage *storage, const Message &m)
{
    if (!storage || m.clientId.isEmpty())
        return true;
    QList<Message> held = stored(storage, m.channelId);
    const auto same = std::find_if(held.begin(), held.end(), [&](const Message &h) { return h.clientId == m.clientId; });
    // A message keeps its place in its channel's list (the order it was typed in).
    if (same != held.end())
        *same = m;
    else
        held.append(m);
    return writeAll(storage, m.channelId, held);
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
        enqueue({m.channelId, m.clientId, m});
    drain();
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
    kept.sendStatus = Pending;
    kept.mark(Message::SendStatus);
    // Nothing is sent that could not be kept: the person is told and keeps
    // the text, rather than a message shown as safe that a restart loses.
    if (!store(storage(), kept)) {
        qWarning().noquote() << "[outbox] the message could not be kept on disk, not sent";
        forget(storage(), kept.channelId, kept.clientId);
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
    for (const Message &held : stored(storage(), row.channelId))
        if (held.clientId == row.clientId)
            kept.metadata = held.metadata;
    kept.setSendError({});
    kept.sendStatus = Pending;
    kept.mark(Message::SendStatus);
    store(storage(), kept);
    const Entry e{kept.channelId, kept.clientId, kept};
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
        const Entry e = m_queue.first();
        Message m = e.message;
        m_headCancelled = false;
        setStatus(e, Pending);
        QPointer<ChatStore> chat(m_chat);
        QPointer<LocalStorage> kept(storage());
        std::exception_ptr error;
        // The files kept on this computer go up first, one by one; each one
        // up is written down at once, so that a later attempt (or run) sends
        // only those still missing.
        QString failure;
        while (!m.pendingUploads().isEmpty()) {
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
            const qsizetype at = m_queue.indexOf(e);
            if (at >= 0)
                m_queue[at].message = m;
        }
        Message confirmed;
        bool posted = false;
        if (!error && failure.isEmpty() && !m_headCancelled) {
            OutgoingMessage out;
            out.content = m.content;
            const QStringList attachmentIds = m.pendingAttachmentIds();
            if (!attachmentIds.isEmpty())
                out.attachmentIds = attachmentIds;
            out.clientId = m.clientId;
            try {
                auto sending = m_catalogue->channels.sendMessage(e.channelId, out);
                confirmed = co_await std::move(sending);
                posted = true;
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (posted) {
            // Confirmed: never offered or sent again, even if this outbox went meanwhile.
            forget(kept, e.channelId, e.clientId);
            if (chat) {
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
            m_retryMs = m_options.retryFirstMs;
            Q_EMIT waitingChanged();
            Q_EMIT delivered(e.channelId, e.clientId);
            continue;
        }
        if (!self)
            co_return;
        if (m_headCancelled) {
            m_headCancelled = false;
            m_queue.removeAll(e);
            Q_EMIT waitingChanged();
            continue;
        }
        if (error && serverUnreachable(error)) {
            qInfo().noquote() << "[outbox] server unreachable, messages wait:" << m_queue.size();
            for (const Entry &w : std::as_const(m_queue))
                setStatus(w, Waiting);
            m_retry.start(m_retryMs);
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
