// Changes to the world, each announced to the realtime side: channel events
// are numbered and retained for replay, user-stream events are not.
#include "State.h"

namespace dev {

// ---- events --------------------------------------------------------------

QJsonObject State::channelEvent(Channel &c, QJsonObject event, const QString &exceptUserId)
{
    // The counter rises before use, so a fresh channel's first event carries 1 and c.seq equals
    // the newest number handed out. The caller gets the numbered copy back, as its own object is
    // left unchanged.
    event.insert("seq", ++c.seq);
    c.history.push_back(event);
    // trimmedThrough keeps the number of the last event dropped, so a replay can tell whether what
    // it asks for is still held. With a retention of 3 and events 1 to 3 held, event 4 pushes out
    // 1 and trimmedThrough becomes 1. A loop is needed because recordChannelEvent adds without
    // trimming, so more than one event may be surplus.
    while (int(c.history.size()) > eventRetention) {
        c.trimmedThrough = c.history.front().value("seq").toInteger();
        c.history.pop_front();
    }
    if (broadcaster)
        broadcaster->toChannelStream(c.id, event, exceptUserId);
    return event;
}

// Takes the number from the caller instead of the counter. With c.seq at 5, forcing 9 leaves 6 to
// 8 unused, and the next channelEvent gets 10.
QJsonObject State::recordChannelEvent(Channel &c, QJsonObject event, qint64 seq)
{
    event.insert("seq", seq);
    // Keeps the history sorted by seq, which trimming from the front relies on. A number already
    // present is not replaced: the new event lands just before the old one.
    auto pos = c.history.begin();
    while (pos != c.history.end() && pos->value("seq").toInteger() < seq)
        ++pos;
    c.history.insert(pos, event);
    // The counter never moves back. Forcing 3 when c.seq is 5 leaves it at 5, so later events do
    // not reuse numbers already sent.
    c.seq = std::max(c.seq, seq);
    if (broadcaster)
        broadcaster->toChannelStream(c.id, event, {});
    return event;
}

// Sent once and stored nowhere: without a broadcaster the event is simply lost, whereas
// channelEvent still keeps its event in the history.
void State::userEvent(const QString &userId, const QJsonObject &event)
{
    if (broadcaster)
        broadcaster->toUserStream(userId, event);
}

// Reaches the people in the channel as it stands at the time of the call, agents left out. Callers
// that change the member list therefore have to choose whether to call this before or after the
// change.
void State::membersEvent(const Channel &c, const QJsonObject &event)
{
    for (auto it = c.members.begin(); it != c.members.end(); ++it) {
        if (actors.contains(it.key()) && !actors[it.key()].agent)
            userEvent(it.key(), event);
    }
}

// Builds one user's unread summary from the current state, so call it after the change it reports.
// A user who is not a member gets nothing. The trigger is optional: without it the counts are sent
// with no notification.
void State::sendUnread(const Channel &c, const QString &userId, const Message *trigger)
{
    auto mem = c.members.find(userId);
    if (mem == c.members.end())
        return;
    QJsonObject ev{{"type", "unread_update"}, {"channelId", c.id}, {"count", unreadCount(c, userId)},
                   {"mentions", mentionCount(c, userId)},
                   {"muted", mem->notificationPreference == QLatin1String("muted")}};
    if (!mem->lastReadAt.isEmpty())
        ev.insert("lastReadAt", mem->lastReadAt);
    if (const Message *last = lastTopLevel(c, userId))
        ev.insert("lastMessage", QJsonObject{{"at", last->createdAt}, {"preview", preview(last->content)},
                                             {"senderName", last->senderName}});
    // The sender's own message updates the counts but must not notify them, and a message hidden
    // from this user must not leak its content through the notification.
    if (trigger && trigger->senderId != userId && visibleTo(*trigger, userId))
        ev.insert("notification", QJsonObject{{"senderId", trigger->senderId}, {"senderName", trigger->senderName},
                                              {"content", trigger->content}});
    userEvent(userId, ev);
}

// ---- messages ------------------------------------------------------------

Message &State::appendMessage(Channel &c, Message m)
{
    // Stores the message and its index entry without announcing anything; postMessage does the
    // announcing. Fields the caller already filled in, such as the id or sender name, are kept.
    m.channelId = c.id;
    if (m.id.isEmpty())
        m.id = newId();
    if (m.senderName.isEmpty() && actors.contains(m.senderId))
        m.senderName = actors[m.senderId].displayName;
    if (m.senderType.isEmpty() && actors.contains(m.senderId))
        m.senderType = actors[m.senderId].typeName();
    // The reply counter lives on the parent and is raised here, once per stored reply. A parent id
    // that is not in this channel is tolerated: the reply is stored and nothing is counted.
    if (!m.parentId.isEmpty()) {
        auto p = c.indexById.find(m.parentId);
        if (p != c.indexById.end())
            c.messages[size_t(p.value())].threadRepliesCount++;
    }
    // The index holds positions, so it must be written while size() is still the position of the
    // coming message, and before m is moved from. With 4 messages stored, the new one is entered
    // as 4.
    c.indexById.insert(m.id, int(c.messages.size()));
    c.messages.push_back(std::move(m));
    return c.messages.back();
}

// Validates everything first, then stores, then announces: channel stream, each person's user
// stream, activity items and last the callback. A post that fails validation thus leaves no trace
// in the channel.
Message &State::postMessage(const QString &channelId, const QString &senderId, const QString &content,
                            const QString &parentIdIn, const QStringList &attachmentIds, const QString &clientId,
                            const QString &messageType, const QJsonArray &blocks, const QJsonObject &metadata)
{
    Channel &c = channel(channelId);
    if (c.archived)
        fail(422, QStringLiteral("archived"), QStringLiteral("Channel is archived"));
    QString parentId = parentIdIn;
    if (!parentId.isEmpty()) {
        // A reply to a reply is moved to the thread's root. If B answers A and the new message
        // names B as its parent, it is stored under A, and A's reply count is the one that rises.
        const Message &parent = message(c, parentId);
        if (!parent.parentId.isEmpty())
            parentId = parent.parentId; // threads are one level deep
    }
    // All ids are checked before the first upload is tied to the channel below. This also keeps
    // uploads[a] from creating an empty entry for an unknown id.
    for (const QString &a : attachmentIds) {
        if (!uploads.contains(a))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Unknown attachment ") + a);
    }
    Message m;
    m.senderId = senderId;
    m.content = content;
    m.parentId = parentId;
    m.attachmentIds = attachmentIds;
    m.clientId = clientId;
    m.messageType = messageType;
    m.blocks = blocks;
    m.metadata = metadata;
    m.createdAt = nowIso();
    m.mentionedActorIds = parseMentions(content, &m.mentionedDocumentIds);
    for (const QString &a : attachmentIds)
        uploads[a].channelId = c.id;
    // The id is copied out because m is moved into the channel. From here on the message is
    // reached through the index.
    const QString id = appendMessage(c, std::move(m)).id;
    const Message &stored = c.messages[size_t(c.indexById.value(id))];
    const QJsonObject msgJson = messageJson(stored);

    channelEvent(c, QJsonObject{{"type", "new_message"}, {"message", msgJson}});
    // The sender is included, so their other clients see the message too. Each person gets the
    // message first and the unread summary after it, with counts that already include it.
    for (auto it = c.members.begin(); it != c.members.end(); ++it) {
        if (!actors.contains(it.key()) || actors[it.key()].agent)
            continue;
        if (!visibleTo(stored, it.key()))
            continue;
        userEvent(it.key(), QJsonObject{{"type", "new_message"}, {"message", msgJson}});
        sendUnread(c, it.key(), &stored);
    }
    // Mentions become activity items for people only. Mentioning yourself or an agent adds none.
    for (const QString &mentioned : stored.mentionedActorIds) {
        if (mentioned == senderId || actors[mentioned].agent)
            continue;
        activity.push_back(ActivityItem{newId(), QStringLiteral("mention"), {}, stored.senderName, c.id,
                                        preview(stored.content), stored.createdAt, mentioned});
    }
    // The callback runs once the message is stored and announced, so anything it posts in reply
    // gets a higher seq than the message it answers.
    Message &ref = c.messages[size_t(c.indexById.value(id))];
    if (onMessagePosted)
        onMessagePosted(c, ref);
    // The callback may have posted more messages; look the message up again.
    return channel(channelId).messages[size_t(channel(channelId).indexById.value(id))];
}

// Only content, edit time and mentions change; id, position and creation time stay. The new
// mentions replace the old ones but add no activity items, and no unread summaries are sent.
void State::editMessage(const QString &channelId, const QString &messageId, const QString &content)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    if (!m.deletedAt.isEmpty())
        fail(422, QStringLiteral("deleted"), QStringLiteral("Message was deleted"));
    m.content = content;
    m.editedAt = nowIso();
    m.mentionedActorIds = parseMentions(content, &m.mentionedDocumentIds);
    channelEvent(c, QJsonObject{{"type", "message_updated"}, {"message", messageJson(m)}});
}

