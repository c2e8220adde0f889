// Message calls: pages and threads, send, edit, delete, reactions, pins,
// block interactions, mentionables and message search.
#include "App.h"
#include "DemoAgent.h"

namespace dev {

// Gate for calls that change a channel: first the visibility check of visibleChannel, then
// membership. A public channel can pass the first and still end in 403 here, which is why the read
// routes call visibleChannel directly. The code after fail relies on it not returning.
static Channel &memberOf(State &st, const Request &req)
{
    Channel &c = st.visibleChannel(req.arg(0), req.userId);
    if (!c.members.contains(req.userId))
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this channel"));
    return c;
}

// A message hidden from the user gets a plain 404, so the answer does not reveal that it exists.
// argIndex is the position of the message id among the path parameters, 1 in
// /channels/:id/messages/:mid.
static Message &visibleMessage(State &st, Channel &c, const Request &req, int argIndex = 1)
{
    Message &m = st.message(c, req.arg(argIndex));
    if (!st.visibleTo(m, req.userId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Message not found"));
    return m;
}

void registerMessageRoutes(App &app)
{
    // st is itself a reference, so the handlers that capture it refer to app.state and stay valid
    // after this function returns; app has to outlive the routes.
    State &st = app.state;
    HttpServer &h = app.http;

    h.route("GET", api("/channels/:id/messages"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        // Without the parameter a page holds 50 messages. Given but empty, not a number, 0 or 201,
        // it ends in 422 instead of being clamped.
        int limit = 50;
        if (req.query.hasQueryItem(QStringLiteral("limit"))) {
            bool ok = false;
            limit = req.q("limit").toInt(&ok);
            if (!ok || limit <= 0 || limit > 200)
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("limit must be an integer from 1 to 200"));
        }
        const QString parentId = req.q("parent_id");
        // Called for its check alone: the parent has to exist in this channel, and the result is
        // not needed.
        if (!parentId.isEmpty())
            st.message(c, parentId);
        int end = int(c.messages.size());
        const QString before = req.q("before");
        // The page ends just before this message. Its position in the channel is what counts, so
        // it need not be one that the filter below would pick.
        if (!before.isEmpty())
            end = c.indexById.value(st.message(c, before).id);
        auto wanted = [&](const Message &m) {
            if (!st.visibleTo(m, req.userId))
                return false;
            // Without parent_id the page holds top-level messages and leaves replies out; with it,
            // the replies to that parent, not the parent itself.
            return parentId.isEmpty() ? m.parentId.isEmpty() : m.parentId == parentId;
        };
        std::vector<int> picked;
        // Walks from the newest candidate back until the page is full. With ten plain messages,
        // before at index 7 and limit 3, it picks 6, 5 and 4 and leaves i at 3, where the next
        // loop goes on.
        int i = end - 1;
        for (; i >= 0 && int(picked.size()) < limit; --i) {
            if (wanted(c.messages[size_t(i)]))
                picked.push_back(i);
        }
        bool hasMore = false;
        // Looks on for one more wanted message, so hasMore stays false when just hidden messages
        // or replies remain.
        for (; i >= 0 && !hasMore; --i)
            hasMore = wanted(c.messages[size_t(i)]);
        QJsonArray out;
        // The picks run newest first; reading them backwards gives the answer in channel order, 4,
        // 5, 6 in the example above.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it)
            out.append(st.messageJson(c.messages[size_t(*it)]));
        return Response::json(QJsonObject{{"messages", out}, {"hasMore", hasMore}});
    });

    h.route("POST", api("/channels/:id/messages"), [&app](Request &req) {
        State &st = app.state;
        Channel &c = memberOf(st, req);
        const QString content = optString(req.json, "content");
        const QStringList attachments = optStringList(req.json, "attachment_ids");
        // Trimming serves this test alone; the content is stored as sent. An attachment makes an
        // empty text acceptable.
        if (content.trimmed().isEmpty() && attachments.isEmpty())
            fail(422, QStringLiteral("missing_parameter"), QStringLiteral("content is required"));
        if (content.size() > 20000)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("content is too long"));
        const QString clientId = optString(req.json, "client_id");
        const QString parentId = optString(req.json, "parent_id");
        // A repeat of a message already stored (its first answer was lost)
        // gets the stored message back, without a second copy or event
        // (unless --no-client-id-repeats, or the test control, turned it off).
        if (!clientId.isEmpty() && app.options.clientIdRepeats) {
            // The sender is compared too, so two users who happen to send the same client_id each
            // keep their own message. The answer is 201 as for a first post, so the client need
            // not tell the cases apart.
            for (const Message &held : c.messages) {
                if (held.clientId == clientId && held.senderId == req.userId)
                    return Response::json(st.messageJson(held), 201);
            }
        }
        const Message &m = st.postMessage(c.id, req.userId, content, parentId, attachments, clientId);
        return Response::json(st.messageJson(m), 201);
    });

    h.route("PATCH", api("/channels/:id/messages/:mid"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        Message &m = visibleMessage(st, c, req);
        if (m.senderId != req.userId)
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the author may edit a message"));
        const QString content = reqString(req.json, "content");
        st.editMessage(c.id, m.id, content);
        // Looked up again by id after the edit, so the answer shows the stored state rather than
        // relying on m.
        return Response::json(st.messageJson(st.message(c, req.arg(1))));
    });

    h.route("DELETE", api("/channels/:id/messages/:mid"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        Message &m = visibleMessage(st, c, req);
        // memberOf has already made sure that the entry exists, so value() does not fall back to
        // an empty role here.
        const QString role = c.members.value(req.userId).role;
        if (m.senderId != req.userId && role != QLatin1String("owner") && role != QLatin1String("admin"))
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the author or a moderator may delete a message"));
        st.deleteMessage(c.id, m.id);
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/messages/:mid/reactions"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        Message &m = visibleMessage(st, c, req);
        const QString emoji = reqString(req.json, "emoji");
        if (emoji.size() > 32)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("emoji is too long"));
        st.addReaction(c.id, m.id, emoji, req.userId);
        return Response::ok();
    });

