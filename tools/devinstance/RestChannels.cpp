// Channel calls: lists, the channel page, creation, settings of a membership,
// members, leave, archive, destroy, unread counts and the event replay.
#include "App.h"

namespace dev {

// Serves both list routes: the flag picks either direct conversations or everything else, so a
// channel appears in exactly one of the two lists.
static QJsonObject channelListFor(App &app, const QString &userId, bool directs)
{
    QJsonArray out;
    for (const QString &id : app.state.channelsOf(userId)) {
        const Channel &c = app.state.channels[id];
        if ((c.channelType == QLatin1String("direct")) == directs)
            out.append(app.state.channelJson(c, userId));
    }
    return QJsonObject{{"channels", out}};
}

// Gives handlers the state's own Channel, so changes made through the reference are kept. Someone
// who can see the channel but has not joined gets 403 here, which means later code can rely on
// req.userId being a key of members.
static Channel &memberChannel(App &app, const Request &req)
{
    Channel &c = app.state.visibleChannel(req.arg(0), req.userId);
    if (!c.members.contains(req.userId))
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this channel"));
    return c;
}

// value() hands back a default Membership for someone who is not in the channel, so the lookup
// adds no entry.
static bool canManage(const Channel &c, const QString &userId)
{
    const QString role = c.members.value(userId).role;
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

// The handlers keep references to app or its state and run later, so app must outlive the server's
// routes. A handler answers by returning a Response or by throwing through fail().
void registerChannelRoutes(App &app)
{
    State &st = app.state;
    HttpServer &h = app.http;

    h.route("GET", api("/channels"), [&app](Request &req) { return Response::json(channelListFor(app, req.userId, false)); });
    h.route("GET", api("/directs"), [&app](Request &req) { return Response::json(channelListFor(app, req.userId, true)); });

    h.route("GET", api("/unread_counts"), [&st](Request &req) {
        QJsonObject unread, mentions;
        // Each channel of the user gets an entry in both objects, even when its count is zero.
        for (const QString &id : st.channelsOf(req.userId)) {
            const Channel &c = st.channels[id];
            unread.insert(id, st.unreadCount(c, req.userId));
            mentions.insert(id, st.mentionCount(c, req.userId));
        }
        return Response::json(QJsonObject{{"unreadCounts", unread}, {"mentionCounts", mentions}});
    });

    // Gives the newest 50 top-level messages the user may see, oldest first. Replies and hidden
    // messages are passed over and do not use up the 50.
    h.route("GET", api("/channels/:id"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        QJsonArray page;
        int taken = 0;
        // A signed index is needed: an empty channel starts at -1 and both loops are skipped.
        int i = int(c.messages.size()) - 1;
        std::vector<int> picked;
        for (; i >= 0 && taken < 50; --i) {
            const Message &m = c.messages[size_t(i)];
            if (m.parentId.isEmpty() && st.visibleTo(m, req.userId)) {
                picked.push_back(i);
                ++taken;
            }
        }
        bool hasMore = false;
        // Goes on from where the first loop stopped and looks for one more message that would
        // qualify. With 60 plain messages, 59 down to 10 are picked and index 9 sets hasMore; with
        // exactly 50, i is already -1 and it stays false.
        for (; i >= 0 && !hasMore; --i)
            hasMore = c.messages[size_t(i)].parentId.isEmpty() && st.visibleTo(c.messages[size_t(i)], req.userId);
        // The picks were collected newest first, so walking them backwards restores the order of
        // the conversation.
        for (auto it = picked.rbegin(); it != picked.rend(); ++it)
            page.append(st.messageJson(c.messages[size_t(*it)]));
        // eventsSeq is the channel's latest event number at the time of this page. A client can
        // pass it as since_seq to the events route and receive only what came after.
        QJsonObject o{{"channel", st.channelJson(c, req.userId)}, {"messages", page}, {"hasMore", hasMore},
                      {"eventsSeq", c.seq}};
        const QString lastRead = c.members.value(req.userId).lastReadMessageId;
        if (!lastRead.isEmpty())
            o.insert("lastReadMessageId", lastRead);
        return Response::json(o);
    });

    h.route("POST", api("/channels"), [&st](Request &req) {
        // reqString() has already refused a blank name, so at least one character is left after
        // trimming. The limit of 80 applies to the trimmed text.
        const QString name = reqString(req.json, "name").trimmed();
        if (name.size() > 80)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("name is too long"));
        const QString type = optString(req.json, "channel_type", QStringLiteral("public"));
        if (type != QLatin1String("public") && type != QLatin1String("private"))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("channel_type must be public or private"));
        const QStringList members = optStringList(req.json, "member_ids");
        // Names are unique without regard to case among channels that are neither archived nor
        // direct: "Design" blocks "design", but the name of an archived channel can be used again.
        for (const QString &id : st.channelOrder) {
            const Channel &c = st.channels[id];
            if (!c.archived && c.channelType != QLatin1String("direct") && c.name.compare(name, Qt::CaseInsensitive) == 0)
                fail(422, QStringLiteral("name_taken"), QStringLiteral("Un canal porte déjà ce nom"));
        }
        Channel &c = st.createChannel(name, type, optString(req.json, "description"), req.userId, members);
        return Response::json(st.channelJson(c, req.userId), 201);
    });

