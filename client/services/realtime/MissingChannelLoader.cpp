/*
 * Fetches a channel record through the injected function and adds it to the chat store, keeping
 * one request per id in flight.
 */
#include "MissingChannelLoader.h"

#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

MissingChannelLoader::MissingChannelLoader(Show show, ChatStore *chat, PresenceStore *presence, QObject *parent)
    : QObject(parent), m_show(std::move(show)), m_chat(chat), m_presence(presence)
{
}

void MissingChannelLoader::request(const QString &channelId)
{
    if (channelId.isEmpty() || m_loading.contains(channelId))
        return;
    // Marked before the load starts: a load that finished at once would otherwise clear the id
    // first and leave it blocked.
    m_loading.insert(channelId);
    load(channelId);
}

QCoro::Task<> MissingChannelLoader::load(QString channelId)
{
    // The loader may be destroyed during the wait, so members are reached only through this guard
    // afterwards.
    QPointer<MissingChannelLoader> self(this);
    try {
        const ChannelPage page = co_await m_show(channelId);
        if (self && self->m_chat && !page.channel.id.isEmpty()) {
            // A copy that arrived during the wait is kept.
            if (!self->m_chat->channel(page.channel.id))
                self->m_chat->addChannel(page.channel);
            if (self->m_presence)
                self->m_presence->registerAgentsFromChannels({page.channel});
        }
    } catch (...) {
        // Failures are ignored: the next unread event asks again.
    }
    if (self)
        self->m_loading.remove(channelId);
}
