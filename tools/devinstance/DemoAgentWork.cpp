// The demo agent's longer work: carrying projects through their tickets and
// running missions step by step on their live streams.
#include "DemoAgent.h"

#include "App.h"

#include <QTimer>

namespace dev {

// ---- projects --------------------------------------------------------------

void DemoAgent::proposeProject(const QString &channelId, const QString &agentId, const QString &label)
{
    State &st = m_app.state;
    // This runs from a delayed step, so the channel may be gone by now. A channel that already has
    // an active project gets no second one, and in both cases nothing is posted.
    if (!st.channels.contains(channelId) || st.activeProjectOf(channelId))
        return;
    Project p;
    p.id = newId();
    p.channelId = channelId;
    p.label = label;
    p.agentId = agentId;
    p.status = QStringLiteral("pending_approval");
    const QStringList titles{QStringLiteral("Inventaire des pages"), QStringLiteral("Analyse des contrastes"),
                             QStringLiteral("Vérification au clavier"), QStringLiteral("Rapport et recommandations")};
    for (const QString &t : titles) {
        Ticket k;
        k.id = newId();
        k.title = t;
        p.tickets.push_back(k);
    }
    // The indexes depend on the order of the titles above: 2 is the keyboard check, given to a
    // human, and 1 is the contrast analysis, which gets two subtasks. Reordering the titles moves
    // these roles, and a list of fewer than three would put index 2 out of range.
    p.tickets[2].assigneeType = QStringLiteral("human");
    p.tickets[1].subtasks = QJsonArray{QJsonObject{{"id", newId()}, {"title", "Pages publiques"}, {"status", "open"}},
                                       QJsonObject{{"id", newId()}, {"title", "Espace client"}, {"status", "open"}}};
    // The state stores a copy of p, so later changes must go through st.projects. That is why the
    // announcement below passes the stored entry and not the local one.
    st.projects.insert(p.id, p);
    st.projectOrder << p.id;
    post(channelId, agentId, QStringLiteral("Je propose le projet **%1** en %2 tickets. Il attend votre approbation.")
                                 .arg(label).arg(p.tickets.size()));
    st.announceProject(st.projects[p.id]);
}

void DemoAgent::projectChannelCreated(const QString &channelId, const QString &agentId, const QString &description)
{
    if (!m_enabled)
        return;
    // The three steps share one key per channel. Their delays all count from this call, not from
    // each other: typing at 0.8 s, greeting at 2 s and proposal at 4.5 s, before the pace factor.
    const QString key = QStringLiteral("project-channel:") + channelId;
    later(key, 800, [this, channelId, agentId]() { typing(channelId, agentId, QStringLiteral("building_agent")); });
    later(key, 2000, [this, channelId, agentId, description]() {
        post(channelId, agentId, QStringLiteral("Bonjour ! J'ai lu votre besoin :\n\n> %1\n\nJe prépare un plan de travail.")
                                     .arg(description.isEmpty() ? QStringLiteral("(pas de description)") : description));
    });
    later(key, 4500, [this, channelId, agentId]() {
        // The name is read when the step fires, so a channel renamed during the wait gives the
        // project its new name as label.
        proposeProject(channelId, agentId, m_app.state.channel(channelId).name);
    });
}

void DemoAgent::projectDecided(const QString &projectId, const QString &decision)
{
    State &st = m_app.state;
    if (!m_enabled || !st.projects.contains(projectId))
        return;
    // The ids are copied out because the steps below run after this reference may have stopped
    // being valid. Each lambda holds its own copies.
    const Project &p = st.projects[projectId];
    const QString channelId = p.channelId;
    const QString agentId = p.agentId;
    const QString key = QStringLiteral("project:") + projectId;
    // Approval does not change the project's status here. advanceProject does nothing unless the
    // status is already "active" or "in_progress", so it must be set by the time the second step
    // fires.
    if (decision == QLatin1String("approve")) {
        later(key, 1000, [this, channelId, agentId]() { post(channelId, agentId, QStringLiteral("Merci ! Je démarre le projet.")); });
        later(key, 2500, [this, projectId]() { advanceProject(projectId); });
    } else if (decision == QLatin1String("modify")) {
        later(key, 1000, [this, channelId, agentId]() {
            post(channelId, agentId, QStringLiteral("Entendu. Je retravaille la proposition et je vous la soumets à nouveau."));
        });
        // A resubmission reuses the same project and its tickets, and only the status and label
        // change. The suffix is added once: "Audit" becomes "Audit (v2)" and stays so after
        // further rounds.
        later(key, 5000, [this, projectId]() {
            State &s = m_app.state;
            if (!s.projects.contains(projectId))
                return;
            Project &q = s.projects[projectId];
            q.status = QStringLiteral("pending_approval");
            if (!q.label.endsWith(QLatin1String(" (v2)")))
                q.label += QStringLiteral(" (v2)");
            s.announceProject(q);
        });
    } else {
        // Every decision text other than "approve" and "modify" lands here. It only posts a
        // message and leaves the project's status and tickets as they are.
        later(key, 1000, [this, channelId, agentId]() {
            post(channelId, agentId, QStringLiteral("Compris, j'abandonne cette proposition."));
        });
    }
}

// Moves the project on by one ticket per call and schedules itself again until none is left. With
// four unstarted tickets, the first call starts ticket 0, the second closes 0 and starts 1, and
// the fifth closes ticket 3 and completes the project, 16 s after the first at pace 1.
void DemoAgent::advanceProject(const QString &projectId)
{
    State &st = m_app.state;
    if (!st.projects.contains(projectId))
        return;
    Project &p = st.projects[projectId];
    // The status is checked again at each step. Once it is something else, the chain ends, because
    // nothing further is scheduled.
    if (p.status != QLatin1String("active") && p.status != QLatin1String("in_progress"))
        return;
    for (Ticket &t : p.tickets) {
        if (t.status == QLatin1String("done"))
            continue;
        // The ticket started by the previous call is closed here, together with its subtasks, and
        // the loop goes on to look for the next one to start.
        if (t.status == QLatin1String("in_progress")) {
            t.status = QStringLiteral("done");
            for (QJsonValueRef s : t.subtasks) {
                // toObject() gives a copy, so the changed object has to be assigned back through
                // the reference to reach the ticket's array.
                QJsonObject o = s.toObject();
                o.insert("status", "done");
                s = o;
            }
            continue; // start the next one in the same step
        }
        // A status other than "done" or "in_progress" counts as not started. Returning right after
        // starting this ticket keeps the tickets behind it waiting for the next call.
        t.status = QStringLiteral("in_progress");
        st.announceProject(p);
        later(QStringLiteral("project:") + projectId, 4000, [this, projectId]() { advanceProject(projectId); });
        return;
    }
    // Reached when the loop found nothing to start, which also holds for a project without
    // tickets. No step is scheduled after this.
    p.status = QStringLiteral("completed");
    p.completedAt = nowIso();
    st.announceProject(p);
    post(p.channelId, p.agentId, QStringLiteral("Le projet **%1** est terminé. Tous les tickets sont clos.").arg(p.label));
}

// ---- missions --------------------------------------------------------------

void DemoAgent::missionWatched(const QString &missionId)
{
    State &st = m_app.state;
    if (!m_enabled || !st.missions.contains(missionId))
        return;
    Mission &m = st.missions[missionId];
    // The status stays "queued" for the first second of the script, so it cannot alone tell
    // whether a run has begun. The runStarted flag keeps a second watcher in that second from
    // launching the same script twice.
    if (m.status == QLatin1String("queued") && !m.runStarted)
        runMission(missionId);
}

// Schedules the first half of a mission in one go, with every delay counted from this call. The
// script ends on a question at 11 s, and missionAnswered starts the second half. The mission must
// exist, which missionWatched checks.
void DemoAgent::runMission(const QString &missionId)
{
    State &st = m_app.state;
    Mission &m = st.missions[missionId];
    m.runStarted = true;
    const QString key = QStringLiteral("mission:") + missionId;
    // The helpers keep the id and not the reference m, because the steps run long after this
    // method has returned. If the mission is gone by then, the event is dropped.
    auto step = [this, missionId](QJsonObject ev) {
        State &s = m_app.state;
        if (!s.missions.contains(missionId))
            return;
        s.addMissionEvent(s.missions[missionId], ev);
    };
    auto status = [this, missionId](const QString &value) {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.setMissionStatus(s.missions[missionId], value);
    };
    auto todos = [](int doneCount) {
        const QStringList items{QStringLiteral("Collecter les sources"), QStringLiteral("Comparer les offres"),
                                QStringLiteral("Rédiger la synthèse")};
        const QStringList active{QStringLiteral("Collecte des sources"), QStringLiteral("Comparaison des offres"),
                                 QStringLiteral("Rédaction de la synthèse")};
        QJsonArray out;
        for (int i = 0; i < items.size(); ++i)
            out.append(QJsonObject{{"content", items[i]}, {"activeForm", active[i]},
                                   {"status", i < doneCount ? "completed" : (i == doneCount ? "in_progress" : "pending")}});
        return out;
    };
    later(key, 1000, [status]() { status(QStringLiteral("claimed")); });
    later(key, 1800, [status]() { status(QStringLiteral("provisioned")); });
    later(key, 2600, [status]() { status(QStringLiteral("running")); });
    later(key, 3200, [step, todos]() { step(QJsonObject{{"type", "todos"}, {"todos", todos(0)}}); });
    later(key, 4200, [step]() { step(QJsonObject{{"type", "thinking"}, {"text", "Je commence par lister les concurrents directs."}}); });
    // The tool input is a string that contains JSON text, not a nested object, hence the escaped
    // quotes.
    later(key, 5400, [step]() {
        step(QJsonObject{{"type", "tool"}, {"title", "Recherche web"}, {"name", "web_search"},
                         {"input", "{\"query\":\"logiciels de gestion d'ateliers tarifs 2026\"}"}});
    });
    later(key, 6800, [step]() { step(QJsonObject{{"type", "tool_result"}, {"summary", "14 résultats, 6 retenus"}}); });
    later(key, 7600, [step]() {
        step(QJsonObject{{"type", "message"}, {"role", "assistant"},
                         {"text", "J'ai identifié **6 concurrents** sérieux. Je compare maintenant leurs offres."}});
    });
    later(key, 8400, [step, todos]() { step(QJsonObject{{"type", "todos"}, {"todos", todos(1)}}); });
    later(key, 9400, [step]() {
        step(QJsonObject{{"type", "subagent"}, {"subagent_type", "analyste"}, {"description", "Comparer les grilles tarifaires"},
                         {"prompt", "Compare les prix publics des 6 offres retenues."}});
    });
    later(key, 11000, [this, missionId, status]() {
        State &s = m_app.state;
        if (!s.missions.contains(missionId))
            return;
        Mission &mm = s.missions[missionId];
        // The id is stored on the mission first, so that the event sent next carries the same one.
        mm.pendingInteractionId = newId();
        s.addMissionEvent(mm, QJsonObject{
            {"type", "interaction"},
            {"interaction", QJsonObject{
                {"id", mm.pendingInteractionId}, {"kind", "choice"}, {"multi", false},
                {"prompt", "Sous quelle forme voulez-vous la synthèse ?"},
                {"options", QJsonArray{QJsonObject{{"value", "tableau"}, {"label", "Tableau comparatif"}, {"description", "Une ligne par concurrent"}},
                                       QJsonObject{{"value", "note"}, {"label", "Note de deux pages"}, {"description", "Texte rédigé"}},
                                       QJsonObject{{"value", "site"}, {"label", "Mini-site"}, {"description", "Pages web publiées"}}}}}}});
        // The question is added before the status changes, so it is already there when the mission
        // starts to wait. No step is left in the script after this.
        status(QStringLiteral("needs_input"));
    });
}

void DemoAgent::missionAnswered(const QString &missionId, const QStringList &selected, const QString &text)
{
    State &st = m_app.state;
    if (!st.missions.contains(missionId))
        return;
    // The mission leaves its waiting state at once, even with the agent disabled. Only the
    // scripted follow-up depends on the agent being enabled.
    st.setMissionStatus(st.missions[missionId], QStringLiteral("running"));
    // A selected option wins over free text, and only the first selection counts: "site" with the
    // text "court" gives "site", while no selection gives "court".
    if (m_enabled)
        finishMission(missionId, selected.isEmpty() ? text : selected.first());
}

void DemoAgent::finishMission(const QString &missionId, const QString &format)
{
    // Uses the same key as runMission, so missionStopped and missionWoken cancel either half of
    // the script.
    const QString key = QStringLiteral("mission:") + missionId;
    auto step = [this, missionId](QJsonObject ev) {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.addMissionEvent(s.missions[missionId], ev);
    };
    later(key, 1000, [step, format]() {
        step(QJsonObject{{"type", "message"}, {"role", "assistant"},
                         {"text", QStringLiteral("Parfait, je prépare la synthèse (%1).").arg(format)}});
    });
    later(key, 2200, [step]() {
        step(QJsonObject{{"type", "tool"}, {"title", "Rédaction du document"}, {"name", "write_file"},
                         {"input", "{\"path\":\"synthese-concurrence.md\"}"}});
    });
    later(key, 3600, [step]() { step(QJsonObject{{"type", "tool_result"}, {"summary", "Fichier écrit (4 ko)"}}); });
    later(key, 4200, [this, missionId, step, format]() {
        State &s = m_app.state;
        if (!s.missions.contains(missionId))
            return;
        Mission &m = s.missions[missionId];
        QJsonArray todos;
        for (const QString &t : {QStringLiteral("Collecter les sources"), QStringLiteral("Comparer les offres"),
                                 QStringLiteral("Rédiger la synthèse")})
            todos.append(QJsonObject{{"content", t}, {"activeForm", t}, {"status", "completed"}});
        step(QJsonObject{{"type", "todos"}, {"todos", todos}});
        Document d;
        d.id = newId();
        d.name = QStringLiteral("synthese-concurrence.md");
        d.path = QStringLiteral("Missions/Veille concurrentielle");
        d.contentType = QStringLiteral("text/markdown");
        d.content = QStringLiteral("# Synthèse de la veille concurrentielle\n\nSix offres comparées.");
        // The size is in UTF-8 bytes, not characters: the two accented letters in this text take
        // two bytes each.
        d.size = d.content.toUtf8().size();
        // A document goes into both the lookup by id and the order list, as projects do above.
        s.documents.insert(d.id, d);
        s.documentOrder << d.id;
        m.files.append(s.documentJson(d));
        // Matches the value of the "site" option offered in runMission, so the two spellings must
        // stay the same. Other formats, free text included, leave siteUrl untouched, but the
        // document is delivered in each case.
        if (format == QLatin1String("site"))
            m.siteUrl = s.baseUrl + QStringLiteral("/documents/files/") + d.id;
        step(QJsonObject{{"type", "result"}, {"role", "assistant"},
                         {"text", "## Synthèse prête\n\n- 6 concurrents analysés\n- 2 menaces directes\n- 3 pistes de différenciation\n\n"
                                  "Le document est dans les livrables."}});
        // Set last in this step, so the files, the site address and the result event are in place
        // when the status changes. "done" follows a second later in its own step.
        s.setMissionStatus(m, QStringLiteral("harvested"));
    });
    later(key, 5200, [this, missionId]() {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.setMissionStatus(s.missions[missionId], QStringLiteral("done"));
    });
}

void DemoAgent::missionInput(const QString &missionId, const QString &text)
{
    if (!m_enabled)
        return;
    // The acknowledgement has its own key, apart from the script's "mission:" key. It adds one
    // message and changes neither the status nor the steps still to come.
    later(QStringLiteral("mission-input:") + missionId, 1500, [this, missionId, text]() {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.addMissionEvent(s.missions[missionId],
                              QJsonObject{{"type", "message"}, {"role", "assistant"},
                                          {"text", QStringLiteral("Bien reçu, j'en tiens compte : « %1 »").arg(text)}});
    });
}

void DemoAgent::missionStopped(const QString &missionId)
{
    // Drops the steps not yet run, from whichever half of the script is pending. The status is not
    // changed here, and events already added remain.
    cancel(QStringLiteral("mission:") + missionId);
}

void DemoAgent::missionWoken(const QString &missionId, const QString &text)
{
    // Must come before the new steps are scheduled: they use the same key, so a later cancel would
    // drop them too. Without it, leftover steps of the earlier script would mix with these.
    cancel(QStringLiteral("mission:") + missionId);
    const QString key = QStringLiteral("mission:") + missionId;
    auto step = [this, missionId](QJsonObject ev) {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.addMissionEvent(s.missions[missionId], ev);
    };
    later(key, 1200, [this, missionId]() {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.setMissionStatus(s.missions[missionId], QStringLiteral("running"));
    });
    later(key, 2200, [step]() { step(QJsonObject{{"type", "thinking"}, {"text", "Je relis ce qui a déjà été fait."}}); });
    // The text only selects the wording. With or without an instruction, the mission goes from
    // running to done after this one message, and the earlier script is not resumed.
    later(key, 3400, [step, text]() {
        step(QJsonObject{{"type", "message"}, {"role", "assistant"},
                         {"text", text.isEmpty() ? QStringLiteral("Je suis de retour. Rien de nouveau à faire pour l'instant : "
                                                                  "écrivez-moi si vous voulez que je continue.")
                                                 : QStringLiteral("Je reprends avec votre consigne : « %1 »").arg(text)}});
    });
    later(key, 4400, [this, missionId]() {
        State &s = m_app.state;
        if (s.missions.contains(missionId))
            s.setMissionStatus(s.missions[missionId], QStringLiteral("done"));
    });
}

} // namespace dev