    h.route("PATCH", api("/channels/:id"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        if (!canManage(c, req.userId))
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the owner or an admin may edit the channel"));
        // Takes the raw body, so which fields may change is decided in updateChannel(). The answer
        // looks the channel up again to show the state after the update.
        app.state.updateChannel(c.id, req.json);
        return Response::json(app.state.channelJson(app.state.channel(req.arg(0)), req.userId));
    });

    h.route("DELETE", api("/channels/:id"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        // Stricter than editing: an admin passes canManage() but is refused here.
        if (c.members.value(req.userId).role != QLatin1String("owner"))
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the owner may delete the channel"));
        app.state.destroyChannel(c.id);
        return Response::ok();
    });

    h.route("PATCH", api("/channels/:id/archive"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        if (c.members.value(req.userId).role != QLatin1String("owner"))
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the owner may archive the channel"));
        app.state.archiveChannel(c.id);
        return Response::ok();
    });

    h.route("POST", api("/channels/:id/join"), [&st](Request &req) {
        // memberChannel() would turn newcomers away with 403, so only visibility is asked for.
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        // Joining twice is harmless: a member is not added again and gets the same answer.
        if (!c.members.contains(req.userId))
            st.addMember(c.id, req.userId);
        return Response::json(st.channelJson(st.channel(req.arg(0)), req.userId));
    });

    h.route("DELETE", api("/channels/:id/leave"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        app.state.removeMember(c.id, req.userId);
        return Response::ok();
    });

    h.route("GET", api("/channels/:id/members"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        QJsonArray out;
        for (auto it = c.members.begin(); it != c.members.end(); ++it) {
            // A membership whose actor is unknown to the state is left out of the list. Seeing the
            // channel is enough to read it; the caller need not be a member.
            if (st.actors.contains(it.key()))
                out.append(st.memberJson(c, it.key()));
        }
        return Response::json(QJsonObject{{"members", out}});
    });

    h.route("POST", api("/channels/:id/add_member"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        // POST /directs finds a conversation by its exact set of members, so adding someone would
        // make it answer for a different group.
        if (c.channelType == QLatin1String("direct"))
            fail(422, QStringLiteral("invalid_channel"), QStringLiteral("Members of a direct conversation are fixed"));
        const QString memberId = reqString(req.json, "member_id");
        app.state.addMember(c.id, memberId);
        // Looked up again so that memberJson() works on the channel as it stands after the
        // addition.
        Channel &after = app.state.channel(req.arg(0));
        return Response::json(QJsonObject{{"member", app.state.memberJson(after, memberId)}}, 201);
    });

    h.route("DELETE", api("/channels/:id/remove_member"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        // The query string wins, and the body is read only when the query gives no value. The type
        // check on the body therefore runs only in that case.
        const QString memberId = req.q("member_id").isEmpty() ? optString(req.json, "member_id") : req.q("member_id");
        if (memberId.isEmpty())
            fail(422, QStringLiteral("missing_parameter"), QStringLiteral("member_id is required"));
        // Anyone may remove themselves; removing others takes an owner or admin. The next check
        // adds that an owner can be removed by nobody else, so an admin can remove a member but
        // gets 403 for the owner.
        if (!canManage(c, req.userId) && memberId != req.userId)
            fail(403, QStringLiteral("forbidden"), QStringLiteral("Only the owner or an admin may remove members"));
        if (c.members.value(memberId).role == QLatin1String("owner") && memberId != req.userId)
            fail(403, QStringLiteral("forbidden"), QStringLiteral("The owner cannot be removed"));
        app.state.removeMember(c.id, memberId);
        return Response::ok();
    });

    h.route("PATCH", api("/channels/:id/membership"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        const QString pref = reqString(req.json, "notification_preference");
        // A closed list: any other text is refused before the membership is touched.
        if (pref != QLatin1String("all_messages") && pref != QLatin1String("mentions_only") && pref != QLatin1String("muted"))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Unknown notification_preference"));
        // memberChannel() has proved that the key exists, so operator[] changes the existing entry
        // and cannot create one.
        c.members[req.userId].notificationPreference = pref;
        // The preference belongs to one membership, so the event is addressed to that user alone.
        // It carries just the changed field, not a whole channel.
        app.state.userEvent(req.userId, QJsonObject{{"type", "channel_updated"}, {"channelId", c.id},
                                                    {"channel", QJsonObject{{"notificationPreference", pref}}}});
        return Response::json(QJsonObject{{"notificationPreference", pref}});
    });