// Marks the message instead of erasing it, so the positions in indexById stay valid for later
// messages. Deleting twice is harmless: the second call returns before any event. The pin is
// dropped in the same step without a message_unpinned event of its own.
void State::deleteMessage(const QString &channelId, const QString &messageId)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    if (!m.deletedAt.isEmpty())
        return;
    m.deletedAt = nowIso();
    m.pinned = false;
    channelEvent(c, QJsonObject{{"type", "message_deleted"}, {"channelId", c.id}, {"messageId", m.id}});
}

void State::addReaction(const QString &channelId, const QString &messageId, const QString &emoji, const QString &actorId)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    // There is one Reaction per emoji, holding the actors who used it. The same actor adding the
    // same emoji again changes nothing, so it must not produce an event or an activity item
    // either.
    auto it = std::find_if(m.reactions.begin(), m.reactions.end(), [&](const Reaction &r) { return r.emoji == emoji; });
    if (it == m.reactions.end()) {
        m.reactions.push_back(Reaction{emoji, {actorId}});
    } else if (!it->actorIds.contains(actorId)) {
        it->actorIds << actorId;
    } else {
        return;
    }
    channelEvent(c, QJsonObject{{"type", "reaction_added"}, {"channelId", c.id}, {"messageId", m.id},
                                {"emoji", emoji}, {"actorId", actorId}});
    // The author is told about reactions by other actors, but not about their own, and agents
    // collect no activity.
    if (m.senderId != actorId && actors.contains(m.senderId) && !actors[m.senderId].agent)
        activity.push_back(ActivityItem{newId(), QStringLiteral("reaction"), emoji, actors.value(actorId).displayName,
                                        c.id, preview(m.content), nowIso(), m.senderId});
}

