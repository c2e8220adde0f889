// Control API for end-to-end tests (only with --test-control): inject events,
// make requests fail or lag, expire tokens, break the realtime link, read the
// request and command log, and act as other people.
#include "App.h"
#include "DemoAgent.h"

namespace dev {

// Registers each route on app.http with Auth::None, so a test can still call them after it has
// expired or revoked the tokens. The handlers run long after this function has returned. They
// capture references that lead to app and its members, not to local copies, so app must outlive
// the server's routes. A handler checks its input by calling fail with a status, a code and a
// text, and the lines after a check rely on fail not coming back.
void registerTestControl(App &app)
{
    State &st = app.state;
    HttpServer &h = app.http;
    const auto none = HttpServer::Auth::None;

    // A summary for tests to pick ids from. Channels and actors are walked through their order
    // lists rather than their maps, so both arrays follow channelOrder and actorOrder. "member" is
    // about the demo user, whoever asks.
    h.route("GET", QStringLiteral("/__test/state"), [&st](Request &) {
        QJsonArray channels, actors, missions;
        for (const QString &id : st.channelOrder) {
            const Channel &c = st.channels[id];
            channels.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"channelType", c.channelType}, {"seq", c.seq},
                                        {"messageCount", int(c.messages.size())}, {"archived", c.archived},
                                        {"member", c.members.contains(st.demoUserId)}});
        }
        for (const QString &id : st.actorOrder) {
            const Actor &a = st.actors[id];
            actors.append(QJsonObject{{"id", a.id}, {"displayName", a.displayName}, {"type", a.typeName()},
                                      {"presence", a.presence}});
        }
        for (const Mission &m : st.missions)
            missions.append(QJsonObject{{"id", m.id}, {"channelId", m.channelId}, {"status", m.status}});
        return Response::json(QJsonObject{{"demoUserId", st.demoUserId}, {"channels", channels}, {"actors", actors},
                                          {"missions", missions}});
    }, none);

    // Event into a channel stream; with "seq" the number is forced (to make gaps).
    h.route("POST", QStringLiteral("/__test/events"), [&st](Request &req) {
        Channel &c = st.channel(reqString(req.json, "channel_id"));
        // Unlike a user event, a channel event must also carry a string "type"; anything else is
        // refused before the stream is touched.
        const QJsonValue ev = req.json.value("event");
        if (!ev.isObject() || !ev.toObject().value("type").isString())
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("event must be an object with a type"));
        const qint64 seq = optInt(req.json, "seq", 0);
        // A missing seq and an explicit 0 both read as 0, so contains() tells them apart: missing
        // means the channel numbers the event itself, while a given 0 or -3 is refused.
        if (req.json.contains("seq") && seq <= 0)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("seq must be positive"));
        // A forced number goes straight to recordChannelEvent. With the channel at seq 7, sending
        // seq 10 leaves 8 and 9 as a gap for the client to notice. The reply takes seq from the
        // returned event, so a caller learns the number in both cases.
        const QJsonObject sent = seq > 0 ? st.recordChannelEvent(c, ev.toObject(), seq) : st.channelEvent(c, ev.toObject());
        return Response::json(QJsonObject{{"seq", sent.value("seq")}, {"event", sent}});
    }, none);

    // Event into a user stream (the demo user's unless user_id says otherwise).
    h.route("POST", QStringLiteral("/__test/user_events"), [&st](Request &req) {
        const QJsonValue ev = req.json.value("event");
        // Only the outer shape is checked here. An object without a type is passed on, which the
        // channel route would refuse.
        if (!ev.isObject())
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("event must be an object"));
        st.userEvent(optString(req.json, "user_id", st.demoUserId), ev.toObject());
        return Response::ok();
    }, none);

    // Forget retained history so that replay from before now needs a reset.
    h.route("POST", QStringLiteral("/__test/events/trim"), [&st](Request &req) {
        Channel &c = st.channel(reqString(req.json, "channel_id"));
        const qint64 keep = optInt(req.json, "keep", 0);
        if (keep < 0)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("keep must not be negative"));
        // Drops the oldest events until at most `keep` remain, noting the number of the last one
        // dropped. With 5, 6, 7 and 8 retained and keep 1, it removes 5 to 7 and trimmedThrough
        // ends at 7. If keep is not below the current size, nothing is removed.
        while (qint64(c.history.size()) > keep) {
            c.trimmedThrough = c.history.front().value("seq").toInteger();
            c.history.pop_front();
        }
        // With nothing retained, the mark moves up to the channel's current number. This also
        // covers a history that was empty before the call, where the loop never ran and set no
        // mark.
        if (c.history.empty())
            c.trimmedThrough = c.seq;
        return Response::json(QJsonObject{{"trimmedThrough", c.trimmedThrough}, {"seq", c.seq}});
    }, none);

    h.route("POST", QStringLiteral("/__test/faults"), [&h](Request &req) {
        // One fault covers `count` requests (1 when left out). Status 0 means that no error status
        // was asked for, and so does leaving it out; the fault is then a pure delay.
        HttpServer::Fault f;
        f.path = reqString(req.json, "path");
        f.method = optString(req.json, "method").toUpper();
        f.remaining = int(optInt(req.json, "count", 1));
        f.status = int(optInt(req.json, "status", 0));
        f.delayMs = int(optInt(req.json, "delay_ms", 0));
        // Both ends of the ranges are allowed: 400, 599 and 120000 ms pass. Status 0 is let
        // through here because the next check decides whether it makes sense.
        if (f.remaining <= 0 || (f.status != 0 && (f.status < 400 || f.status > 599)) || f.delayMs < 0 || f.delayMs > 120000)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("count > 0, status 0 or 400-599, delay_ms 0-120000"));
        // A body with only a path gets status 0 and delay 0, which would change nothing about the
        // request, so it is refused. {"delay_ms": 500} beside the path is enough to pass.
        if (f.status == 0 && f.delayMs == 0)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Give a status, a delay or both"));
        h.addFault(f);
        return Response::ok();
    }, none);

    h.route("DELETE", QStringLiteral("/__test/faults"), [&h](Request &) {
        h.clearFaults();
        return Response::ok();
    }, none);

    h.route("POST", QStringLiteral("/__test/tokens/expire"), [&app](Request &) {
        app.oauth.expireAll();
        return Response::ok();
    }, none);

    h.route("POST", QStringLiteral("/__test/tokens/revoke"), [&app](Request &) {
        app.oauth.revokeAll();
        return Response::ok();
    }, none);

    h.route("POST", QStringLiteral("/__test/cable/drop"), [&app](Request &) {
        // Counted before the drop, so that the reply tells how many sessions there were and not
        // how many are left.
        const int n = app.cable->sessionCount();
        app.cable->dropAll();
        return Response::json(QJsonObject{{"dropped", n}});
    }, none);

    h.route("POST", QStringLiteral("/__test/cable/disconnect"), [&app](Request &req) {
        // Counted first, as in the drop route. Here the sessions are given a reason and a
        // reconnect flag; a body without them means "server_restart" and true.
        const int n = app.cable->sessionCount();
        app.cable->disconnectAll(optString(req.json, "reason", QStringLiteral("server_restart")),
                                 optBool(req.json, "reconnect", true));
        return Response::json(QJsonObject{{"disconnected", n}});
    }, none);

    h.route("POST", QStringLiteral("/__test/cable/pings"), [&app](Request &req) {
        // A body without "enabled" turns the pings on again, so a test must send false explicitly
        // to silence them.
        app.cable->setPingsEnabled(optBool(req.json, "enabled", true));
        return Response::ok();
    }, none);

    h.route("GET", QStringLiteral("/__test/log"), [&app](Request &) {
        return Response::json(QJsonObject{{"requests", app.http.requestLog()}, {"cable", app.cable->commandLog()}});
    }, none);

    h.route("DELETE", QStringLiteral("/__test/log"), [&app](Request &) {
        // Both logs are cleared together because the GET route returns them together; a test that
        // clears and then reads sees requests and commands from the same stretch of time.
        app.http.clearLog();
        app.cable->clearLog();
        return Response::ok();
    }, none);

    // Post as someone else (a seeded person or agent), to drive live updates.
    h.route("POST", QStringLiteral("/__test/messages"), [&st](Request &req) {
        const QString channelId = reqString(req.json, "channel_id");
        const QString senderId = reqString(req.json, "sender_id");
        // The returned actor is not used; the sender is looked up before membership is checked and
        // before anything is stored.
        st.actor(senderId);
        if (!st.channel(channelId).members.contains(senderId))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("sender is not a member of the channel"));
        const QJsonValue blocks = req.json.value("blocks");
        const QJsonValue metadata = req.json.value("metadata");
        // Every attachment id is checked before the message is posted, so one unknown id refuses
        // the whole request and leaves no message behind. The ids are those of st.uploads, such as
        // the one the uploads route below creates.
        const QStringList attachmentIds = optStringList(req.json, "attachment_ids");
        for (const QString &id : attachmentIds)
            if (!st.uploads.contains(id))
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("unknown attachment id"));
        // Blocks and metadata are optional: toArray() and toObject() give an empty value when the
        // key is missing or has another type, so a wrong type is not reported.
        const Message &m = st.postMessage(channelId, senderId, reqString(req.json, "content"), optString(req.json, "parent_id"),
                                          attachmentIds, {}, optString(req.json, "message_type", QStringLiteral("text")),
                                          blocks.toArray(), metadata.toObject());
        return Response::json(st.messageJson(m), 201);
    }, none);

    // A file as someone else uploaded it (the text of `data` as its bytes).
    h.route("POST", QStringLiteral("/__test/uploads"), [&st](Request &req) {
        Upload u;
        u.id = newId();
        u.name = reqString(req.json, "name");
        u.contentType = optString(req.json, "content_type", QStringLiteral("application/octet-stream"));
        u.uploaderId = optString(req.json, "sender_id", st.demoUserId);
        u.createdAt = nowIso();
        // The text is stored as UTF-8, so the size in bytes can exceed the number of characters:
        // "é" takes two bytes.
        u.data = optString(req.json, "data").toUtf8();
        st.uploads.insert(u.id, u);
        return Response::json(st.attachmentJson(u), 201);
    }, none);

    // The file goes away (messages already sent still name it: its address answers 404).
    h.route("DELETE", QStringLiteral("/__test/uploads/:id"), [&st](Request &req) {
        // remove() tells whether the id was there, so deleting the same file twice answers ok and
        // then 404.
        if (!st.uploads.remove(req.arg(0)))
            fail(404, QStringLiteral("not_found"), QStringLiteral("File not found"));
        return Response::ok();
    }, none);

    // Someone writes to the demo user directly (the conversation is created when needed).
    h.route("POST", QStringLiteral("/__test/directs"), [&st](Request &req) {
        const QString senderId = reqString(req.json, "sender_id");
        st.actor(senderId);
        // The search below needs a channel of exactly two members holding both people, which one
        // person alone could never match.
        if (senderId == st.demoUserId)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("sender_id must be someone else"));
        QString channelId;
        for (const QString &id : st.channelOrder) {
            const Channel &c = st.channels[id];
            // The size check keeps out direct channels that have a third member. Archived ones are
            // skipped too, so writing to someone whose only conversation is archived opens a new
            // one. The loop does not stop at a match: if several fit, the last in channelOrder is
            // used.
            if (c.channelType == QLatin1String("direct") && !c.archived && c.members.size() == 2
                && c.members.contains(senderId) && c.members.contains(st.demoUserId))
                channelId = id;
        }
        if (channelId.isEmpty())
            channelId = st.createChannel(QString(), QStringLiteral("direct"), QString(), senderId, {st.demoUserId}).id;
        const Message &m = st.postMessage(channelId, senderId, reqString(req.json, "content"));
        return Response::json(QJsonObject{{"channelId", channelId}, {"message", st.messageJson(m)}}, 201);
    }, none);

    h.route("POST", QStringLiteral("/__test/presence"), [&app](Request &req) {
        const QString userId = reqString(req.json, "user_id");
        const QString status = reqString(req.json, "status");
        app.state.actor(userId);
        // The comparison is exact, so "Online" is refused.
        if (status != QLatin1String("online") && status != QLatin1String("away") && status != QLatin1String("offline"))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("status must be online, away or offline"));
        // The change goes through the cable object rather than being written to the actor here.
        app.cable->setPresence(userId, status);
        return Response::ok();
    }, none);

    // The next authorisations sign in this person (empty: the demo user again).
    h.route("POST", QStringLiteral("/__test/sign_in_as"), [&app](Request &req) {
        const QString userId = optString(req.json, "user_id");
        if (!userId.isEmpty())
            app.state.actor(userId);
        // An empty id skips the lookup above and is stored as it is; that is how a test returns to
        // the demo user.
        app.signInUserId = userId;
        return Response::ok();
    }, none);

    // Whether a repeated client_id gets the stored message back (on) or is
    // stored again like any other message (off).
    h.route("POST", QStringLiteral("/__test/client_id_repeats"), [&app](Request &req) {
        app.options.clientIdRepeats = optBool(req.json, "enabled", true);
        return Response::ok();
    }, none);

    h.route("POST", QStringLiteral("/__test/agent"), [&app](Request &req) {
        // On an instance without an agent the request is accepted and does nothing, and its values
        // are not checked.
        if (app.agent) {
            // Without "enabled" the agent keeps its present setting. The pace has no such memory:
            // a body that leaves out pace_percent sets it back to 100.
            app.agent->setEnabled(optBool(req.json, "enabled", app.agent->enabled()));
            const qint64 pace = optInt(req.json, "pace_percent", 100);
            if (pace <= 0 || pace > 1000)
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("pace_percent must be 1-1000"));
            // The percentage becomes a factor: 25 gives 0.25 and 1000 gives 10.0. Converting to
            // double first keeps the fraction, which whole-number division would cut to 0.
            app.agent->setPace(double(pace) / 100.0);
        }
        return Response::ok();
    }, none);
}

} // namespace dev
