/*
 * Fetches a channel the store lacks, with at most one fetch per id in flight: request() records
 * the id, and load() drops it once the fetch has returned or thrown.
 */
#include "MissingChannelLoader.h"

#include "Guarded.h"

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
    // Recorded before load(), which runs at once up to its first suspension and may already remove
    // the id.
    m_loading.insert(channelId);
    load(channelId);
}

QCoro::Task<> MissingChannelLoader::load(QString channelId)
{
    try {
        const auto show = m_show; // a copy: its captures outlive this object
        auto showing = show(channelId);
        const ChannelPage page = co_await guarded(this, std::move(showing));
        if (m_chat && !page.channel.id.isEmpty()) {
            // The channel may have arrived another way during the wait; the held record then
            // stays.
            if (!m_chat->channel(page.channel.id))
                m_chat->addChannel(page.channel);
            if (m_presence)
                m_presence->registerAgentsFromChannels({page.channel});
        }
    } catch (...) {
        // Failures are ignored: the next unread event asks again.
    }
    m_loading.remove(channelId);
}
