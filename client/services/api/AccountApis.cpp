/*
 * Turns account, direct conversation, agent and activity calls into requests on ApiClient. A
 * method builds its path from the shared prefix, awaits the client and, where it returns
 * something, decodes the JSON through a record or envelope reader. The client pointer is borrowed
 * and not deleted here.
 */
#include "AccountApis.h"

#include "ApiClient.h"
#include "api/ApiPath.h"
#include "records/Envelopes.h"
#include "records/JsonRead.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using ApiPath::prefix;
using ApiPath::Query;

QCoro::Task<QList<Channel>> DirectsApi::list()
{
    co_return Envelope::channels(co_await m_client->get(prefix + "/directs"_L1));
}

// Taken by value because a coroutine copies such parameters into its frame; a reference could
// dangle once the caller has moved on.
QCoro::Task<Channel> DirectsApi::create(QStringList participantIds)
{
    const QJsonObject body{{u"participant_ids"_s, QJsonArray::fromStringList(participantIds)}};
    co_return Channel::fromJson(co_await m_client->post(prefix + "/directs"_L1, body));
}

QCoro::Task<CurrentUser> MeApi::profile() { co_return CurrentUser::fromJson(co_await m_client->get(prefix + "/me"_L1)); }

QCoro::Task<QList<ActorSearchHit>> MeApi::searchActors(QString q, bool includeAgents)
{
    Query query;
    query.add("q"_L1, ApiPath::component(q));
    // The flag is sent only to switch agents off: "ana" gives "?q=ana" or
    // "?q=ana&include_agents=false".
    if (!includeAgents)
        query.add("include_agents"_L1, u"false"_s);
    const QString path = prefix + "/actors/search"_L1 + query.toString();
    co_return JsonRead::list<ActorSearchHit>(co_await m_client->get(path));
}

QCoro::Task<Settings> MeApi::settings() { co_return Settings::fromJson(co_await m_client->get(prefix + "/settings"_L1)); }

QCoro::Task<> MeApi::updateSettings(QJsonObject changes)
{
    co_await m_client->patch(prefix + "/settings"_L1, settingsToSnakeCase(changes));
}

QCoro::Task<QList<Agent>> AgentsApi::list()
{
    co_return JsonRead::list<Agent>(co_await m_client->get(prefix + "/actors/agents"_L1));
}

QCoro::Task<QList<ActivityItem>> ActivityApi::list(int limit)
{
    const QString path = prefix + "/activity"_L1 + Query().add("limit"_L1, QString::number(limit)).toString();
    co_return Envelope::activity(co_await m_client->get(path));
}
