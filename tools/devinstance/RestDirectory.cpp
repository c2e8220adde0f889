// People and agents, the profile, settings, activity, direct conversations,
// slash commands, documents (browse, search) and snippets.
#include "App.h"

namespace dev {

// The base for each settings answer. Only a user's own changes are stored, so a new default here
// reaches everyone who has not set that key. The names must match the right-hand side of the table
// in PATCH /settings.
static QJsonObject defaultSettings()
{
    return QJsonObject{{"emailDigestEnabled", true}, {"emailDigestInterval", 24}, {"showMessagePreview", true},
                       {"dndEnabled", false}, {"dndStart", "22:00"}, {"dndEnd", "08:00"}, {"mentionsBypassDnd", true}};
}

// Takes 00:00 to 23:59 with two digits for the hour: "08:00" passes, while "8:00", "24:00" and an
// empty text do not.
static bool validClock(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d$"));
    return re.match(s).hasMatch();
}

void registerDirectoryRoutes(App &app)
{
    State &st = app.state;
    HttpServer &h = app.http;

    h.route("GET", api("/me"), [&st](Request &req) { return Response::json(st.userJson(st.actor(req.userId))); });

    h.route("GET", api("/actors/search"), [&st](Request &req) {
        const QString q = req.q("q").trimmed();
        // Only the exact text "false" leaves agents out; a missing parameter or any other value
        // keeps them.
        const bool agents = req.q("include_agents") != QLatin1String("false");
        QJsonArray out;
        for (const QString &id : st.actorOrder) {
            const Actor &a = st.actors[id];
            // The caller is never in their own results.
            if (id == req.userId || (a.agent && !agents))
                continue;
            // An empty q matches everyone; otherwise a match in either the name or the email is
            // enough.
            if (!q.isEmpty() && !a.displayName.contains(q, Qt::CaseInsensitive) && !a.email.contains(q, Qt::CaseInsensitive))
                continue;
            QJsonObject o{{"id", a.id}, {"displayName", a.displayName}, {"type", a.agent ? "Agent" : "User"}};
            if (!a.avatarUrl.isEmpty())
                o.insert("avatarUrl", a.avatarUrl);
            out.append(o);
        }
        return Response::json(out);
    });

    h.route("GET", api("/actors/agents"), [&st](Request &) {
        QJsonArray out;
        for (const QString &id : st.actorOrder) {
            const Actor &a = st.actors[id];
            if (a.agent)
                out.append(QJsonObject{{"id", a.id}, {"displayName", a.displayName}, {"model", a.model},
                                       {"description", a.description}, {"tools", a.tools}, {"type", "Agent"}});
        }
        return Response::json(out);
    });

    h.route("GET", api("/settings"), [&st](Request &req) {
        QJsonObject s = defaultSettings();
        // A user who has saved nothing gets an empty object, hence plain defaults. With only
        // dndEnabled stored as true, the answer still has all seven keys and differs from the
        // defaults in that one.
        const QJsonObject mine = st.settings.value(req.userId);
        for (auto it = mine.begin(); it != mine.end(); ++it)
            s.insert(it.key(), it.value());
        return Response::json(s);
    });

    h.route("PATCH", api("/settings"), [&st](Request &req) {
        // Maps the request's snake_case names to the camelCase ones that are stored and returned.
        // It also serves as the list of permitted fields: a key not found here is refused, so a
        // new setting needs an entry here and a default above.
        static const QHash<QString, QString> keys{
            {"email_digest_enabled", "emailDigestEnabled"}, {"email_digest_interval", "emailDigestInterval"},
            {"show_message_preview", "showMessagePreview"}, {"dnd_enabled", "dndEnabled"},
            {"dnd_start", "dndStart"}, {"dnd_end", "dndEnd"}, {"mentions_bypass_dnd", "mentionsBypassDnd"}};
        QJsonObject mine = st.settings.value(req.userId);
        // Check everything before changing anything, so a bad field changes nothing.
        QJsonObject changes;
        for (auto it = req.json.begin(); it != req.json.end(); ++it) {
            if (!keys.contains(it.key()))
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Unknown setting ") + it.key());
            const QString camel = keys.value(it.key());
            if (camel == QLatin1String("emailDigestInterval")) {
                // optInt() already refuses text and fractions; this adds the lower bound.
                if (optInt(req.json, it.key(), 24) <= 0)
                    fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("email_digest_interval must be positive"));
            } else if (camel == QLatin1String("dndStart") || camel == QLatin1String("dndEnd")) {
                if (!validClock(optString(req.json, it.key())))
                    fail(422, QStringLiteral("invalid_parameter"), it.key() + QStringLiteral(" must be HH:MM"));
            } else {
                // The value is dropped: the call is made because it throws on anything that is not
                // a boolean.
                optBool(req.json, it.key(), false);
            }
            changes.insert(camel, it.value());
        }
        // Merged over what was saved before, so settings missing from the request keep their
        // values.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            mine.insert(it.key(), it.value());
        st.settings.insert(req.userId, mine);
        // Answers with the full set, in the same form as GET /settings, and not just the changed
        // fields.
        QJsonObject s = defaultSettings();
        for (auto it = mine.begin(); it != mine.end(); ++it)
            s.insert(it.key(), it.value());
        return Response::json(s);
    });

