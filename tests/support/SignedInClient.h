#pragma once
// The realtime half of the signed-in application against a real instance:
// main client, catalogue, stores, application connection and channel loader,
// wired as the start-up flow wires them.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QNetworkAccessManager>

#include <memory>

struct SignedInClient {
    ApiClient api;
    ApiCatalogue catalogue{&api};
    ChatStore chat;
    PresenceStore presence;
    std::unique_ptr<ApplicationConnection> app;
    std::unique_ptr<ChannelsLoader> loader;

    SignedInClient(const QString &base, const QString &token, QNetworkAccessManager *net, int heartbeatMs = 400)
        : api(ApiClientOptions{base, [token]() -> QCoro::Task<QString> { co_return token; }, {}, {}, {}, 30000, 120000})
    {
        catalogue.baseUrl = base;
        ApplicationConnection::Options o;
        o.baseUrl = base;
        o.accessToken = [token] { return token; };
        o.fetchCableUrl = CatalogueWiring::fetchCableUrl(net, base);
        o.showChannel = CatalogueWiring::showChannel(&catalogue);
        o.chat = &chat;
        o.presence = &presence;
        o.heartbeatMs = heartbeatMs;
        app = std::make_unique<ApplicationConnection>(o);
        loader = std::make_unique<ChannelsLoader>(CatalogueWiring::channelsLoader(&catalogue, &chat, &presence));
    }
    void start()
    {
        app->start();
        loader->start(app->connection());
    }
};
