#pragma once

#include "records/Activity.h"
#include "records/Channel.h"
#include "records/Participants.h"
#include "records/Settings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>

class ApiClient;

// Direct conversations.
class DirectsApi {
public:
    explicit DirectsApi(ApiClient *client) : m_client(client) {}
    QCoro::Task<QList<Channel>> list();
    // One participant, or several for a group conversation.
    QCoro::Task<Channel> create(QStringList participantIds);

private:
    ApiClient *m_client;
};

// Profile, actor search and the user's settings.
class MeApi {
public:
    explicit MeApi(ApiClient *client) : m_client(client) {}
    QCoro::Task<CurrentUser> profile();
    QCoro::Task<QList<ActorSearchHit>> searchActors(QString q, bool includeAgents = true);
    QCoro::Task<Settings> settings();
    // `changes` in camelCase (e.g. {"dndEnabled": true}); keys go out in snake_case.
    QCoro::Task<> updateSettings(QJsonObject changes);

private:
    ApiClient *m_client;
};

class AgentsApi {
public:
    explicit AgentsApi(ApiClient *client) : m_client(client) {}
    QCoro::Task<QList<Agent>> list();

private:
    ApiClient *m_client;
};

class ActivityApi {
public:
    explicit ActivityApi(ApiClient *client) : m_client(client) {}
    QCoro::Task<QList<ActivityItem>> list(int limit = 30);

private:
    ApiClient *m_client;
};
