#pragma once

#include "api/AccountApis.h"
#include "api/ApiPath.h"
#include "api/ChannelsApi.h"
#include "api/MissionsApi.h"

#include <QCoroTask>
#include <QString>

class ApiClient;
class QNetworkAccessManager;

// What the instance's oauth_config names.
struct ServerOAuthConfig {
    QString clientId;
    QString cableUrl; // empty: none

    static ServerOAuthConfig fromJson(const QJsonValue &value);
};

// The typed server calls, grouped by family, built on one ApiClient. Offered
// to every view together with the client and the instance's base URL.
// Calls are neither retried nor cached here; failures reach the caller.
class ApiCatalogue {
public:
    explicit ApiCatalogue(ApiClient *apiClient);

    ApiClient *client;
    QString baseUrl;
    ChannelsApi channels;
    MissionsApi missions;
    DirectsApi directs;
    MeApi me;
    AgentsApi agents;
    ActivityApi activity;

    // GET /elvent/api/v1/oauth_config as a plain request: no token, no time
    // limit. A non-success status throws ApiError; a body that is not a JSON
    // object throws JsonSyntaxError; no answer throws NetworkError.
    // `timeoutMs`: abort when nothing arrives for that long; 0 waits for the network to give up.
    static QCoro::Task<ServerOAuthConfig> oauthConfig(QNetworkAccessManager *network, QString baseUrl,
                                                      int timeoutMs = 0);
};
