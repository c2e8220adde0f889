// Projects and the agents directory: the derived texts and rows, the
// projects tab's load, the new-project form and starting conversations with
// agents, against a real HTTP server on 127.0.0.1.
#include "AgentDirectory.h"
#include "AgentListModel.h"
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "CreateProjectForm.h"
#include "ProjectHistory.h"
#include "ProjectRules.h"
#include "ProjectView.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/ProjectActivityStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Serialises a canned body. QJsonDocument takes an array or an object, so the two are told apart
// here; any other value would come out as an empty object, because toObject() then returns one.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// One project as the server would send it. An empty completedAt leaves the key out instead of
// sending an empty string.
QJsonObject projectJson(const QString &id, const QString &status, int done, int total, const QString &completedAt = {})
{
    QJsonObject o{{"id", id}, {"label", QString("Projet " + id)}, {"status", status},
                  {"progress", QJsonObject{{"done", done}, {"total", total}}}};
    if (!completedAt.isEmpty())
        o.insert("completedAt", completedAt);
    return o;
}

// Built through fromJson, so the rule tests use projects read the same way as those in server
// answers.
Project project(const QString &id, const QString &status, int done = 0, int total = 0)
{
    return Project::fromJson(projectJson(id, status, done, total));
}

// Subtask ids are the parent's id plus the index, so ticket "a" with three statuses holds a0, a1
// and a2. Without statuses the subtasks key is absent.
Ticket ticket(const QString &id, const QString &status, const QStringList &subtaskStatuses = {})
{
    QJsonArray subtasks;
    for (int i = 0; i < subtaskStatuses.size(); ++i)
        subtasks.append(QJsonObject{{"id", QString(id + QString::number(i))}, {"title", "s"}, {"status", subtaskStatuses[i]}});
    QJsonObject o{{"id", id}, {"title", QString("T " + id)}, {"status", status}, {"assigneeType", "agent"}};
    if (!subtasks.isEmpty())
        o.insert("subtasks", subtasks);
    return Ticket::fromJson(o);
}

// Tools are named tool0, tool1 and so on; a count of 0 sends an empty list, not a missing key.
QJsonObject agentJson(const QString &id, int tools)
{
    QJsonArray list;
    for (int i = 0; i < tools; ++i)
        list.append(QJsonObject{{"name", QString("tool%1").arg(i)}});
    return QJsonObject{{"id", id}, {"displayName", QString("Agent " + id)}, {"tools", list}};
}

// A signed-in context on a scripted server.
struct Fixture {
    // Members are destroyed from the bottom up, so the session goes before the catalogue it was
    // given, and the catalogue before its client. Keep that order when adding one.
    TestHttpServer server;
    ChatStore chat;
    ProjectActivityStore projects;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    // Looked up again on each request, so a test can set it after the fixture is built. While it
    // is empty every request gets a 404.
    std::function<CannedResponse(const RecordedRequest &)> handler;

    Fixture()
    {
        // The agents list is kept beyond the life of a directory object. Without this reset a list
        // loaded by an earlier test could appear in the next.
        AgentDirectory::forgetKeptList();
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            return handler ? handler(r) : CannedResponse{404, "{}"};
        });
        // The server listens before its base URL is read, and that same address goes to both the
        // client and the catalogue.
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        // The lambda captures nothing, so the coroutine has no captured state that could vanish
        // while it is suspended.
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        context.chat = &chat;
        context.projects = &projects;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        // ProjectHistory, CreateProjectForm and AgentDirectory are built without arguments and use
        // the current context, so a Fixture has to exist before any of them.
        AppContext::setCurrent(&context);
    }
    // The body runs before the members are destroyed, so the current pointer is cleared while the
    // context still exists.
    ~Fixture() { AppContext::setCurrent(nullptr); }

    // Matches the method exactly but the path by its ending, so callers can leave out the API
    // prefix. The copies come in the order the server recorded them.
    QList<RecordedRequest> calls(const QByteArray &method, const QByteArray &pathEnd) const
    {
        QList<RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.method == method && r.path.endsWith(pathEnd))
                out << r;
        return out;
    }
};

// Reads one field from each row as text. A bool becomes "true" or "false", which the check of the
// enabled flags uses, and a missing key gives an empty string.
QStringList names(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QLatin1String(key)).toString();
    return out;
}

} // namespace

