/*
 * Plays the agents and colleagues of a demo workspace with canned French replies on timers. Each
 * posted message arrives in onMessage, which offers to invite mentioned outsiders, passes mission
 * messages on as mission input, or picks the agents that should answer. reply and
 * handleInteraction choose their text at once and deliver it through later, which groups the timed
 * steps under a key so that cancel can drop them together. Delayed steps capture ids rather than
 * references and look channels up again when they run, since the state may have changed by then.
 * startAmbient adds background activity independent of incoming messages.
 */
#include "DemoAgent.h"

#include "App.h"

#include <QTimer>

namespace dev {

DemoAgent::DemoAgent(App &app, QObject *parent) : QObject(parent), m_app(app)
{
    // The callback captures this, so the agent has to outlive any posting of messages through this
    // state.
    m_app.state.onMessagePosted = [this](const Channel &c, const Message &m) { onMessage(c, m); };
}

// Runs fn after ms scaled by m_pace; at a pace of 0.5, 400 becomes 200 ms. Steps with the same key
// share one holder object as timer context and do not replace each other.
void DemoAgent::later(const QString &key, int ms, std::function<void()> fn)
{
    QPointer<QObject> &holder = m_scripts[key];
    if (!holder)
        holder = new QObject(this);
    QTimer::singleShot(int(ms * m_pace), holder.data(), [fn = std::move(fn)]() {
        // State calls may throw HttpError. An exception must not escape into the Qt event loop, so
        // a failed step is logged and the later ones still run.
        try {
            fn();
        } catch (const HttpError &e) {
            qInfo("[devinstance] agent step skipped: %s", qPrintable(e.message));
        }
    });
}

// Deleting the holder discards the timers bound to it, so no pending step of this key fires. An
// unknown key does nothing.
void DemoAgent::cancel(const QString &key)
{
    if (QPointer<QObject> holder = m_scripts.take(key))
        delete holder.data();
}

// Sends the event on the channel stream when there is a broadcaster, and through membersEvent in
// either case. An empty status leaves the field out, which is how startAmbient shows a person
// typing.
void DemoAgent::typing(const QString &channelId, const QString &agentId, const QString &status)
{
    State &st = m_app.state;
    if (!st.channels.contains(channelId) || !st.actors.contains(agentId))
        return;
    QJsonObject ev{{"type", "typing"}, {"channelId", channelId}, {"userId", agentId},
                   {"userName", st.actors[agentId].displayName}};
    if (!status.isEmpty())
        ev.insert("status", status);
    if (st.broadcaster)
        st.broadcaster->toChannelStream(channelId, ev, {});
    st.membersEvent(st.channels[channelId], ev);
}

// Usually runs from a timer, so the channel is checked again: one removed or archived during the
// delay gets no message.
void DemoAgent::post(const QString &channelId, const QString &agentId, const QString &content, const QString &type,
                     const QJsonArray &blocks, const QJsonObject &metadata)
{
    State &st = m_app.state;
    if (!st.channels.contains(channelId) || st.channels[channelId].archived)
        return;
    st.postMessage(channelId, agentId, content, {}, {}, {}, type, blocks, metadata);
}

// Builds the inline form "@[name](id)" that the replies use to address a user.
static QString mention(const Actor &a) { return QStringLiteral("@[%1](%2)").arg(a.displayName, a.id); }

void DemoAgent::onMessage(const Channel &c, const Message &m)
{
    State &st = m_app.state;
    // Skipping agents keeps a reply from triggering another reply. Skipping system messages
    // matters too, because inviteMissing posts its notices under the user's own id.
    if (!st.actors.contains(m.senderId) || st.actors[m.senderId].agent || m.messageType == QLatin1String("system"))
        return;
    inviteMissing(c, m);
    // In a mission channel, what people write is input for the mission.
    const QString missionId = c.metadata.value("mission").toObject().value("mission_id").toString();
    // Only top-level messages feed the mission; replies in a thread go on to the agent selection
    // below. This happens even while m_enabled is false.
    if (c.channelType == QLatin1String("mission") && st.missions.contains(missionId) && m.parentId.isEmpty()) {
        st.addMissionEvent(st.missions[missionId], QJsonObject{{"type", "message"}, {"role", "user"},
                                                               {"text", m.content}, {"by", m.senderId}});
        missionInput(missionId, m.content);
        return;
    }
    if (!m_enabled)
        return;
    QStringList agents;
    // In a direct channel every agent member answers, without needing a mention.
    if (c.channelType == QLatin1String("direct")) {
        for (auto it = c.members.begin(); it != c.members.end(); ++it) {
            if (st.actors.contains(it.key()) && st.actors[it.key()].agent)
                agents << it.key();
        }
    }
    for (const QString &id : m.mentionedActorIds) {
        // A mentioned agent must already be a member; inviteMissing deals with the others. The
        // contains check stops an agent from answering twice.
        if (st.actors[id].agent && c.members.contains(id) && !agents.contains(id))
            agents << id;
    }
    // In a project channel its agent follows the conversation.
    if (agents.isEmpty() && c.channelType == QLatin1String("project")) {
        // Only the first agent in member order answers, and only if no member agent was mentioned.
        for (auto it = c.members.begin(); it != c.members.end(); ++it) {
            if (st.actors.contains(it.key()) && st.actors[it.key()].agent) {
                agents << it.key();
                break;
            }
        }
    }
    for (const QString &agentId : agents)
        reply(c.id, agentId, m.senderId, m.content);
}

// Posts one notice for each mentioned actor who is not a member, with a block whose button comes
// back through handleInteraction. Direct channels get none.
void DemoAgent::inviteMissing(const Channel &c, const Message &m)
{
    if (c.channelType == QLatin1String("direct"))
        return;
    State &st = m_app.state;
    for (const QString &id : m.mentionedActorIds) {
        if (c.members.contains(id))
            continue;
        const Actor &a = st.actors[id];
        const QString channelId = c.id;
        const QString userId = m.senderId;
        const QJsonArray blocks{QJsonObject{{"type", "mention_invite"}, {"blockId", newId()},
                                            {"actorName", a.displayName}, {"actorId", a.id}}};
        // Posted by the system right after the message that mentioned them.
        QTimer::singleShot(0, this, [this, channelId, userId, blocks, name = a.displayName]() {
            try {
                m_app.state.postMessage(channelId, userId,
                                        QStringLiteral("Vous avez mentionné %1, qui n'est pas dans ce canal.").arg(name),
                                        {}, {}, {}, QStringLiteral("system"), blocks,
                                        QJsonObject{{"visible_to", userId}});
            } catch (const HttpError &) {
            }
        });
    }
}

// Finds a project channel shared by the agent and the user, preferring one without an active
// project. If the first match is busy and the second free, the second is returned with busy false;
// if all are busy, the first is returned with busy true. No match gives an empty id and busy
// false. The busy pointer must not be null.
QString DemoAgent::projectChannelOf(const QString &agentId, const QString &userId, bool *busy) const
{
    State &st = m_app.state;
    QString found;
    *busy = false;
    for (const QString &id : st.channelOrder) {
        const Channel &c = st.channels[id];
        if (c.channelType != QLatin1String("project") || c.archived || !c.members.contains(agentId)
            || !c.members.contains(userId))
            continue;
        if (!st.activeProjectOf(id))
            return id;
        if (found.isEmpty())
            found = id;
    }
    *busy = !found.isEmpty();
    return found;
}

// Picks an answer by keyword, then schedules it: thinking at 400 ms, generating at 1500, the text
// at 2800 and blocks at 3400, all before pace scaling. Only the sending is delayed; the text
// reflects the state at the time of the call.
void DemoAgent::reply(const QString &channelId, const QString &agentId, const QString &userId, const QString &text)
{
    State &st = m_app.state;
    // One key per channel and agent, so cancelling it stops this agent's whole script in this
    // channel and no other.
    const QString key = QStringLiteral("reply:") + channelId + agentId;
    const int n = ++m_replies;
    const QString lower = text.toLower();
    const Actor &user = st.actors[userId];

    later(key, 400, [this, channelId, agentId]() { typing(channelId, agentId, QStringLiteral("thinking")); });
    later(key, 1500, [this, channelId, agentId]() { typing(channelId, agentId, QStringLiteral("generating_response")); });

    QString answer;
    QJsonArray blocks;
    // The first matching keyword wins, so "formulaire de projet" is handled as a project request.
    // Matching is on lower-cased text and also finds the word inside longer ones.
    if (lower.contains(QLatin1String("projet"))) {
        bool busy = false;
        const QString projectChannel = projectChannelOf(agentId, userId, &busy);
        if (busy) {
            answer = QStringLiteral("Un projet est déjà en cours dans #[%1](%2) : terminons-le d'abord, ou créez un nouveau "
                                    "canal projet depuis le menu **Nouveau projet**.")
                         .arg(st.channels[projectChannel].name, projectChannel);
        } else if (!projectChannel.isEmpty()) {
            answer = QStringLiteral("Bonne idée ! Je prépare une proposition de projet dans #[%1](%2).\n\n"
                                    "Vous pourrez l'**approuver**, demander des **modifications** ou la **refuser**.")
                         .arg(st.channels[projectChannel].name, projectChannel);
            // Comes 700 ms after the answer announcing it, in the project channel, which may
            // differ from the one where the user wrote.
            later(key, 3500, [this, projectChannel, agentId]() {
                proposeProject(projectChannel, agentId, QStringLiteral("Audit d'accessibilité du site"));
            });
        } else {
            answer = QStringLiteral("Je n'ai pas encore de canal projet avec vous. Créez-en un depuis le menu **Nouveau projet**, "
                                    "et je vous y proposerai un plan.");
        }
    } else if (lower.contains(QLatin1String("formulaire"))) {
        answer = QStringLiteral("Voici un petit formulaire pour préciser votre demande.");
        // The field keys return as the keys of values in handleInteraction, which prints them as
        // line labels.
        blocks = QJsonArray{
            QJsonObject{{"type", "header"}, {"text", "Précisez votre besoin"}},
            QJsonObject{{"type", "form"}, {"blockId", newId()}, {"submit_label", "Envoyer"}, {"visibleTo", userId},
                        {"fields", QJsonArray{
                            QJsonObject{{"key", "sujet"}, {"type", "text"}, {"label", "Sujet"}, {"required", true},
                                        {"placeholder", "Ex : rapport mensuel"}},
                            QJsonObject{{"key", "details"}, {"type", "textarea"}, {"label", "Détails"}},
                            QJsonObject{{"key", "priorite"}, {"type", "select"}, {"label", "Priorité"},
                                        {"placeholder", "Choisir…"},
                                        {"options", QJsonArray{QJsonObject{{"value", "basse"}, {"label", "Basse"}},
                                                               QJsonObject{{"value", "normale"}, {"label", "Normale"}},
                                                               QJsonObject{{"value", "haute"}, {"label", "Haute"}}}}},
                            QJsonObject{{"key", "echeance"}, {"type", "date"}, {"label", "Échéance"}},
                            QJsonObject{{"key", "notifier"}, {"type", "checkbox"}, {"label", "Me prévenir à la fin"}}}}}};
    } else if (lower.contains(QLatin1String("mission"))) {
        QString missionChannel;
        // Takes the first mission channel in channelOrder that has the user as a member.
        for (const QString &id : st.channelOrder) {
            if (st.channels[id].channelType == QLatin1String("mission") && st.channels[id].members.contains(userId)) {
                missionChannel = id;
                break;
            }
        }
        answer = missionChannel.isEmpty()
            ? QStringLiteral("Aucune mission n'est ouverte pour le moment.")
            : QStringLiteral("La mission suit son cours dans #[%1](%2). Ouvrez-la pour suivre chaque étape en direct.")
                  .arg(st.channels[missionChannel].name, missionChannel);
    } else {
        // Rotates through four stock answers: n = 5 gives 5 % 4 = 1, the numbered plan, and n = 8
        // gives 0, the default. Keyword replies advance n too, so they shift the rotation.
        switch (n % 4) {
        case 1:
            answer = QStringLiteral("Bien sûr, %1 ! Voici ce que je propose :\n\n"
                                    "1. **Rassembler** les éléments existants\n"
                                    "2. *Prioriser* les points bloquants\n"
                                    "3. Partager un résumé avec l'équipe\n\n"
                                    "> Dites-moi si vous voulez que je commence par l'un d'eux.")
                         .arg(mention(user));
            break;
        case 2:
            answer = QStringLiteral("Voici un exemple de script pour exporter les données :\n\n"
                                    "```python\nimport csv\n\nwith open(\"export.csv\", \"w\") as f:\n"
                                    "    writer = csv.writer(f)\n    writer.writerow([\"client\", \"montant\"])\n```\n\n"
                                    "Il suffit de l'exécuter depuis le dossier du projet.");
            break;
        case 3:
            answer = QStringLiteral("J'ai vérifié : **3 tâches** restent ouvertes.\n\n"
                                    "- [x] Maquettes validées\n- [ ] Textes de la page d'accueil\n- [ ] Tests sur mobile\n\n"
                                    "Souhaitez-vous que je relance les personnes concernées ?");
            // The progress of 1 out of 3 mirrors the single ticked box in the list above, so
            // change both together.
            blocks = QJsonArray{
                QJsonObject{{"type", "section"}, {"text", "**Relancer l'équipe ?**"}, {"icon", "clock"}},
                QJsonObject{{"type", "progress"}, {"done", 1}, {"total", 3}},
                QJsonObject{{"type", "actions"}, {"blockId", newId()},
                            {"elements", QJsonArray{QJsonObject{{"actionId", "relancer"}, {"text", "Relancer"}, {"style", "primary"}},
                                                    QJsonObject{{"actionId", "plus_tard"}, {"text", "Plus tard"}}}}}};
            break;
        default:
            answer = QStringLiteral("C'est noté. Je garde cela en tête pour la suite ; vous pouvez aussi m'écrire "
                                    "**« formulaire »** pour préciser une demande, **« projet »** pour que je propose un plan, "
                                    "ou **« mission »** pour suivre la mission en cours.");
        }
    }
    later(key, 2800, [this, channelId, agentId, answer]() { post(channelId, agentId, answer); });
    // Blocks go in a separate system message after the text, marked as visible to the asking user
    // alone. Being a system message, it is ignored by onMessage.
    if (!blocks.isEmpty()) {
        later(key, 3400, [this, channelId, agentId, blocks, userId]() {
            post(channelId, agentId, QStringLiteral("Action proposée"), QStringLiteral("system"), blocks,
                 QJsonObject{{"visible_to", userId}});
        });
    }
}

// Reacts to a button or form in a posted block. Invitations are handled first and work even when
// m_enabled is false; the other blocks need an agent in the channel to answer.
void DemoAgent::handleInteraction(const QString &channelId, const QString &, const QJsonObject &block,
                                  const QString &actionId, const QJsonObject &values, const QString &userId)
{
    State &st = m_app.state;
    const QString type = block.value("type").toString();
    if (type == QLatin1String("mention_invite")) {
        // Accepts either spelling of the key, falling back to actor_id when actorId is missing.
        const QString actorId = block.value("actorId").toString(block.value("actor_id").toString());
        // The membership test makes a second click on the button harmless. Any action other than
        // "add" leaves the channel as it is.
        if (actionId == QLatin1String("add") && st.actors.contains(actorId) && !st.channel(channelId).members.contains(actorId))
            st.addMember(channelId, actorId);
        return;
    }
    if (!m_enabled)
        return;
    QString agentId;
    for (auto it = st.channel(channelId).members.begin(); it != st.channel(channelId).members.end(); ++it) {
        if (st.actors.contains(it.key()) && st.actors[it.key()].agent) {
            agentId = it.key();
            break;
        }
    }
    if (agentId.isEmpty())
        return;
    QString text;
    if (type == QLatin1String("form")) {
        QStringList lines;
        for (auto it = values.begin(); it != values.end(); ++it) {
            // Checkboxes become oui or non and empty fields a dash: {"details": "", "notifier":
            // true} gives "- **details** : —" and "- **notifier** : oui".
            const QString v = it->isBool() ? (it->toBool() ? QStringLiteral("oui") : QStringLiteral("non")) : it->toString();
            lines << QStringLiteral("- **%1** : %2").arg(it.key(), v.isEmpty() ? QStringLiteral("—") : v);
        }
        // Both values go into a single arg call, so a "%2" typed into the form is not taken for a
        // placeholder.
        text = QStringLiteral("Merci %1, j'ai bien reçu votre demande :\n\n%2")
                   .arg(mention(st.actors[userId]), lines.join(u'\n'));
    } else {
        // The id "plus_tard" must match the button built in reply; any other action id is answered
        // as a completed reminder.
        text = actionId == QLatin1String("plus_tard") ? QStringLiteral("D'accord, je vous le reproposerai demain.")
                                                      : QStringLiteral("C'est fait : j'ai relancé l'équipe.");
    }
    later(QStringLiteral("interaction:") + channelId, 1200, [this, channelId, agentId, text]() { post(channelId, agentId, text); });
}

// Starts a repeating 45-second timer that m_pace does not scale. Each call adds another timer, so
// one call is enough.
void DemoAgent::startAmbient()
{
    auto *timer = new QTimer(this);
    timer->setInterval(45000);
    connect(timer, &QTimer::timeout, this, [this]() {
        State &st = m_app.state;
        const int tick = ++m_ambientTick;
        QStringList people;
        for (const QString &id : st.actorOrder) {
            // The demo user is left out, so their presence and messages are never faked.
            if (!st.actors[id].agent && id != st.demoUserId)
                people << id;
        }
        if (people.isEmpty() || !st.broadcaster)
            return;
        const QString who = people[tick % people.size()];
        // Online turns into away, and any other status into online, so each visit to a person
        // produces a visible change.
        const QString presence = st.actors[who].presence == QLatin1String("online") ? QStringLiteral("away") : QStringLiteral("online");
        st.actors[who].presence = presence;
        st.broadcaster->toAllUserStreams(QJsonObject{{"type", "presence_update"}, {"userId", who}, {"status", presence}});
        // Presence changes on every tick, but someone writes only on every third.
        if (tick % 3 != 0)
            return;
        // Someone writes in a channel they share with the demo user.
        static const QStringList lines{QStringLiteral("Petite question : quelqu'un a le lien de la réunion de 15 h ?"),
                                       QStringLiteral("Je viens de pousser la nouvelle version, vos retours sont bienvenus."),
                                       QStringLiteral("Pause café dans 5 minutes ☕"),
                                       QStringLiteral("Le client a validé le devis 🎉")};
        QStringList shared;
        for (const QString &cid : st.channelsOf(st.demoUserId)) {
            const Channel &c = st.channels[cid];
            // Mission channels are left out because onMessage treats what people write there as
            // input for the mission.
            if (c.channelType != QLatin1String("mission") && c.members.contains(who))
                shared << cid;
        }
        if (shared.isEmpty())
            return;
        // Dividing by 3 turns the speaking ticks 3, 6, 9 into 1, 2, 3, so lines and channels
        // advance one at a time. At tick 6 the index is 2, which picks the coffee break line.
        const QString cid = shared[(tick / 3) % shared.size()];
        const QString text = lines[(tick / 3) % lines.size()];
        typing(cid, who, {});
        // Going through later gives the typing event time to show, and catches an HttpError if the
        // post is refused.
        later(QStringLiteral("ambient"), 2500, [this, cid, who, text]() { m_app.state.postMessage(cid, who, text); });
    });
    timer->start();
}

} // namespace dev