    h.route("DELETE", api("/channels/:id/messages/:mid/reactions/:emoji"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        Message &m = visibleMessage(st, c, req);
        st.removeReaction(c.id, m.id, req.arg(2), req.userId);
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/messages/:mid/pin"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        st.setPinned(c.id, visibleMessage(st, c, req).id, true);
        return Response::ok();
    });

    h.route("DELETE", api("/channels/:id/messages/:mid/pin"), [&st](Request &req) {
        Channel &c = memberOf(st, req);
        st.setPinned(c.id, visibleMessage(st, c, req).id, false);
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/messages/:mid/interactions"), [&app](Request &req) {
        State &st = app.state;
        Channel &c = memberOf(st, req);
        Message &m = visibleMessage(st, c, req);
        // Answering a prompt deletes its message at the end of this handler, so a deleted message
        // means that someone has already answered.
        if (!m.deletedAt.isEmpty())
            fail(422, QStringLiteral("deleted"), QStringLiteral("This prompt was already answered"));
        const QString blockId = reqString(req.json, "block_id");
        const QString actionId = reqString(req.json, "action_id");
        const QJsonValue values = req.json.value("values");
        if (!values.isUndefined() && !values.isNull() && !values.isObject())
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("values must be an object"));
        QJsonObject block;
        for (const QJsonValue &b : m.blocks) {
            const QJsonObject o = b.toObject();
            // Accepts both spellings of the key, blockId first. The loop has no break, so of two
            // blocks with the same id the last one counts.
            const QString id = o.value("blockId").toString(o.value("block_id").toString());
            if (id == blockId)
                block = o;
        }
        if (block.isEmpty())
            fail(404, QStringLiteral("not_found"), QStringLiteral("Block not found"));
        // Copies, so that the ids for the deletion below do not depend on what the agent call does
        // to the message or the channel.
        const QString messageId = m.id;
        const QString channelId = c.id;
        // Without an agent nobody handles the answer, but the prompt is still removed.
        if (app.agent)
            app.agent->handleInteraction(channelId, messageId, block, actionId, values.toObject(), req.userId);
        st.deleteMessage(channelId, messageId);
        return Response::ok();
    });

    h.route("GET", api("/channels/:id/mentionable_actors"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        const QString q = req.q("q").trimmed();
        QJsonArray members, others;
        for (const QString &id : st.actorOrder) {
            const Actor &a = st.actors[id];
            if (!q.isEmpty() && !a.displayName.contains(q, Qt::CaseInsensitive))
                continue;
            const bool member = c.members.contains(id);
            QJsonObject o{{"id", a.id}, {"name", a.displayName}, {"displayName", a.displayName},
                          {"type", a.typeName()}, {"isMember", member}};
            (member ? members : others).append(o);
        }
        // Members come first and the cut to 20 follows the merge, so outsiders fill what is left:
        // 15 matching members and 10 others give 15 and 5.
        for (const QJsonValue &v : others)
            members.append(v);
        while (members.size() > 20)
            members.removeLast();
        return Response::json(members);
    });

    h.route("GET", api("/channels/:id/mentionable_documents"), [&st](Request &req) {
        // Called for its access check; the list itself does not depend on the channel.
        st.visibleChannel(req.arg(0), req.userId);
        const QString q = req.q("q").trimmed();
        QJsonArray out;
        for (const QString &id : st.documentOrder) {
            const Document &d = st.documents[id];
            if (!q.isEmpty() && !d.name.contains(q, Qt::CaseInsensitive))
                continue;
            out.append(st.documentJson(d));
            if (out.size() >= 20)
                break;
        }
        return Response::json(out);
    });

    h.route("GET", api("/messages/search"), [&st](Request &req) {
        const QString q = req.q("q").trimmed();
        if (q.isEmpty())
            fail(422, QStringLiteral("missing_parameter"), QStringLiteral("q is required"));
        QJsonArray out;
        for (const QString &id : st.channelOrder) {
            const Channel &c = st.channels[id];
            if (!st.canSee(c, req.userId))
                continue;
            // Direct conversations can have no name of their own, so the name is worked out for
            // the user who searches.
            const QString channelName = c.channelType == QLatin1String("direct")
                ? st.channelJson(c, req.userId).value("name").toString() : c.name;
            // The limit of 50 is shared by the channels: hits come newest first within a channel,
            // but a channel early in channelOrder can use up the room of later ones.
            for (auto it = c.messages.rbegin(); it != c.messages.rend() && out.size() < 50; ++it) {
                if (!it->deletedAt.isEmpty() || !st.visibleTo(*it, req.userId) || !it->content.contains(q, Qt::CaseInsensitive))
                    continue;
                out.append(QJsonObject{{"id", it->id}, {"content", it->content}, {"senderName", it->senderName},
                                       {"channelId", c.id}, {"channelName", channelName},
                                       {"createdAt", it->createdAt}});
            }
        }
        return Response::json(out);
    });
}

} // namespace dev