void State::removeReaction(const QString &channelId, const QString &messageId, const QString &emoji, const QString &actorId)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    auto it = std::find_if(m.reactions.begin(), m.reactions.end(), [&](const Reaction &r) { return r.emoji == emoji; });
    // Unlike adding twice, removing a reaction that is not there is an error, so the caller learns
    // that nothing changed.
    if (it == m.reactions.end() || !it->actorIds.contains(actorId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Reaction not found"));
    it->actorIds.removeAll(actorId);
    // An emoji without actors is removed altogether, so a Reaction in the list has at least one
    // actor. The iterator is invalid after the erase and is not used again.
    if (it->actorIds.isEmpty())
        m.reactions.erase(it);
    channelEvent(c, QJsonObject{{"type", "reaction_removed"}, {"channelId", c.id}, {"messageId", m.id},
                                {"emoji", emoji}, {"actorId", actorId}});
}

void State::setPinned(const QString &channelId, const QString &messageId, bool pinned)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    if (!m.deletedAt.isEmpty())
        fail(422, QStringLiteral("deleted"), QStringLiteral("Message was deleted"));
    // Asking for the state the message already has sends no event and, when pinned, keeps the
    // original pinnedAt.
    if (m.pinned == pinned)
        return;
    m.pinned = pinned;
    m.pinnedAt = pinned ? nowIso() : QString();
    channelEvent(c, QJsonObject{{"type", pinned ? "message_pinned" : "message_unpinned"}, {"channelId", c.id},
                                {"messageId", m.id}});
}

