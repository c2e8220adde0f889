#pragma once
// Everything a route needs, owned by main().
#include "CableServer.h"
#include "HttpServer.h"
#include "OAuth.h"
#include "Options.h"
#include "State.h"

namespace dev {

class DemoAgent;

struct App {
    Options options;
    State state;
    OAuth oauth{7200};
    HttpServer http;
    CableServer *cable = nullptr;
    DemoAgent *agent = nullptr;
    // Whom the authorisation page signs in (the demo user when empty).
    QString signInUserId;
};

constexpr auto kApi = "/elvent/api/v1";
// api("/x") gives "/elvent/api/v1/x", so rest brings its own leading slash.
inline QString api(const char *rest) { return QLatin1String(kApi) + QLatin1String(rest); }

void registerOAuthRoutes(App &app);
void registerChannelRoutes(App &app);
void registerMessageRoutes(App &app);
void registerDirectoryRoutes(App &app);
void registerUploadRoutes(App &app);
void registerProjectRoutes(App &app);
void registerMissionRoutes(App &app);
void registerTestControl(App &app);

} // namespace dev
