/*
 * Turns mission operations into GET and POST calls: each coroutine builds its path from
 * missionPath() plus a suffix and awaits one request on the ApiClient. Calls that return something
 * parse the reply with the record's fromJson(); the others finish once the POST does. Nothing is
 * caught here, so an exception thrown by the client reaches whoever awaits the task.
 */
#include "MissionsApi.h"

#include "ApiClient.h"
#include "api/ApiPath.h"

using namespace Qt::Literals::StringLiterals;
using ApiPath::prefix;

namespace {

// Bodies are built outside co_await expressions: GCC 12 miscompiles braced
// temporaries there.
QJsonObject oneField(const QString &key, const QString &value)
{
    QJsonObject o;
    o.insert(key, value);
    return o;
}
QString missionPath(const QString &mission) { return prefix + "/missions/"_L1 + ApiPath::id(mission); }
} // namespace

QCoro::Task<MissionStream> MissionsApi::stream(QString mission)
{
    const QString path = missionPath(mission) + "/stream"_L1;
    co_return MissionStream::fromJson(co_await m_client->get(path));
}

QCoro::Task<> MissionsApi::sendInput(QString mission, QString text)
{
    const QString path = missionPath(mission) + "/inputs"_L1;
    co_await m_client->post(path, oneField(u"text"_s, text));
}

QCoro::Task<> MissionsApi::respondInteraction(QString mission, QString interactionId, QJsonObject answer)
{
    const QString path = missionPath(mission) + "/interactions/"_L1 + ApiPath::id(interactionId) + "/respond"_L1;
    co_await m_client->post(path, answer);
}

QCoro::Task<> MissionsApi::cancel(QString mission)
{
    const QString path = missionPath(mission) + "/cancel"_L1;
    co_await m_client->post(path);
}

QCoro::Task<WakeResult> MissionsApi::wake(QString mission, std::optional<QString> text)
{
    const QString path = missionPath(mission) + "/wake"_L1;
    // An Undefined value stands for no body, while a text that is set but empty still sends an
    // object with a text field.
    const QJsonValue body = text ? QJsonValue(QJsonObject{{u"text"_s, *text}}) : QJsonValue(QJsonValue::Undefined);
    co_return WakeResult::fromJson(co_await m_client->post(path, body));
}

QCoro::Task<MissionDeliverables> MissionsApi::deliverables(QString mission)
{
    const QString path = missionPath(mission) + "/deliverables"_L1;
    co_return MissionDeliverables::fromJson(co_await m_client->get(path));
}