// Rules and models are tested on plain values; the tab, form and directory tests each start a
// Fixture of their own.
class TestProjects : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- projects: rules --------------------------------------------------

    void progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");
        // A total of 0 gives 0 percent with no division, also for 5 of 0 below.
        QTest::newRow("no tickets") << 0 << 0 << "0/0" << 0;
        // 3 of 8 is 37.5, which rounds up to 38; 1 of 8 is 12.5 and gives 13.
        QTest::newRow("3 of 8") << 3 << 8 << "3/8" << 38;
        QTest::newRow("half rounds up") << 1 << 8 << "1/8" << 13;
        QTest::newRow("third rounds down") << 1 << 3 << "1/3" << 33;
        QTest::newRow("two thirds round up") << 2 << 3 << "2/3" << 67;
        QTest::newRow("all done") << 8 << 8 << "8/8" << 100;
        QTest::newRow("done without total") << 5 << 0 << "5/0" << 0;
        // 9 of 8 would be 112.5 percent and is capped at 100, while the text keeps the real
        // numbers.
        QTest::newRow("more done than total") << 9 << 8 << "9/8" << 100;
    }
    void progress()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, text);
        QFETCH(int, percent);
        QCOMPARE(ProjectRules::progressText(done, total), text);
        QCOMPARE(ProjectRules::percent(done, total), percent);
    }

    void ticketRows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        // An open ticket has an empty label, so its row shows the icon alone.
        QTest::newRow("open: grey circle, no label") << "open" << "" << "circle" << "#d1d5db";
        QTest::newRow("done") << "done" << "Terminé" << "circle-check" << "#16a34a";
        QTest::newRow("in progress") << "in_progress" << "En cours" << "loader" << "#6366f1";
        QTest::newRow("awaiting a person") << "awaiting_human" << "En attente" << "clock" << "#f59e0b";
        QTest::newRow("failed") << "failed" << "Échoué" << "circle-x" << "#dc2626";
        QTest::newRow("blocked") << "blocked" << "Bloqué" << "triangle-alert" << "#f59e0b";
        // A status outside the list is shown as it came, with the icon and colour of an open
        // ticket.
        QTest::newRow("unlisted: raw status") << "review" << "review" << "circle" << "#d1d5db";
    }
    void ticketRows()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QCOMPARE(ProjectRules::ticketLabel(status), label);
        // This ticket has no subtasks, so its trailing text is the plain status label. The next
        // test covers the other case.
        QCOMPARE(ProjectRules::ticketTrailing(ticket("t", status)), label);
        QCOMPARE(ProjectRules::ticketIcon(status), icon);
        QCOMPARE(ProjectRules::ticketColour(status), colour);
    }

    // A ticket with subtasks shows their count where the status label would stand.
    void subtasksReplaceTheStatusLabel()
    {
        TicketListModel model;
        // Ticket a has one of three subtasks done, so it reads "1/3" and not "En cours"; the one
        // in progress does not count. Ticket b has none and keeps its label.
        model.setTickets({ticket("a", "in_progress", {"done", "in_progress", "open"}), ticket("b", "blocked")});
        const QModelIndex a = model.index(0), b = model.index(1);
        QCOMPARE(model.data(a, TicketListModel::TrailingRole).toString(), u"1/3"_s);
        QVERIFY(model.data(a, TicketListModel::HasSubtasksRole).toBool());
        const QVariantList subtasks = model.data(a, TicketListModel::SubtasksRole).toList();
        // Subtasks take their labels from the same wording as tickets, so the open one is blank.
        QCOMPARE(names(subtasks, "label"), (QStringList{"Terminé", "En cours", ""}));
        QCOMPARE(model.data(b, TicketListModel::TrailingRole).toString(), u"Bloqué"_s);
        QVERIFY(!model.data(b, TicketListModel::HasSubtasksRole).toBool());
    }

    void projectStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("bar");
        // The two action sets used in the table: decisions on a waiting project, and controls for
        // one that may still run. Finished, failed and archived projects offer neither.
        const QStringList decide{"approve", "modify", "reject"}, run{"pause", "cancel"};
        QTest::newRow("waiting") << "pending_approval" << "En attente" << "#f59e0b" << decide << "#f59e0b";
        QTest::newRow("active") << "active" << "En cours" << "#6366f1" << run << "#6366f1";
        QTest::newRow("in progress") << "in_progress" << "En cours" << "#6366f1" << run << "#6366f1";
        // The badge turns grey while the bar stays indigo. In this table the bar leaves indigo
        // only for waiting and completed projects.
        QTest::newRow("paused still offers pause") << "paused" << "En pause" << "#6b7280" << run << "#6366f1";
        QTest::newRow("completed") << "completed" << "Terminé" << "#16a34a" << QStringList() << "#16a34a";
        QTest::newRow("failed") << "failed" << "Échoué" << "#dc2626" << QStringList() << "#6366f1";
        QTest::newRow("archived") << "archived" << "Archivé" << "#6b7280" << QStringList() << "#6366f1";
        // The last two rows have no label of their own and show the raw status. Both still offer
        // pause and cancel, so an unknown status is treated as running and not as finished.
        QTest::newRow("open: raw, indigo") << "open" << "open" << "#6366f1" << run << "#6366f1";
        QTest::newRow("unknown: raw, grey") << "done" << "done" << "#6b7280" << run << "#6366f1";
    }
    void projectStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, badge);
        QFETCH(QStringList, actions);
        QFETCH(QString, bar);
        QCOMPARE(ProjectRules::statusLabel(status), label);
        QCOMPARE(ProjectRules::badgeColour(status), badge);
        // The kinds are turned into names so that a failed comparison is readable. The order of
        // the actions is checked too.
        QStringList offered;
        for (const ProjectDecision::Kind kind : ProjectRules::actions(status))
            offered << ProjectDecision::name(kind);
        QCOMPARE(offered, actions);
        QCOMPARE(ProjectRules::barColour(status), bar);
        // Icon and pulse follow from the status here instead of having columns: the clock marks
        // waiting alone, and the bar pulses for every row but completed, failed and archived
        // included.
        QCOMPARE(ProjectRules::barIcon(status), status == "pending_approval" ? u"clock"_s : u"zap"_s);
        QCOMPARE(ProjectRules::barPulses(status), status != "completed");
    }

    // The view follows the store; only decisions the server can take leave it.
    void viewFollowsStoreAndPassesDecisions()
    {
        // Declared before the view that holds a pointer to it, so the store is destroyed last.
        ProjectActivityStore store;
        ProjectView view;
        view.setStore(&store);
        view.setChannelId("c1");
        QVERIFY(!view.hasProject());
        QSignalSpy decisions(&view, &ProjectView::decided);

        // Activity in another channel must not show in a view bound to c1.
        store.setActivity("c2", project("p2", "active", 1, 2), {});
        QVERIFY(!view.hasProject());
        store.setActivity("c1", project("p1", "pending_approval", 3, 8), {ticket("t1", "open"), ticket("t2", "done")});
        QVERIFY(view.hasProject());
        QVERIFY(view.pendingApproval());
        QCOMPARE(view.tickets()->count(), 2);
        // The third decision is named "reject" but its button reads "Annuler".
        QCOMPARE(names(view.actions(), "text"), (QStringList{"Approuver", "Modifier", "Annuler"}));
        // Approve is offered and leaves the view with the project id; Pause is not in the waiting
        // set and is dropped, so one signal remains.
        view.act(ProjectDecision::Approve);
        view.act(ProjectDecision::Pause); // not offered while waiting
        QCOMPARE(decisions.size(), 1);
        QCOMPARE(decisions.at(0).at(0).value<ProjectDecision::Kind>(), ProjectDecision::Approve);
        QCOMPARE(decisions.at(0).at(1).toString(), u"p1"_s);

        // Setting the activity again replaces the project and its tickets, and the view moves on
        // to the new status and actions.
        store.setActivity("c1", project("p1", "in_progress", 3, 8), {ticket("t1", "in_progress"), ticket("t2", "done")});
        QCOMPARE(view.progressText(), u"3/8"_s);
        QCOMPARE(view.percent(), 38);
        QCOMPARE(names(view.actions(), "name"), (QStringList{"pause", "cancel"}));
        // Pause and cancel are listed but disabled. act() checks that as well, so the two calls
        // below add no signal to the one already counted.
        QCOMPARE(names(view.actions(), "enabled"), (QStringList{"false", "false"}));
        view.act(ProjectDecision::Pause);
        view.act(ProjectDecision::Cancel);
        QCOMPARE(decisions.size(), 1);

        QVERIFY(!view.expanded());
        // The expanded state belongs to the current project: clearing the activity closes the view
        // again, so the next project does not start out open.
        view.toggleExpanded();
        QVERIFY(view.expanded());
        store.clearActivity("c1");
        QVERIFY(!view.hasProject());
        QVERIFY(!view.expanded());
        QCOMPARE(view.tickets()->count(), 0);
    }

    // ---- projects tab -----------------------------------------------------

    void tabLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("activeAfter"); // project id in the store, or empty
        QTest::addColumn<QStringList>("completed");
        // False in each row, because channel c1 always has a project in the store, p1 or p9. The
        // tab counts as empty only with neither a project nor a history.
        QTest::addColumn<bool>("empty");
        const QByteArray withActive = json(QJsonObject{
            {"activeProject", projectJson("p9", "in_progress", 1, 4)},
            {"activeTickets", QJsonArray{QJsonObject{{"id", "t1"}, {"title", "x"}, {"status", "open"}}}},
            {"completedProjects", QJsonArray{projectJson("old", "completed", 4, 4, "2026-03-02T10:00:00Z"),
                                             projectJson("bad", "failed", 1, 2, "2026-02-01T10:00:00Z")}}});
        // The project in the answer replaces the seeded p1 under the same channel.
        QTest::newRow("active and history") << 200 << withActive << "p9" << QStringList{"old", "bad"} << false;
        // An answer without activeProject does not clear the store, so p1 stays.
        QTest::newRow("no active keeps the store")
            << 200 << json(QJsonObject{{"completedProjects", QJsonArray()}}) << "p1" << QStringList() << false;
        QTest::newRow("failure keeps the store") << 500 << QByteArray("{}") << "p1" << QStringList() << false;
        // Status 200 with a body that does not parse ends like a failed request: loading stops and
        // p1 stays.
        QTest::newRow("malformed answer") << 200 << QByteArray("[1,") << "p1" << QStringList() << false;
    }
    void tabLoad()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, activeAfter);
        QFETCH(QStringList, completed);
        QFETCH(bool, empty);
        Fixture f;
        // Seeded before the load, so the test can tell a kept project from a replaced one.
        f.projects.setActivity("c1", project("p1", "active", 0, 1), {});
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1/projects")
                return {status, answer};
            return {404, "{}"};
        };
        ProjectHistory history;
        history.setChannelId("c1");
        // Loading is already true when setChannelId returns. Without this check the wait below
        // could pass before a request had begun.
        QVERIFY(history.loading());
        QTRY_VERIFY(!history.loading());
        QCOMPARE(f.projects.project("c1")->id, activeAfter);
        QCOMPARE(names(history.completed(), "projectId"), completed);
        QCOMPARE(history.empty(), empty);
        // Only the first row has a history, and it has two entries, which the at(0) and at(1)
        // below rely on.
        if (!completed.isEmpty()) {
            // Tickets are looked up by project id, whereas the project itself is found by its
            // channel.
            QCOMPARE(f.projects.ticketsOf("p9").size(), 1);
            const QVariantMap done = history.completed().at(0).toMap(), failed = history.completed().at(1).toMap();
            QCOMPARE(done.value("icon").toString(), u"circle-check"_s);
            QCOMPARE(failed.value("icon").toString(), u"circle-x"_s);
            // The interface's short date form, whatever the system's.
            QCOMPARE(done.value("line").toString(), u"4/4 · 02/03/2026"_s);
        }
    }

    void emptyTabAndStaleAnswers()
    {
        Fixture f;
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            // The last field delays this answer by 300, so it arrives when the tab already shows
            // c2.
            if (r.path == "/elvent/api/v1/channels/slow/projects") // answered after the switch
                return {200, json(QJsonObject{{"activeProject", projectJson("late", "active", 0, 1)}}), "application/json", 300};
            if (r.path == "/elvent/api/v1/channels/c2/projects")
                return {200, json(QJsonObject{{"completedProjects", QJsonArray()}})};
            return {404, "{}"};
        };
        ProjectHistory history;
        history.setChannelId("slow");
        // Switching channels makes the first request stale. Loading then ends with the answer for
        // c2, not with the slow one.
        history.setChannelId("c2");
        QTRY_VERIFY(!history.loading());
        QVERIFY(history.empty()); // "Aucun projet"
        // 500 ms outlasts the delay of 300, so the late answer has had time to come in before the
        // checks that it changed nothing.
        QTest::qWait(500);
        QVERIFY(!f.projects.project("slow")); // the superseded answer was dropped
        QVERIFY(history.empty());
    }

    // ---- new project ------------------------------------------------------

    void createEnabling_data()
    {
        QTest::addColumn<int>("agents");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("enabled");
        // A single agent is chosen without the user's help, so the two texts are all that is
        // needed. With two agents none is chosen and the form stays disabled, as the fourth row
        // shows.
        QTest::newRow("one agent, filled") << 1 << "Bail" << "Rédiger" << true;
        QTest::newRow("one agent, spaces for a name") << 1 << "   " << "Rédiger" << false;
        // Spaces and line breaks alone count as no description.
        QTest::newRow("one agent, no description") << 1 << "Bail" << " \n " << false;
        QTest::newRow("two agents, none chosen") << 2 << "Bail" << "Rédiger" << false;
        QTest::newRow("no agents") << 0 << "Bail" << "Rédiger" << false;
    }
    void createEnabling()
    {
        QFETCH(int, agents);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(bool, enabled);
        Fixture f;
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            QJsonArray list;
            for (int i = 0; i < agents; ++i)
                list.append(agentJson(QString("a%1").arg(i), 0));
            // Creation itself gets a 404 here. The test only needs to know whether a request was
            // sent, and the failure also ends the busy state.
            return r.path.endsWith("/actors/agents") ? CannedResponse{200, json(list)} : CannedResponse{404, "{}"};
        };
        CreateProjectForm form;
        QVERIFY(!form.canSubmit());
        form.open();
        // open() sets the loading flag before it returns, so the wait below really covers the
        // request.
        QVERIFY(form.agentsLoading());
        QTRY_VERIFY(!form.agentsLoading());
        QCOMPARE(form.agents().size(), agents);
        // The ids run from a0, so the sole agent is a0. With none or several the id stays empty.
        QCOMPARE(form.agentId(), agents == 1 ? u"a0"_s : QString());
        form.setName(name);
        form.setDescription(description);
        QCOMPARE(form.canSubmit(), enabled);
        // submit() is called for disabled forms too and must then do nothing: busy stays false and
        // no POST is recorded.
        form.submit();
        QCOMPARE(form.busy(), enabled);
        QTRY_VERIFY(!form.busy());
        QCOMPARE(f.calls("POST", "/project_channels").size(), enabled ? 1 : 0);
    }

    void createSendsTrimmedFieldsAndReportsFailures()
    {
        Fixture f;
        // The handler captures this by reference, so assigning 201 later changes the server's
        // answer for the second try.
        int status = 422;
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.path.endsWith("/actors/agents"))
                return {200, json(QJsonArray{agentJson("a1", 0)})};
            if (r.path.endsWith("/project_channels"))
                return status == 201 ? CannedResponse{201, json(QJsonObject{{"id", "new"}, {"name", "Bail"}, {"channelType", "project"}})}
                                     : CannedResponse{status, R"({"error":"name is too long"})"};
            return {404, "{}"};
        };
        CreateProjectForm form;
        QSignalSpy created(&form, &CreateProjectForm::created);
        form.open();
        // The agent is filled in once the list arrives. Submitting before that would find no agent
        // chosen.
        QTRY_COMPARE(form.agentId(), u"a1"_s);
        form.setName("  Bail  ");
        form.setDescription(" Rédiger un bail ");
        form.submit();
        QTRY_VERIFY(!form.errorText().isEmpty());
        // The message carries the status code and the server's body unchanged.
        QCOMPARE(form.errorText(), uR"(API Error 422: {"error":"name is too long"})"_s);
        QVERIFY(form.canSubmit()); // the fields stay for another try
        QCOMPARE(created.size(), 0);

        status = 201;
        form.submit();
        // A new try clears the old error at once, before the server has answered.
        QVERIFY(form.errorText().isEmpty());
        QTRY_COMPARE(created.size(), 1);
        QCOMPARE(created.at(0).at(0).toString(), u"new"_s);
        // The new channel is put in the chat store, so whoever receives its id from the signal can
        // look it up there.
        QVERIFY(f.chat.channel("new"));
        // last() is needed because the refused first try was recorded as well.
        const QJsonObject body = QJsonDocument::fromJson(f.calls("POST", "/project_channels").last().body).object();
        // The outer spaces are gone from both texts, and the comparison of the whole object rules
        // out extra fields.
        QCOMPARE(body, (QJsonObject{{"name", "Bail"}, {"description", "Rédiger un bail"}, {"agent_id", "a1"}}));
    }

    // ---- agents directory -------------------------------------------------

    void toolCounts_data()
    {
        QTest::addColumn<int>("tools");
        QTest::addColumn<QString>("text");
        // Without tools the text is empty. From one upwards the same plural form is used.
        QTest::newRow("none: no line") << 0 << "";
        QTest::newRow("one keeps the plural") << 1 << "1 outils";
        QTest::newRow("several") << 12 << "12 outils";
    }
    void toolCounts()
    {
        QFETCH(int, tools);
        QFETCH(QString, text);
        QCOMPARE(AgentListModel::toolsText(tools), text);
    }

    // While one conversation is being started, further starts are ignored, for the same agent or
    // another one.
    void doubleStartOpensOneConversation()
    {
        Fixture f;
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.path.endsWith("/actors/agents"))
                return {200, json(QJsonArray{agentJson("a1", 1), agentJson("a2", 0)})};
            // The last field delays the answer by 200, which keeps the start pending long enough
            // for the checks on the starting row.
            if (r.method == "POST" && r.path.endsWith("/directs"))
                return {201, json(QJsonObject{{"id", "d1"}, {"name", "Agent a1"}, {"channelType", "direct"}}),
                        "application/json", 200};
            return {404, "{}"};
        };
        AgentDirectory directory;
        directory.open();
        QTRY_VERIFY(!directory.loading());
        QCOMPARE(directory.agents()->count(), 2);
        QSignalSpy started(&directory, &AgentDirectory::conversationStarted);
        directory.start("a1");
        directory.start("a1");
        directory.start("a2");
        // The first call wins: a1 keeps the mark and the row of a2 shows none.
        QCOMPARE(directory.startingId(), u"a1"_s);
        QVERIFY(directory.agents()->data(directory.agents()->index(0), AgentListModel::StartingRole).toBool());
        QVERIFY(!directory.agents()->data(directory.agents()->index(1), AgentListModel::StartingRole).toBool());
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toString(), u"d1"_s);
        const auto posts = f.calls("POST", "/directs");
        // Three calls to start() lead to one POST, and its body names a1 alone.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(posts.at(0).body).object(),
                 (QJsonObject{{"participant_ids", QJsonArray{"a1"}}}));
        QVERIFY(f.chat.channel("d1"));
        // The mark is cleared on success, so another conversation can be started.
        QVERIFY(directory.startingId().isEmpty());
    }

    void failuresKeepThePreviousList()
    {
        Fixture f;
        // Captured by reference, so one assignment makes later loads fail while the first one
        // succeeds.
        bool fail = false;
        f.handler = [&](const RecordedRequest &r) -> CannedResponse {
            if (r.path.endsWith("/actors/agents"))
                return fail ? CannedResponse{500, "{}"} : CannedResponse{200, json(QJsonArray{agentJson("a1", 2)})};
            if (r.path.endsWith("/directs"))
                return {500, "{}"};
            return {404, "{}"};
        };
        {
            // This directory loads the list and is destroyed at the end of the block, so what the
            // second one shows cannot come from a living object.
            AgentDirectory first;
            first.open();
            QTRY_VERIFY(!first.loading());
        }
        fail = true;
        AgentDirectory second; // the dialog opened again
        // The request gets a 500, yet the list still has a1 with its two tools, taken from the
        // list kept after the first load.
        second.open();
        QTRY_VERIFY(!second.loading());
        QCOMPARE(second.agents()->count(), 1);
        QCOMPARE(second.agents()->data(second.agents()->index(0), AgentListModel::ToolsTextRole).toString(),
                 u"2 outils"_s);
        // A failed start shows nothing and frees the button.
        QSignalSpy started(&second, &AgentDirectory::conversationStarted);
        // The failed request clears the starting id and no conversation is announced.
        second.start("a1");
        QTRY_VERIFY(second.startingId().isEmpty());
        QCOMPARE(started.size(), 0);
    }
};

// QTEST_MAIN creates the application object before the slots run. Its event processing lets the
// network answers arrive during the QTRY_ waits.
QTEST_MAIN(TestProjects)
#include "tst_projects.moc"
