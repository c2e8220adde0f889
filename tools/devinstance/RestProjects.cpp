// Projects in channels: the active one with its tickets, the history, and the
// approval decisions; project channels with their agent.
#include "App.h"
#include "DemoAgent.h"

namespace dev {

// Shows a channel's projects, takes the decision on a proposed one and creates project channels.
// The three decisions share pendingProject, which demands membership, a project belonging to the
// channel in the path, and the status pending_approval. Each decision then moves the project out
// of that status, so a second one gets 422. State announces the change before the agent, if there
// is one, is told.
static Project &pendingProject(App &app, Request &req)
{
    Channel &c = app.state.visibleChannel(req.arg(0), req.userId);
    if (!c.members.contains(req.userId))
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this channel"));
    const QString projectId = reqString(req.json, "project_id");
    auto it = app.state.projects.find(projectId);
    if (it == app.state.projects.end() || it->channelId != c.id)
        fail(404, QStringLiteral("not_found"), QStringLiteral("Project not found"));
    if (it->status != QLatin1String("pending_approval"))
        fail(422, QStringLiteral("invalid_state"), QStringLiteral("The project is not waiting for approval"));
    return it.value();
}

void registerProjectRoutes(App &app)
{
    State &st = app.state;
    HttpServer &h = app.http;

    h.route("GET", api("/channels/:id/active_project"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        Project *p = st.activeProjectOf(c.id);
        // Having no active project is a normal answer, with a null project and an empty ticket
        // list, not a 404.
        if (!p)
            return Response::json(QJsonObject{{"project", QJsonValue::Null}, {"tickets", QJsonArray()}});
        return Response::json(QJsonObject{{"project", st.projectJson(*p)}, {"tickets", st.ticketsJson(*p)}});
    });

    h.route("GET", api("/channels/:id/projects"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        QJsonObject o;
        // Without an active project both keys are left out here, unlike in active_project, which
        // sends null.
        if (Project *p = st.activeProjectOf(c.id)) {
            o.insert("activeProject", st.projectJson(*p));
            o.insert("activeTickets", st.ticketsJson(*p));
        }
        QJsonArray done;
        // Walks projectOrder from the back, so the last entries come first. The test is on
        // completedAt and not on the status, so rejected projects are listed as well.
        for (auto it = st.projectOrder.crbegin(); it != st.projectOrder.crend(); ++it) {
            const Project &p = st.projects[*it];
            if (p.channelId == c.id && !p.completedAt.isEmpty())
                done.append(st.projectJson(p));
        }
        o.insert("completedProjects", done);
        return Response::json(o);
    });

    h.route("POST", api("/channels/:id/approve_project"), [&app](Request &req) {
        Project &p = pendingProject(app, req);
        // The status is set before the announcement, so what is announced is already the new
        // state.
        p.status = QStringLiteral("active");
        app.state.announceProject(p);
        if (app.agent)
            app.agent->projectDecided(p.id, QStringLiteral("approve"));
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/modify_project"), [&app](Request &req) {
        Project &p = pendingProject(app, req);
        // Asking for changes parks the project as paused, so it has to return to pending_approval
        // before it can be decided again.
        p.status = QStringLiteral("paused");
        app.state.announceProject(p);
        if (app.agent)
            app.agent->projectDecided(p.id, QStringLiteral("modify"));
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/reject_project"), [&app](Request &req) {
        Project &p = pendingProject(app, req);
        p.status = QStringLiteral("archived");
        // This date, not the archived status, is what makes the project appear under
        // completedProjects.
        p.completedAt = nowIso();
        app.state.announceProject(p);
        if (app.agent)
            app.agent->projectDecided(p.id, QStringLiteral("reject"));
        return Response::ok();
    });

    h.route("POST", api("/project_channels"), [&app](Request &req) {
        State &s = app.state;
        const QString name = reqString(req.json, "name").trimmed();
        const QString agentId = reqString(req.json, "agent_id");
        const QString description = optString(req.json, "description");
        optString(req.json, "project_type_id");
        // Measured after trimming, so spaces around the name don't count towards the 80.
        if (name.size() > 80)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("name is too long"));
        auto a = s.actors.find(agentId);
        // The id must belong to an actor marked as an agent; a person's id is refused just like an
        // unknown one.
        if (a == s.actors.end() || !a->agent)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("agent_id must name an agent"));
        Channel &c = s.createChannel(name, QStringLiteral("project"), description, req.userId, {agentId});
        // The id is copied and the channel looked up again for the answer, so c is not used after
        // the agent call, and the JSON shows the channel as that call left it.
        const QString id = c.id;
        if (app.agent)
            app.agent->projectChannelCreated(id, agentId, description);
        return Response::json(s.channelJson(s.channel(id), req.userId), 201);
    });
}

} // namespace dev