void State::markRead(const QString &channelId, const QString &userId, const QString &messageId)
{
    Channel &c = channel(channelId);
    if (!c.members.contains(userId))
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this channel"));
    // The membership check above matters here, as operator[] would otherwise add the user to the
    // channel.
    Membership &mem = c.members[userId];
    // Without a message id the target is the newest message; in an empty channel it is -1 and no
    // message is marked.
    int target = int(c.messages.size()) - 1;
    if (!messageId.isEmpty())
        target = c.indexById.value(message(c, messageId).id);
    // The read position only moves forward. With the position at index 7, marking index 4 leaves 7
    // in place, while marking 9 moves it. No position yet, or one that is not in the index, counts
    // as -1, so any message is ahead of it.
    const int current = mem.lastReadMessageId.isEmpty() ? -1 : c.indexById.value(mem.lastReadMessageId, -1);
    if (target > current && target >= 0)
        mem.lastReadMessageId = c.messages[size_t(target)].id;
    // The time is renewed and the event sent even when the position stayed put.
    mem.lastReadAt = nowIso();
    userEvent(userId, QJsonObject{{"type", "read_state_update"}, {"channelId", c.id},
                                  {"count", unreadCount(c, userId)}, {"mentions", mentionCount(c, userId)},
                                  {"lastReadAt", mem.lastReadAt}});
}

// ---- channels ------------------------------------------------------------

Channel &State::createChannel(const QString &name, const QString &type, const QString &description,
                              const QString &creatorId, const QStringList &memberIds, const QJsonObject &metadata)
{
    Channel c;
    c.id = newId();
    c.name = name;
    c.channelType = type;
    c.description = description;
    c.createdAt = nowIso();
    c.creatorId = creatorId;
    c.metadata = metadata;
    Membership owner;
    // A direct conversation has no owner: both sides are plain members.
    owner.role = type == QLatin1String("direct") ? QStringLiteral("member") : QStringLiteral("owner");
    c.members.insert(creatorId, owner);
    // Duplicates and the creator's own id are skipped, so the creator's role is not overwritten by
    // a default Membership. An unknown id fails while the channel is still a local object, so no
    // half-built channel is left in the state.
    for (const QString &id : memberIds) {
        if (!actors.contains(id))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Unknown member ") + id);
        if (!c.members.contains(id))
            c.members.insert(id, Membership{});
    }
    // Copied first, because c is moved from in the next statement.
    const QString id = c.id;
    channels.insert(id, std::move(c));
    channelOrder << id;
    Channel &stored = channels[id];
    // Each person gets the channel as seen by them, hence one channelJson call per member instead
    // of one shared event.
    for (auto it = stored.members.begin(); it != stored.members.end(); ++it) {
        if (!actors[it.key()].agent)
            userEvent(it.key(), QJsonObject{{"type", "channel_added"}, {"channel", channelJson(stored, it.key())},
                                            {"unreadCount", 0}});
    }
    return stored;
}

void State::updateChannel(const QString &channelId, const QJsonObject &changes)
{
    Channel &c = channel(channelId);
    QJsonObject partial;
    // Other keys in the request are ignored. The name comes first on purpose of order: an empty
    // one fails before topic or description has been touched.
    for (const QString &key : {QStringLiteral("name"), QStringLiteral("topic"), QStringLiteral("description")}) {
        if (!changes.contains(key))
            continue;
        const QString v = optString(changes, key);
        if (key == QLatin1String("name")) {
            if (v.trimmed().isEmpty())
                fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("name must not be empty"));
            c.name = v.trimmed();
        } else if (key == QLatin1String("topic")) {
            c.topic = v;
        } else {
            c.description = v;
        }
        partial.insert(key, v);
    }
    // Reached with nothing collected when the request held none of the three keys.
    if (partial.isEmpty())
        fail(422, QStringLiteral("missing_parameter"), QStringLiteral("Nothing to update"));
    const QJsonObject ev{{"type", "channel_updated"}, {"channelId", c.id}, {"channel", partial}};
    membersEvent(c, ev);
    channelEvent(c, ev);
}

void State::addMember(const QString &channelId, const QString &actorId, const QString &role)
{
    Channel &c = channel(channelId);
    // Called for its check alone; the result is not used.
    actor(actorId);
    if (c.members.contains(actorId))
        fail(422, QStringLiteral("already_member"), QStringLiteral("Already a member"));
    Membership m;
    m.role = role;
    // The newcomer starts at the end of the channel, so messages from before they joined are not
    // presented as unread. This agrees with the unreadCount of 0 sent below.
    if (!c.messages.empty())
        m.lastReadMessageId = c.messages.back().id;
    // Inserted before the events are built, since memberJson and the new member count both depend
    // on it.
    c.members.insert(actorId, m);
    channelEvent(c, QJsonObject{{"type", "member_joined"}, {"channelId", c.id}, {"memberId", actorId},
                                {"member", memberJson(c, actorId)}});
    const QJsonObject counted{{"type", "channel_updated"}, {"channelId", c.id},
                              {"channel", QJsonObject{{"membershipsCount", int(c.members.size())}}}};
    membersEvent(c, counted);
    if (!actors[actorId].agent)
        userEvent(actorId, QJsonObject{{"type", "channel_added"}, {"channel", channelJson(c, actorId)}, {"unreadCount", 0}});
}

