#pragma once
// The signed-in application's services against a real instance: main client,
// catalogue, stores, application connection and channel loader, wired as the
// start-up flow wires them; `publish` puts them where views find them.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "SignedInSession.h"
#include "realtime/ApplicationConnection.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QNetworkAccessManager>

#include <memory>

struct SignedInClient {
    ApiClient api;
    ApiCatalogue catalogue{&api};
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    AppContext context;
    std::unique_ptr<ApplicationConnection> app;
    std::unique_ptr<ChannelsLoader> loader;
    // What views find as the signed-in session: the services above, not owned.
    std::unique_ptr<SignedInSession> session;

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
    ~SignedInClient()
    {
        if (AppContext::current() == &context)
            AppContext::setCurrent(nullptr);
    }
    SignedInClient(const SignedInClient &) = delete;
    SignedInClient &operator=(const SignedInClient &) = delete;

    // The realtime link and the channel list.
    void start()
    {
        app->start();
        loader->start(app->connection());
    }
    // Signed in as `userId`, and every service in AppContext::current() until
    // this client is gone.
    void publish(const QString &userId, const QString &displayName = QStringLiteral("Moi"))
    {
        CurrentUser me;
        me.id = userId;
        me.displayName = displayName;
        auth.setUser(std::make_shared<const CurrentUser>(me));
        context.chat = &chat;
        context.presence = &presence;
        context.projects = &projects;
        context.auth = &auth;
        session = std::make_unique<SignedInSession>(SignedInSession::Parts{&catalogue, app.get()});
        context.setSession(session.get());
        AppContext::setCurrent(&context);
    }
};