    h.route("GET", api("/activity"), [&st](Request &req) {
        int limit = 30;
        // Only a missing limit gives 30. A limit that is present but empty fails the conversion
        // and is refused.
        if (req.query.hasQueryItem(QStringLiteral("limit"))) {
            bool ok = false;
            limit = req.q("limit").toInt(&ok);
            if (!ok || limit <= 0 || limit > 200)
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("limit must be an integer from 1 to 200"));
        }
        QJsonArray out;
        // Walks from the end of the list, and the limit counts items added, not items looked at.
        // Other users' entries therefore do not shorten the answer.
        for (auto it = st.activity.rbegin(); it != st.activity.rend() && out.size() < limit; ++it) {
            // Entries of a channel that no longer exists are skipped. Without this test the
            // channelName lookup below would create a blank channel through operator[].
            if (it->userId != req.userId || !st.channels.contains(it->channelId))
                continue;
            QJsonObject o{{"id", it->id}, {"kind", it->kind}, {"channelId", it->channelId},
                          {"channelName", st.channels[it->channelId].name}, {"createdAt", it->createdAt}};
            if (!it->emoji.isEmpty())
                o.insert("emoji", it->emoji);
            if (!it->actorName.isEmpty())
                o.insert("actorName", it->actorName);
            if (!it->preview.isEmpty())
                o.insert("preview", it->preview);
            out.append(o);
        }
        return Response::json(QJsonObject{{"items", out}});
    });

    // Finds or creates: an existing conversation with exactly these people is returned with 200, a
    // new one with 201. Asking twice thus gives the same channel.
    h.route("POST", api("/directs"), [&st](Request &req) {
        QStringList ids = optStringList(req.json, "participant_ids");
        // The caller is implied, so naming them makes no difference: [me, a, a] is reduced to [a],
        // and [me] alone is refused as empty.
        ids.removeAll(req.userId);
        ids.removeDuplicates();
        if (ids.isEmpty())
            fail(422, QStringLiteral("missing_parameter"), QStringLiteral("participant_ids must name someone"));
        // Eight others plus the caller make nine members at most.
        if (ids.size() > 8)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Too many participants"));
        // The returned actors are not used; the loop is there to check each id before a channel is
        // created.
        for (const QString &id : ids)
            st.actor(id);
        QStringList wanted = ids;
        wanted << req.userId;
        // Both lists are sorted so that the comparison ignores order: caller c asking for [b, a]
        // matches a channel whose members are a, b and c. A larger or smaller group does not
        // match.
        wanted.sort();
        for (const QString &cid : st.channelOrder) {
            const Channel &c = st.channels[cid];
            // An archived conversation is passed over, so the same people get a new one.
            if (c.channelType != QLatin1String("direct") || c.archived)
                continue;
            QStringList have = c.members.keys();
            have.sort();
            if (have == wanted)
                return Response::json(st.channelJson(c, req.userId));
        }
        Channel &c = st.createChannel(QString(), QStringLiteral("direct"), QString(), req.userId, ids);
        return Response::json(st.channelJson(c, req.userId), 201);
    });

    h.route("GET", api("/commands"), [](Request &) {
        return Response::json(QJsonArray{
            QJsonObject{{"id", "remind"}, {"label", "remind"}, {"description", "Programmer un rappel"}},
            QJsonObject{{"id", "status"}, {"label", "status"}, {"description", "Changer votre statut"}},
            QJsonObject{{"id", "mission"}, {"label", "mission"}, {"description", "Confier une mission à un agent"}}});
    });

    h.route("GET", api("/documents/search"), [&st](Request &req) {
        const QString q = req.q("q").trimmed();
        QJsonArray out;
        for (const QString &id : st.documentOrder) {
            const Document &d = st.documents[id];
            // Matches in the name or anywhere in the text. Results follow documentOrder without
            // ranking, and the list stops at 50.
            if (!q.isEmpty() && !d.name.contains(q, Qt::CaseInsensitive) && !d.content.contains(q, Qt::CaseInsensitive))
                continue;
            out.append(st.documentJson(d));
            if (out.size() >= 50)
                break;
        }
        return Response::json(out);
    });

    h.route("GET", api("/documents/browse"), [&st](Request &req) {
        // folder_id wins over workspace_id, and both are looked up among the same folders. With
        // neither, current stays empty and stands for the top level.
        QString current = req.q("folder_id");
        if (current.isEmpty())
            current = req.q("workspace_id");
        if (!current.isEmpty() && !st.folders.contains(current))
            fail(404, QStringLiteral("not_found"), QStringLiteral("Folder not found"));
        QJsonArray crumbs;
        // Climbs from the open folder to the one without a parent, adding each in front so that
        // the path reads from the top down. The loop ends only at an empty parentId, so the parent
        // links must not form a circle.
        for (QString at = current; !at.isEmpty(); at = st.folders[at].parentId) {
            const Folder &f = st.folders[at];
            crumbs.prepend(QJsonObject{{"id", f.id}, {"name", f.name}, {"kind", f.kind}});
        }
        QJsonArray entries, files;
        for (const QString &id : st.folderOrder) {
            const Folder &f = st.folders[id];
            // At the top level current is empty, which matches exactly the folders without a
            // parent.
            if (f.parentId == current)
                entries.append(QJsonObject{{"id", f.id}, {"name", f.name}, {"kind", f.kind}});
        }
        // Snippets are stored without a folderId, so an empty current would match them; the guard
        // keeps such documents out of the top level. They can still be found through search.
        if (!current.isEmpty()) {
            for (const QString &id : st.documentOrder) {
                const Document &d = st.documents[id];
                if (d.folderId == current)
                    files.append(st.documentJson(d));
            }
        }
        return Response::json(QJsonObject{{"breadcrumb", crumbs}, {"entries", entries}, {"files", files}});
    });

    h.route("POST", api("/snippets"), [&st](Request &req) {
        const QString content = reqString(req.json, "content");
        if (content.size() > 200000)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("content is too long"));
        // A missing, null or blank name gets one made from the UTC time to the second. Two
        // snippets may share such a name, as documents are told apart by id.
        QString name = optString(req.json, "name").trimmed();
        if (name.isEmpty())
            name = QStringLiteral("extrait-%1.txt").arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        // Both kinds of slash are refused, so the name cannot be read as a path on any platform.
        if (name.contains(u'/') || name.contains(u'\\') || name.size() > 120)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("name is not a plain file name"));
        Document d;
        d.id = newId();
        d.name = name;
        d.path = QStringLiteral("Extraits");
        d.contentType = QStringLiteral("text/plain");
        d.content = content;
        // Size is in UTF-8 bytes, while the limit above counts QString units: "é" is 1 there and 2
        // here.
        d.size = content.toUtf8().size();
        // Both containers must be updated: the hash answers lookups by id, while search walks
        // documentOrder and would miss a document that is not in it.
        st.documents.insert(d.id, d);
        st.documentOrder << d.id;
        return Response::json(st.documentJson(d), 201);
    });

    // The document page opened in the browser.
    h.route("GET", QStringLiteral("/documents/files/:id"), [&st](Request &req) {
        // find() leaves the hash unchanged for an unknown id, where operator[] would add a blank
        // document. The route is registered with Auth::None, so the handler must not rely on
        // req.userId.
        auto it = st.documents.find(req.arg(0));
        if (it == st.documents.end())
            fail(404, QStringLiteral("not_found"), QStringLiteral("Document not found"));
        Response r;
        // Plain text makes the browser show the content as it is, without treating it as markup;
        // the charset matches toUtf8() below.
        r.contentType = "text/plain; charset=utf-8";
        r.body = (it->name + QStringLiteral("\n\n") + it->content).toUtf8();
        return r;
    }, HttpServer::Auth::None);
}

} // namespace dev
