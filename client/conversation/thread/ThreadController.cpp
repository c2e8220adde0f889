/*
 * Keeps one thread, named by a channel id and a parent message id, loaded from the server into the
 * chat store, and sends replies to it. Changing either id, or gaining services, leads to open(),
 * which prepares the store's reply list and starts a coroutine for the newest page; loadOlder()
 * pages back from there. The replies themselves live in the store, not here. Requests carry the
 * value of m_generation they started with, and an answer whose value is no longer current is
 * dropped, so a slow reply cannot land in a thread opened later.
 */
#include "ThreadController.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"
#include "stores/IsoTime.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// A page of replies with what the thread's list held while it was on its way
// (live replies, unsent ones): each reply once, by id or client id, by time.
MessageList mergePage(const QList<Message> &page, const MessageList &held)
{
    // The page goes in first and its ids are remembered, so where both sides hold a reply the
    // server's copy wins. A held reply with another id but the same client id also counts as the
    // same one; empty client ids are kept out of the comparison, or unrelated replies would match.
    MessageList out;
    QSet<QString> ids, clientIds;
    out.reserve(page.size() + held.size());
    for (const Message &m : page) {
        out.append(std::make_shared<const Message>(m));
        ids.insert(m.id);
        if (!m.clientId.isEmpty())
            clientIds.insert(m.clientId);
    }
    for (const MessagePtr &h : held) {
        if (ids.contains(h->id) || (!h->clientId.isEmpty() && clientIds.contains(h->clientId)))
            continue;
        out.append(h);
    }
    // Held replies were appended after the page, so the order by time has to be restored: page
    // times 1000 and 3000 with a held 2000 come out as 1000, 2000, 3000. Being stable, the sort
    // leaves page replies ahead of held ones at equal times.
    std::stable_sort(out.begin(), out.end(), [](const MessagePtr &a, const MessagePtr &b) {
        return a->createdAt.ms() < b->createdAt.ms();
    });
    return out;
}

} // namespace

ThreadController::ThreadController(QObject *parent) : QObject(parent) {}

ThreadController::~ThreadController()
{
    ++m_generation;
    // The open mark is cleared only while it still names this thread; if the store has since been
    // told of another one, that mark stays.
    if (m_context && m_context->chat && !m_parentId.isEmpty() && m_context->chat->openThread() == m_parentId)
        m_context->chat->setOpenThread({});
}

void ThreadController::componentComplete()
{
    // Until this is set, the id setters only store their values, so the properties assigned while
    // the component is created do not each start a load.
    m_completed = true;
    bindServices();
}

void ThreadController::bindServices()
{
    AppContext *context = AppContext::current();
    if (context == m_context)
        return;
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (!m_context)
        return;
    m_model.setStore(m_context->chat);
    m_model.setPresence(m_context->presence);
    m_ops.setServices(m_context->catalogue(), m_context->chat, m_context->auth, m_context->outbox());
    // The catalogue may come or change with the session, so the operations get their services
    // again. A thread that is still empty and not loading is opened now, as an earlier open()
    // without a catalogue stopped before asking for replies.
    connect(m_context, &AppContext::sessionChanged, this, [this] {
        m_ops.setServices(m_context->catalogue(), m_context->chat, m_context->auth, m_context->outbox());
        Q_EMIT servicesChanged();
        if (m_context->catalogue() && !m_loading && m_model.count() == 0)
            open();
    });
    if (ChatStore *chat = m_context->chat) {
        // The parent belongs to the channel's messages, not to the replies, so a change anywhere
        // in that channel rereads it; readParent() stays silent when it is the same object.
        connect(chat, &ChatStore::messagesChanged, this, [this](const QString &channelId) {
            if (channelId == m_channelId)
                readParent();
        });
    }
    Q_EMIT servicesChanged();
    open();
}

void ThreadController::setChannelId(const QString &channelId)
{
    if (channelId == m_channelId)
        return;
    // Moving to a thread in another channel calls both setters and so opens twice, the first time
    // with one old id. The second open() raises the generation, which discards the first answer.
    m_channelId = channelId;
    Q_EMIT threadChanged();
    if (m_completed)
        open();
}

void ThreadController::setParentId(const QString &parentId)
{
    if (parentId == m_parentId)
        return;
    m_parentId = parentId;
    Q_EMIT threadChanged();
    if (m_completed)
        open();
}

