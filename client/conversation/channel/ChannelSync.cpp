#include "ChannelSync.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "ChannelRules.h"
#include "stores/PresenceStore.h"

#include <QDebug>
#include <algorithm>

ChannelSync::ChannelSync(QObject *parent) : QObject(parent) {}

void ChannelSync::setServices(ApiCatalogue *catalogue, ChatStore *chat, PresenceStore *presence)
{
    m_catalogue = catalogue;
    m_chat = chat;
    m_presence = presence;
}

void ChannelSync::reset(const QString &channelId)
{
    ++m_generation;
    ++m_listGeneration;
    m_channelId = channelId;
    m_lastReadId.clear();
    m_eventsSeq = 0;
    setLoading(true);
    setLoadingMore(false);
}

void ChannelSync::open(const QString &channelId)
{
    reset(channelId);
    if (channelId.isEmpty() || !m_catalogue || !m_chat) {
        // Nothing can load: the store's messages are what there is.
        setLoading(false);
        return;
    }
    // What the store holds of this channel already (the local copy, an earlier
    // visit) shows at once, at its end; the first page then merges into it row
    // by row instead of a loading state between the two. With unread messages
    // the page waits for the first page, which places the unread marker.
    const MessageList held = m_chat->messages(channelId);
    if (m_chat->unreadCount(channelId) == 0
        && std::any_of(held.cbegin(), held.cend(), [](const MessagePtr &m) { return m->isDelivered(); }))
        setLoading(false);
    openTask(startRequest());
}

ChannelSync::Request ChannelSync::startRequest() const
{
    Request r;
    r.generation = m_generation;
    r.channelId = m_channelId;
    if (m_chat)
        for (const MessagePtr &m : m_chat->messages(m_channelId))
            r.atRequest.insert(m->id, m);
    return r;
}

void ChannelSync::applyLatest(const Request &r, const QList<Message> &messages, bool wholeHistory)
{
    if (!m_chat)
        return;
    m_chat->setMessageList(r.channelId, ChannelRules::mergeLatestPage(messages, wholeHistory,
                                                                      m_chat->messages(r.channelId), r.atRequest));
    if (current(r))
        ++m_listGeneration;
}

QCoro::Task<> ChannelSync::openTask(Request r)
{
    try {
        auto showing = m_catalogue->channels.show(r.channelId);
        const ChannelPage page = co_await guarded(this, std::move(showing));
        if (!current(r) || !m_chat)
            co_return;
        applyLatest(r, page.messages, !page.hasMore);
        setHasMore(page.hasMore);
        m_lastReadId = page.lastReadMessageId;
        m_eventsSeq = page.eventsSeq.value_or(0);
        if (!page.channel.id.isEmpty() && !m_chat->channel(page.channel.id))
            m_chat->addChannel(page.channel);
        if (m_presence)
            m_presence->registerAgentsFromMessages(page.messages);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[ChannelPage] Failed to load channel:" << e.what();
    }
    if (!current(r))
        co_return;
    Q_EMIT opened();
    setLoading(false);
}

void ChannelSync::refresh(bool paged)
{
    if (m_channelId.isEmpty() || !m_catalogue || !m_chat)
        return;
    refreshTask(startRequest(), paged);
}

QCoro::Task<> ChannelSync::refreshTask(Request r, bool paged)
{
    try {
        MessagesQuery query;
        if (paged)
            query.limit = PageSize;
        auto asking = m_catalogue->channels.messages(r.channelId, query);
        const MessagePage page = co_await guarded(this, std::move(asking));
        // An answer for a channel no longer open still holds that channel's
        // latest page; what its list received meanwhile is kept all the same.
        applyLatest(r, page.messages, !paged || !page.hasMore);
        if (current(r) && paged)
            setHasMore(page.hasMore);
    } catch (const std::exception &) {
    }
}

void ChannelSync::loadOlder()
{
    if (m_loadingMore || !m_hasMore || !m_catalogue || !m_chat)
        return;
    const MessageList held = m_chat->messages(m_channelId);
    if (held.isEmpty())
        return;
    setLoadingMore(true);
    loadOlderTask(startRequest(), m_listGeneration, held.first()->id);
}

QCoro::Task<> ChannelSync::loadOlderTask(Request r, quint64 listGeneration, QString before)
{
    try {
        MessagesQuery query;
        query.before = before;
        query.limit = PageSize;
        auto asking = m_catalogue->channels.messages(r.channelId, query);
        const MessagePage page = co_await guarded(this, std::move(asking));
        // Only onto the list it was asked for: the page continues the list's
        // first message, and no newer page has replaced the list since.
        if (current(r) && m_chat && m_listGeneration == listGeneration) {
            const MessageList held = m_chat->messages(r.channelId);
            if (!held.isEmpty() && held.first()->id == before) {
                m_chat->prependMessages(r.channelId, page.messages);
                setHasMore(page.hasMore);
            }
        }
    } catch (const std::exception &) {
    }
    if (current(r))
        setLoadingMore(false);
}

void ChannelSync::setLoading(bool value)
{
    if (value == m_loading)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void ChannelSync::setHasMore(bool value)
{
    if (value == m_hasMore)
        return;
    m_hasMore = value;
    Q_EMIT hasMoreChanged();
}

void ChannelSync::setLoadingMore(bool value)
{
    if (value == m_loadingMore)
        return;
    m_loadingMore = value;
    Q_EMIT loadingMoreChanged();
}
