// Sign-in endpoints: the public configuration, the authorisation page (which
// approves at once for the demo user, or whom the test control names) and the token endpoint.
#include "App.h"

namespace dev {

void registerOAuthRoutes(App &app)
{
    app.http.route(QStringLiteral("GET"), api("/oauth_config"), [](Request &) {
        return Response::json(QJsonObject{{"clientId", QLatin1String(OAuth::kClientId)}, {"cableUrl", "/cable"}});
    }, HttpServer::Auth::None);

    app.http.route(QStringLiteral("GET"), QStringLiteral("/oauth/authorize"), [&app](Request &req) {
        const OAuth::AuthorizeResult r = app.oauth.authorize(
            req.url, app.signInUserId.isEmpty() ? app.state.demoUserId : app.signInUserId);
        if (!r.error.isEmpty())
            return Response::error(400, QStringLiteral("invalid_request"), r.error);
        Response resp;
        resp.status = 302;
        resp.contentType = "text/html; charset=utf-8";
        resp.header("Location", r.redirect.toString(QUrl::FullyEncoded).toUtf8());
        resp.body = "<!doctype html><p>Redirection…</p>";
        return resp;
    }, HttpServer::Auth::None);

    app.http.route(QStringLiteral("POST"), QStringLiteral("/oauth/token"), [&app](Request &req) {
        const OAuth::TokenResult r = app.oauth.token(req.json);
        return Response::json(r.body, r.status);
    }, HttpServer::Auth::None);
}

} // namespace dev