void ThreadController::open()
{
    // Raised before anything else so that answers still on their way become stale. Such tasks
    // leave the flags alone, which is why hasMore and loadingMore are reset here.
    ++m_generation;
    ChatStore *chat = m_context ? m_context->chat : nullptr;
    setHasMore(false);
    setLoadingMore(false);
    m_model.setThreadParentId(m_parentId);
    readParent();
    if (!chat) {
        setLoading(false);
        return;
    }
    // Also called with an empty parent id, so that closing the thread replaces the mark of the one
    // shown before.
    chat->setOpenThread(m_parentId);
    if (m_parentId.isEmpty() || m_channelId.isEmpty()) {
        setLoading(false);
        return;
    }
    // Holding the list (empty at first) lets live replies in while the
    // first page is on its way; what the person could not send comes back.
    const bool held = chat->hasThreadReplies(m_parentId);
    // Whether the list was held is read before the empty one is put in, because it decides further
    // down if loading is shown.
    if (!held)
        chat->setThreadReplies(m_parentId, {});
    if (m_context->catalogue())
        m_ops.restoreUnsent(m_channelId, m_parentId);
    if (!m_context->catalogue()) {
        setLoading(false);
        return;
    }
    // A thread seen before shows at once and is brought up to date quietly.
    setLoading(!held);
    loadTask(m_generation, m_channelId, m_parentId);
}

void ThreadController::refresh()
{
    // A new generation makes this request supersede a first page still on its way. Loading is not
    // raised, so the replies shown stay in place meanwhile.
    if (m_context && m_context->catalogue() && !m_parentId.isEmpty())
        loadTask(++m_generation, m_channelId, m_parentId);
}

// The ids are taken by value because the coroutine outlives the caller's strings once it suspends.
QCoro::Task<> ThreadController::loadTask(quint64 generation, QString channelId, QString parentId)
{
    // The controller or the store can be destroyed during the wait. Members are used directly only
    // up to the co_await; after it, go through these guarded pointers.
    QPointer<ThreadController> self(this);
    QPointer<ChatStore> chat(m_context->chat);
    bool failed = false;
    MessagePage page;
    try {
        MessagesQuery query;
        query.limit = PageSize;
        query.parentId = parentId;
        auto asking = m_context->catalogue()->channels.messages(channelId, query);
        page = co_await std::move(asking);
    } catch (const std::exception &e) {
        failed = true;
        qWarning().noquote() << "[thread] replies could not be loaded:" << e.what();
    }
    // A stale task returns without touching the loading flag, which by now belongs to the newer
    // load.
    if (!self || self->m_generation != generation || !chat)
        co_return;
    if (!failed) {
        // The store's list is read after the wait, not before, so replies that came in meanwhile
        // are merged instead of overwritten. On failure the list and hasMore keep their values.
        chat->setThreadReplyList(parentId, mergePage(page.messages, chat->threadReplies(parentId)));
        self->setHasMore(page.hasMore);
    }
    self->setLoading(false, failed);
}

void ThreadController::loadOlder()
{
    if (m_loading || m_loadingMore || !m_hasMore || !m_context || !m_context->catalogue() || !m_context->chat)
        return;
    QString before;
    // The cursor is the first reply in the list that is not temporary: for a temporary one
    // followed by r7 and r8 it is r7. With none there is nothing to page back from, and no request
    // is made.
    for (const MessagePtr &r : m_context->chat->threadReplies(m_parentId)) {
        if (!r->isTemporary()) {
            before = r->id;
            break;
        }
    }
    if (before.isEmpty())
        return;
    setLoadingMore(true);
    loadOlderTask(m_generation, m_channelId, m_parentId, before);
}

