// Missions: the event stream with its signed live-stream name, user input,
// interaction answers, cancel, wake and deliverables.
#include "App.h"
#include "DemoAgent.h"

namespace dev {

// Lets a user follow and steer a mission: read its events, send input, answer a question, cancel
// it, wake it and fetch its results. Each handler gets its mission from missionFor, which applies
// the channel's visibility, then changes it through State and tells the agent if there is one. The
// statuses listed here count as ended: cancel refuses them, and wake requires one of them.
static const QStringList kFinal{QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("cancelled")};

// A mission has no access list of its own; seeing its channel is enough. An unknown mission and
// one in a hidden channel give the same 404, so the two can't be told apart.
static Mission &missionFor(App &app, const Request &req)
{
    auto it = app.state.missions.find(req.arg(0));
    if (it == app.state.missions.end())
        fail(404, QStringLiteral("not_found"), QStringLiteral("Mission not found"));
    auto c = app.state.channels.find(it->channelId);
    if (c == app.state.channels.end() || !app.state.canSee(c.value(), req.userId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Mission not found"));
    return it.value();
}

void registerMissionRoutes(App &app)
{
    HttpServer &h = app.http;

    h.route("GET", api("/missions/:id/stream"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        QString ws = app.state.baseUrl;
        ws.replace(0, 4, QStringLiteral("ws"));
        const QJsonObject o{{"events", m.events}, {"status", m.status},
                            {"ws_url", QString(ws + QLatin1String(CableServer::kLivePath))},
                            {"signed_stream_name", app.cable->signStreamName(m.id)}};
        // The answer is already built at this point, so events the agent adds on being told of a
        // watcher are not in it.
        if (app.agent)
            app.agent->missionWatched(m.id);
        return Response::json(o);
    });

    h.route("POST", api("/missions/:id/inputs"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        const QString text = reqString(req.json, "text");
        // Recorded before the agent hears of it, so the user's text stands ahead of whatever the
        // agent adds in response.
        app.state.addMissionEvent(m, QJsonObject{{"type", "message"}, {"role", "user"}, {"text", text}, {"by", req.userId}});
        if (app.agent)
            app.agent->missionInput(m.id, text);
        return Response::ok();
    });

    h.route("POST", api("/missions/:id/interactions/:iid/respond"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        if (m.pendingInteractionId.isEmpty() || m.pendingInteractionId != req.arg(1))
            fail(404, QStringLiteral("not_found"), QStringLiteral("No pending interaction with this id"));
        const QStringList selected = optStringList(req.json, "selected");
        const QString text = optString(req.json, "text");
        if (selected.isEmpty() && text.trimmed().isEmpty())
            fail(422, QStringLiteral("missing_parameter"), QStringLiteral("Give selected or text"));
        // Cleared only after the answer has passed its checks, so an empty answer leaves the
        // question open. Once cleared, a second answer with the same id gets 404.
        m.pendingInteractionId.clear();
        app.state.addMissionEvent(m, QJsonObject{{"type", "interaction_resolved"}, {"id", req.arg(1)},
                                                 {"selected", QJsonArray::fromStringList(selected)}, {"text", text}});
        // With an agent, the next status is left to it; without one, nobody else would resume the
        // mission, so it is set to running here.
        if (app.agent)
            app.agent->missionAnswered(m.id, selected, text);
        else
            app.state.setMissionStatus(m, QStringLiteral("running"));
        return Response::ok();
    });

    h.route("POST", api("/missions/:id/cancel"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        if (kFinal.contains(m.status))
            fail(422, QStringLiteral("invalid_state"), QStringLiteral("The mission has already ended"));
        // Drops the open question, so a late answer to a cancelled mission gets 404.
        m.pendingInteractionId.clear();
        if (app.agent)
            app.agent->missionStopped(m.id);
        app.state.setMissionStatus(m, QStringLiteral("cancelled"));
        return Response::ok();
    });

    h.route("POST", api("/missions/:id/wake"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        optString(req.json, "text");
        // A mission that can't be woken is not an error: the caller gets woken false and the
        // unchanged status.
        if (!kFinal.contains(m.status) || !app.agent || !app.agent->enabled())
            return Response::json(QJsonObject{{"woken", false}, {"status", m.status}});
        app.state.setMissionStatus(m, QStringLiteral("queued"));
        if (app.agent)
            app.agent->missionWoken(m.id, optString(req.json, "text"));
        // The status is read after the agent call, so it shows any change made during that call
        // and need not be queued.
        return Response::json(QJsonObject{{"woken", true}, {"status", m.status}});
    });

    h.route("GET", api("/missions/:id/deliverables"), [&app](Request &req) {
        Mission &m = missionFor(app, req);
        // site_url is always present, and is null while the mission has no site.
        return Response::json(QJsonObject{{"files", m.files},
                                          {"site_url", m.siteUrl.isEmpty() ? QJsonValue() : QJsonValue(m.siteUrl)}});
    });
}

} // namespace dev
