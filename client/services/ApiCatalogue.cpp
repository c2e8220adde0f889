/*
 * Binds the API families to one ApiClient, and separately fetches the OAuth configuration straight
 * through a network manager, so that call needs no client. Its answer passes three checks in
 * order: an HTTP status exists, it is a success, and the body is a JSON object.
 */
#include "ApiCatalogue.h"

#include "ApiClient.h"
#include "records/JsonRead.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::Literals::StringLiterals;

// apiClient is dereferenced here, so it must not be null.
ApiCatalogue::ApiCatalogue(ApiClient *apiClient)
    : client(apiClient), baseUrl(apiClient->baseUrl()), channels(apiClient), missions(apiClient),
      directs(apiClient), me(apiClient), agents(apiClient), activity(apiClient)
{
}

ServerOAuthConfig ServerOAuthConfig::fromJson(const QJsonValue &value)
{
    const QJsonObject o = JsonRead::object(value);
    return ServerOAuthConfig{JsonRead::text(o, "clientId"_L1), JsonRead::text(o, "cableUrl"_L1)};
}

QCoro::Task<ServerOAuthConfig> ApiCatalogue::oauthConfig(QNetworkAccessManager *network, QString baseUrl,
                                                          int timeoutMs)
{
    QNetworkRequest request{QUrl(baseUrl + ApiPath::prefix + "/oauth_config"_L1)};
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(timeoutMs);
    // The deleter runs on the throwing paths too, and deleteLater() leaves the deletion to the
    // event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                   [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tests for a status rather than reply->error(), which Qt also sets for HTTP errors: a 404
    // goes on to become ApiError, a refused connection ends here.
    if (!status.isValid())
        throw NetworkError(reply->error(), reply->errorString());
    const QByteArray body = reply->readAll();
    if (status.toInt() < 200 || status.toInt() > 299)
        throw ApiError(status.toInt(), QString::fromUtf8(body));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw JsonSyntaxError(u"Invalid JSON from GET %1"_s.arg(request.url().toString(QUrl::RemoveQuery)));
    co_return ServerOAuthConfig::fromJson(doc.object());
}