QCoro::Task<> ThreadController::loadOlderTask(quint64 generation, QString channelId, QString parentId, QString before)
{
    QPointer<ThreadController> self(this);
    QPointer<ChatStore> chat(m_context->chat);
    try {
        MessagesQuery query;
        query.before = before;
        query.limit = PageSize;
        query.parentId = parentId;
        auto asking = m_context->catalogue()->channels.messages(channelId, query);
        const MessagePage page = co_await std::move(asking);
        // Older replies are added only if the same thread load is current. A failure leaves
        // hasMore set, so a later call can try again.
        if (self && self->m_generation == generation && chat) {
            chat->prependThreadReplies(parentId, page.messages);
            self->setHasMore(page.hasMore);
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[thread] older replies could not be loaded:" << e.what();
    }
    // Runs after success and failure alike, or loadOlder() would stay blocked by its own flag.
    if (self && self->m_generation == generation)
        self->setLoadingMore(false);
}

void ThreadController::readParent()
{
    MessagePtr next;
    if (m_context && m_context->chat && !m_parentId.isEmpty())
        next = m_context->chat->message(m_channelId, m_parentId);
    // Compares pointers, not contents: a new message object under the same id counts as a change.
    // Without a store or parent id the pointer is null and parentMessage() gives an empty map.
    if (next == m_parent)
        return;
    m_parent = next;
    Q_EMIT parentChanged();
}

QVariantMap ThreadController::parentMessage() const
{
    if (!m_parent)
        return {};
    const Message &m = *m_parent;
    const qint64 ms = m.createdAt.ms();
    // Local time on a 24-hour clock, such as "09:05"; an invalid timestamp gives an empty string
    // instead of a made-up time.
    const QString time = ms == IsoTime::Invalid ? QString()
                                                : QDateTime::fromMSecsSinceEpoch(ms).toString(u"HH:mm"_s);
    return {{u"messageId"_s, m.id},
            {u"content"_s, m.content},
            {u"senderId"_s, m.senderId},
            {u"senderName"_s, m.senderName},
            {u"isAgent"_s, m.isAgent()},
            {u"isDeleted"_s, m.isDeleted()},
            {u"isSystem"_s, m.isSystem()},
            {u"timeText"_s, time},
            {u"editedAt"_s, m.editedAt},
            {u"pinned"_s, m.pinned},
            {u"attachments"_s, m.attachmentsVariant()},
            {u"reactions"_s, m.reactionsVariant()},
            {u"blocks"_s, m.blocksVariant()},
            {u"metadata"_s, m.metadata.toVariantMap()},
            {u"threadRepliesCount"_s, m.threadRepliesCount}};
}

QString ThreadController::currentUserId() const
{
    if (m_context && m_context->auth && m_context->auth->user())
        return m_context->auth->user()->id;
    return {};
}

QString ThreadController::baseUrl() const
{
    return m_context && m_context->catalogue() ? m_context->catalogue()->baseUrl : QString();
}

QString ThreadController::sendRefusal() const
{
    return TextCatalogue::text(u"common.notStored"_s);
}

bool ThreadController::send(const QString &text, const QStringList &attachmentIds, const QString &channelId)
{
    return sendWithFiles(text, attachmentIds, {}, channelId);
}

bool ThreadController::sendWithFiles(const QString &text, const QStringList &attachmentIds, const QVariantList &files,
                                     const QString &channelId)
{
    if (m_parentId.isEmpty())
        return true;
    // An empty channel id stands for the channel shown now; a caller that names one has it checked
    // against the current channel below.
    const QString target = channelId.isEmpty() ? m_channelId : channelId;
    // A reply whose thread is no longer shown is not sent to the one shown now.
    if (target != m_channelId)
        return false;
    if (!m_ops.send(target, text, attachmentIds, files, m_parentId))
        return false;
    // Emitted only once the operations have accepted the reply, so listeners do not react to a
    // refused one.
    Q_EMIT ownReplySent();
    return true;
}

void ThreadController::retrySend(const QString &messageId)
{
    m_ops.retry(m_channelId, messageId, m_parentId);
}

void ThreadController::discardSend(const QString &messageId)
{
    m_ops.discard(m_channelId, messageId, m_parentId);
}

void ThreadController::setLoading(bool loading, bool failed)
{
    // Both flags share one signal and are compared together. A quiet update that fails while
    // loading is already false still differs in the failed flag, and so is announced.
    if (loading == m_loading && failed == m_loadFailed)
        return;
    m_loading = loading;
    m_loadFailed = failed;
    Q_EMIT loadingChanged();
}

void ThreadController::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    m_hasMore = hasMore;
    Q_EMIT hasMoreChanged();
}

void ThreadController::setLoadingMore(bool loadingMore)
{
    if (loadingMore == m_loadingMore)
        return;
    m_loadingMore = loadingMore;
    Q_EMIT loadingMoreChanged();
}
