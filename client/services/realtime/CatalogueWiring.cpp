/*
 * Adapts catalogue requests to the callback types that the realtime layer and the loaders expect.
 * Each callback keeps bare pointers and starts a new request whenever it is called.
 */
#include "CatalogueWiring.h"

#include "ApiCatalogue.h"

ChannelStream::FetchEvents CatalogueWiring::fetchEvents(ApiCatalogue *api)
{
    return [api](QString channelId, qint64 sinceSeq) { return api->channels.events(std::move(channelId), sinceSeq); };
}

MissingChannelLoader::Show CatalogueWiring::showChannel(ApiCatalogue *api)
{
    return [api](QString channelId) { return api->channels.show(std::move(channelId)); };
}

std::function<QCoro::Task<QString>()> CatalogueWiring::fetchCableUrl(QNetworkAccessManager *network, QString baseUrl)
{
    // Captures live in the closure, not in the coroutine frame. They are read before the first
    // suspension, and only the local config is used after it; keep it so.
    return [network, baseUrl]() -> QCoro::Task<QString> {
        const ServerOAuthConfig config = co_await ApiCatalogue::oauthConfig(network, baseUrl);
        co_return config.cableUrl;
    };
}

ChannelsLoader::Options CatalogueWiring::channelsLoader(ApiCatalogue *api, ChatStore *chat, PresenceStore *presence)
{
    ChannelsLoader::Options o;
    o.channels = [api] { return api->channels.list(); };
    o.directs = [api] { return api->directs.list(); };
    o.unreadCounts = [api] { return api->channels.unreadCounts(); };
    o.chat = chat;
    o.presence = presence;
    return o;
}