void State::removeMember(const QString &channelId, const QString &actorId)
{
    Channel &c = channel(channelId);
    if (!c.members.contains(actorId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Not a member"));
    // Removed first, so the count sent is the new one and membersEvent no longer reaches this
    // actor. They get channel_removed on their own stream instead.
    c.members.remove(actorId);
    channelEvent(c, QJsonObject{{"type", "member_left"}, {"channelId", c.id}, {"memberId", actorId}});
    membersEvent(c, QJsonObject{{"type", "channel_updated"}, {"channelId", c.id},
                                {"channel", QJsonObject{{"membershipsCount", int(c.members.size())}}}});
    userEvent(actorId, QJsonObject{{"type", "channel_removed"}, {"channelId", c.id}});
}

void State::archiveChannel(const QString &channelId)
{
    Channel &c = channel(channelId);
    if (c.archived)
        return;
    // From now on postMessage refuses new messages here. Nothing is removed, and archiving again
    // sends no second event.
    c.archived = true;
    const QJsonObject ev{{"type", "channel_archived"}, {"channelId", c.id}};
    membersEvent(c, ev);
    channelEvent(c, ev);
}

void State::destroyChannel(const QString &channelId)
{
    Channel &c = channel(channelId);
    // The announcements must come before the removal: they need the member list, and c refers to
    // nothing once the channel has been taken out of the map.
    const QJsonObject ev{{"type", "channel_removed"}, {"channelId", c.id}};
    membersEvent(c, ev);
    channelEvent(c, ev);
    channelOrder.removeAll(channelId);
    channels.remove(channelId);
}

// ---- projects and missions -----------------------------------------------

void State::announceProject(const Project &p)
{
    // A project whose channel no longer exists is passed over silently.
    auto it = channels.find(p.channelId);
    if (it == channels.end())
        return;
    const QJsonObject pj = projectJson(p);
    QJsonObject ev{{"type", "activity_update"}, {"channelId", p.channelId},
                   {"activity", QJsonObject{{"projectId", p.id}, {"projectLabel", p.label},
                                            {"projectStatus", p.status}, {"progress", pj.value("progress")},
                                            {"tickets", ticketsJson(p)}}}};
    channelEvent(it.value(), ev);
}

QJsonObject State::addMissionEvent(Mission &m, QJsonObject event)
{
    // Missions number their events themselves, apart from the channel's seq. An "at" given by the
    // caller is kept, and the list is not trimmed here.
    event.insert("seq", ++m.seq);
    if (!event.contains("at"))
        event.insert("at", nowIso());
    m.events.append(event);
    if (broadcaster)
        broadcaster->toMissionStream(m.id, event);
    return event;
}

void State::setMissionStatus(Mission &m, const QString &status)
{
    m.status = status;
    addMissionEvent(m, QJsonObject{{"type", "status"}, {"status", status}});
    // The status is mirrored into the channel's metadata so that channel views can show it. The
    // mission event above is sent even if the channel is gone.
    auto it = channels.find(m.channelId);
    if (it == channels.end())
        return;
    Channel &c = it.value();
    // toObject returns a copy, so the changed object has to be put back into the metadata. Its
    // other keys survive, and site_url is written only when the mission has one.
    QJsonObject mission = c.metadata.value("mission").toObject();
    mission.insert("tarsel_status", status);
    if (!m.siteUrl.isEmpty())
        mission.insert("site_url", m.siteUrl);
    c.metadata.insert("mission", mission);
    membersEvent(c, QJsonObject{{"type", "channel_updated"}, {"channelId", c.id},
                                {"channel", QJsonObject{{"metadata", c.metadata}}}});
}

} // namespace dev
