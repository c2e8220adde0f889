#pragma once

#include "ApplicationConnection.h"
#include "ChannelStream.h"
#include "stores/ChannelsLoader.h"

class ApiCatalogue;
class QNetworkAccessManager;

// The server calls the realtime layer and the loaders need, taken from the
// catalogue. The catalogue must outlive what these are handed to.
namespace CatalogueWiring {
ChannelStream::FetchEvents fetchEvents(ApiCatalogue *api);
MissingChannelLoader::Show showChannel(ApiCatalogue *api);
// The instance's `cableUrl` (empty when none), read without a token.
std::function<QCoro::Task<QString>()> fetchCableUrl(QNetworkAccessManager *network, QString baseUrl);
ChannelsLoader::Options channelsLoader(ApiCatalogue *api, ChatStore *chat, PresenceStore *presence);
} // namespace CatalogueWiring