    h.route("POST", api("/channels/:id/membership/favorite"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        Membership &m = c.members[req.userId];
        // This flips the value and does not set it, so a repeated request undoes the first. The
        // answer carries the new value for the client to follow.
        m.favorite = !m.favorite;
        app.state.userEvent(req.userId, QJsonObject{{"type", "channel_updated"}, {"channelId", c.id},
                                                    {"channel", QJsonObject{{"isFavorite", m.favorite}}}});
        return Response::json(QJsonObject{{"isFavorite", m.favorite}});
    });

    h.route("POST", api("/channels/:id/mark_read"), [&app](Request &req) {
        Channel &c = memberChannel(app, req);
        // message_id is optional; without it markRead() receives an empty string.
        app.state.markRead(c.id, req.userId, optString(req.json, "message_id"));
        return Response::ok();
    });

    h.route("GET", api("/channels/:id/events"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        bool ok = false;
        // since_seq is the last number the client already holds. A missing value is an empty
        // string, which fails to convert and gives 422, so a client with nothing yet must send 0.
        const qint64 since = req.q("since_seq").toLongLong(&ok);
        if (!ok || since < 0)
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("since_seq must be a non-negative integer"));
        // Replay is impossible when the asked start was trimmed away or lies
        // beyond what this instance ever numbered (it restarted, for example).
        if (since < c.trimmedThrough || since > c.seq)
            return Response::json(QJsonObject{{"events", QJsonArray()}, {"hasMore", false}, {"resetRequired", true},
                                              {"latestSeq", c.seq}});
        // From here since lies between trimmedThrough and seq, both included. With trimmedThrough
        // 100 and seq 130, a start of 100 replays from 101, while 99 or 131 has already been
        // answered with resetRequired.
        QJsonArray events;
        bool hasMore = false;
        // Stopping at the page size is correct only while history is in ascending seq order. The
        // client then asks again with the last seq it received.
        for (const QJsonObject &e : c.history) {
            if (e.value("seq").toInteger() <= since)
                continue;
            // Tested before adding, so hasMore is set only when a further event exists. With a
            // page size of 2 and events 5, 6 and 7 left, 5 and 6 are sent and 7 sets the flag;
            // with only 5 and 6 it stays false.
            if (events.size() >= st.eventsPageSize) {
                hasMore = true;
                break;
            }
            events.append(e);
        }
        return Response::json(QJsonObject{{"events", events}, {"hasMore", hasMore}, {"resetRequired", false},
                                          {"latestSeq", c.seq}});
    });

    h.route("GET", api("/channels/:id/attachments"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        QJsonArray out;
        // Walks from the newest message back. Replies count too, since parentId is not tested.
        for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
            if (!it->deletedAt.isEmpty() || !st.visibleTo(*it, req.userId))
                continue;
            for (const QString &a : it->attachmentIds) {
                // Checked first because operator[] would add a blank upload for an unknown id.
                if (st.uploads.contains(a)) {
                    QJsonObject o = st.attachmentJson(st.uploads[a]);
                    // Sender and time come from the message, not the upload, so a file attached to
                    // two messages is listed twice with different details.
                    o.insert("sharedBy", it->senderName);
                    o.insert("createdAt", it->createdAt);
                    out.append(o);
                }
            }
        }
        return Response::json(QJsonObject{{"attachments", out}});
    });

    h.route("GET", api("/channels/:id/pins"), [&st](Request &req) {
        Channel &c = st.visibleChannel(req.arg(0), req.userId);
        QJsonArray out;
        // The list follows the order of the messages, not the order in which they were pinned;
        // pinnedAt lets a client sort it differently.
        for (const Message &m : c.messages) {
            if (m.pinned && m.deletedAt.isEmpty() && st.visibleTo(m, req.userId))
                out.append(QJsonObject{{"id", m.id}, {"message", st.messageJson(m)}, {"pinnedAt", m.pinnedAt}});
        }
        return Response::json(QJsonObject{{"pins", out}});
    });

    h.route("GET", api("/channels/:id/mentionable_channels"), [&st](Request &req) {
        // The result is dropped: the call is made for its check on the user's access. As it
        // returns a reference, it can refuse only by throwing.
        st.visibleChannel(req.arg(0), req.userId);
        const QString q = req.q("q").trimmed();
        QJsonArray out;
        for (const QString &id : st.channelOrder) {
            const Channel &c = st.channels[id];
            if (c.archived || c.channelType == QLatin1String("direct") || !st.canSee(c, req.userId))
                continue;
            if (!q.isEmpty() && !c.name.contains(q, Qt::CaseInsensitive))
                continue;
            out.append(QJsonObject{{"id", c.id}, {"name", c.name}, {"channelType", c.channelType}});
            // Counted after each addition, so the list stops at 20 in channelOrder. An empty q
            // filters nothing and gives the first 20 that qualify.
            if (out.size() >= 20)
                break;
        }
        return Response::json(out);
    });
}

} // namespace dev
