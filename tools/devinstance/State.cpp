#include "State.h"

#include <QRegularExpression>

namespace dev {

State::State() = default;

Channel &State::channel(const QString &id)
{
    auto it = channels.find(id);
    if (it == channels.end())
        fail(404, QStringLiteral("not_found"), QStringLiteral("Channel not found"));
    return it.value();
}

bool State::canSee(const Channel &c, const QString &userId) const
{
    if (c.members.contains(userId))
        return true;
    return c.channelType == QLatin1String("public") && !c.archived;
}

Channel &State::visibleChannel(const QString &id, const QString &userId)
{
    Channel &c = channel(id);
    if (!canSee(c, userId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Channel not found"));
    return c;
}

Message &State::message(Channel &c, const QString &messageId)
{
    auto it = c.indexById.find(messageId);
    if (it == c.indexById.end())
        fail(404, QStringLiteral("not_found"), QStringLiteral("Message not found"));
    return c.messages[size_t(it.value())];
}

const Actor &State::actor(const QString &id) const
{
    auto it = actors.find(id);
    if (it == actors.end())
        fail(404, QStringLiteral("not_found"), QStringLiteral("Actor not found"));
    return it.value();
}

bool State::visibleTo(const Message &m, const QString &userId) const
{
    const QString v = m.visibleTo();
    return v.isEmpty() || v == userId;
}

QString State::preview(const QString &content) const
{
    static const QRegularExpression token(QStringLiteral("[@+#]\\[([^\\]]*)\\]\\([0-9a-f-]+\\)"));
    static const QRegularExpression marks(QStringLiteral("[*_~`#>]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = content;
    s.replace(token, QStringLiteral("\\1"));
    s.remove(marks);
    s.replace(spaces, QStringLiteral(" "));
    s = s.trimmed();
    if (s.size() > 80)
        s = s.left(79) + QChar(0x2026);
    return s;
}

const Message *State::lastTopLevel(const Channel &c, const QString &forUser) const
{
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
        if (it->parentId.isEmpty() && it->deletedAt.isEmpty() && visibleTo(*it, forUser))
            return &*it;
    }
    return nullptr;
}

static bool counts(const State &s, const Message &m, const QString &userId)
{
    return m.parentId.isEmpty() && m.deletedAt.isEmpty() && m.senderId != userId && s.visibleTo(m, userId);
}

int State::unreadCount(const Channel &c, const QString &userId) const
{
    auto mem = c.members.find(userId);
    if (mem == c.members.end())
        return 0;
    int start = 0;
    if (!mem->lastReadMessageId.isEmpty())
        start = c.indexById.value(mem->lastReadMessageId, -1) + 1;
    int n = 0;
    for (size_t i = size_t(start); i < c.messages.size(); ++i)
        n += counts(*this, c.messages[i], userId) ? 1 : 0;
    return n;
}

int State::mentionCount(const Channel &c, const QString &userId) const
{
    auto mem = c.members.find(userId);
    if (mem == c.members.end())
        return 0;
    int start = 0;
    if (!mem->lastReadMessageId.isEmpty())
        start = c.indexById.value(mem->lastReadMessageId, -1) + 1;
    int n = 0;
    for (size_t i = size_t(start); i < c.messages.size(); ++i) {
        const Message &m = c.messages[i];
        if (counts(*this, m, userId) && m.mentionedActorIds.contains(userId))
            ++n;
    }
    return n;
}

QStringList State::channelsOf(const QString &userId) const
{
    QStringList out;
    for (const QString &id : channelOrder) {
        const Channel &c = channels[id];
        if (!c.archived && c.members.contains(userId))
            out << id;
    }
    return out;
}

Project *State::activeProjectOf(const QString &channelId)
{
    static const QStringList live{QStringLiteral("pending_approval"), QStringLiteral("active"),
                                  QStringLiteral("in_progress"), QStringLiteral("paused")};
    Project *found = nullptr;
    for (const QString &id : projectOrder) {
        Project &p = projects[id];
        if (p.channelId == channelId && live.contains(p.status))
            found = &p; // the newest live one wins
    }
    return found;
}

QJsonObject State::userJson(const Actor &a) const
{
    QJsonObject o{{"id", a.id}, {"firstName", a.firstName}, {"lastName", a.lastName},
                  {"displayName", a.displayName}, {"email", a.email}};
    if (!a.avatarUrl.isEmpty())
        o.insert("avatarUrl", a.avatarUrl);
    return o;
}

QJsonObject State::channelJson(const Channel &c, const QString &forUser) const
{
    QJsonObject o{{"id", c.id}, {"name", c.name}, {"channelType", c.channelType},
                  {"createdAt", c.createdAt}, {"membershipsCount", int(c.members.size())}};
    if (!c.description.isEmpty())
        o.insert("description", c.description);
    if (!c.topic.isEmpty())
        o.insert("topic", c.topic);
    if (actors.contains(c.creatorId))
        o.insert("creatorName", actors[c.creatorId].displayName);
    if (c.archived)
        o.insert("archived", true);
    auto mem = c.members.find(forUser);
    if (mem != c.members.end()) {
        o.insert("memberRole", mem->role);
        o.insert("isFavorite", mem->favorite);
        o.insert("notificationPreference", mem->notificationPreference);
        o.insert("unreadCount", unreadCount(c, forUser));
    } else {
        o.insert("memberRole", QJsonValue::Null);
        o.insert("isMember", false);
    }
    if (c.channelType == QLatin1String("direct")) {
        QStringList names;
        QString other;
        for (auto it = c.members.begin(); it != c.members.end(); ++it) {
            if (it.key() == forUser || !actors.contains(it.key()))
                continue;
            if (other.isEmpty())
                other = it.key();
            names << actors[it.key()].displayName;
        }
        if (!names.isEmpty())
            o.insert("name", names.join(QStringLiteral(", ")));
        if (!other.isEmpty()) {
            o.insert("otherMemberId", other);
            o.insert("otherMemberType", actors[other].typeName());
        }
    }
    if (const Message *last = lastTopLevel(c, forUser)) {
        o.insert("lastMessageAt", last->createdAt);
        o.insert("lastMessagePreview", preview(last->content));
        o.insert("lastMessageSenderName", last->senderName);
    }
    if (!c.metadata.isEmpty())
        o.insert("metadata", c.metadata);
    return o;
}

QJsonObject State::attachmentJson(const Upload &u) const
{
    const QString url = QStringLiteral("/uploads/%1/%2").arg(u.id, QString::fromLatin1(QUrl::toPercentEncoding(u.name)));
    QJsonObject o{{"id", u.id}, {"name", u.name}, {"url", url}, {"contentType", u.contentType},
                  {"size", qint64(u.data.size())}};
    if (u.contentType.startsWith(QLatin1String("image/")))
        o.insert("previewUrl", url);
    if (!u.documentId.isEmpty())
        o.insert("attachableId", u.documentId);
    if (actors.contains(u.uploaderId))
        o.insert("sharedBy", actors[u.uploaderId].displayName);
    return o;
}

QJsonObject State::messageJson(const Message &m) const
{
    QJsonArray atts;
    for (const QString &id : m.attachmentIds) {
        auto it = uploads.find(id);
        if (it != uploads.end())
            atts.append(attachmentJson(it.value()));
    }
    QJsonArray reactions;
    for (const Reaction &r : m.reactions)
        reactions.append(QJsonObject{{"emoji", r.emoji}, {"count", int(r.actorIds.size())},
                                     {"actorIds", QJsonArray::fromStringList(r.actorIds)}});
    QJsonObject o{{"id", m.id}, {"channelId", m.channelId}, {"senderId", m.senderId},
                  {"senderType", m.senderType}, {"senderName", m.senderName},
                  {"content", m.deletedAt.isEmpty() ? m.content : QStringLiteral("[deleted]")},
                  {"messageType", m.messageType}, {"threadRepliesCount", m.threadRepliesCount},
                  {"createdAt", m.createdAt}, {"pinned", m.pinned}, {"attachments", atts},
                  {"reactions", reactions},
                  {"mentionedActorIds", QJsonArray::fromStringList(m.mentionedActorIds)},
                  {"mentionedDocumentIds", QJsonArray::fromStringList(m.mentionedDocumentIds)}};
    if (!m.parentId.isEmpty())
        o.insert("parentId", m.parentId);
    if (!m.clientId.isEmpty())
        o.insert("clientId", m.clientId);
    if (!m.editedAt.isEmpty())
        o.insert("editedAt", m.editedAt);
    if (!m.deletedAt.isEmpty())
        o.insert("deletedAt", m.deletedAt);
    if (!m.blocks.isEmpty() && m.deletedAt.isEmpty())
        o.insert("blocks", m.blocks);
    if (!m.metadata.isEmpty())
        o.insert("metadata", m.metadata);
    return o;
}

QJsonObject State::documentJson(const Document &d) const
{
    QJsonObject o{{"id", d.id}, {"name", d.name}, {"size", d.size}};
    if (!d.path.isEmpty())
        o.insert("path", d.path);
    if (!d.contentType.isEmpty())
        o.insert("contentType", d.contentType);
    return o;
}

QJsonObject State::memberJson(const Channel &c, const QString &actorId) const
{
    const Actor &a = actors[actorId];
    const bool online = a.agent || (actorId == demoUserId && broadcaster && broadcaster->isConnected(actorId))
        || (actorId != demoUserId && a.presence != QLatin1String("offline"));
    return QJsonObject{{"id", a.id}, {"name", a.displayName}, {"type", a.agent ? QStringLiteral("Agent") : QStringLiteral("User")},
                       {"role", c.members.value(actorId).role}, {"online", online}};
}

QJsonArray State::ticketsJson(const Project &p) const
{
    QJsonArray out;
    for (const Ticket &t : p.tickets) {
        QJsonObject o{{"id", t.id}, {"title", t.title}, {"status", t.status}, {"assigneeType", t.assigneeType}};
        if (!t.subtasks.isEmpty())
            o.insert("subtasks", t.subtasks);
        out.append(o);
    }
    return out;
}

QJsonObject State::projectJson(const Project &p) const
{
    int done = 0;
    for (const Ticket &t : p.tickets)
        done += t.status == QLatin1String("done") ? 1 : 0;
    QJsonObject o{{"id", p.id}, {"label", p.label}, {"status", p.status}, {"channelId", p.channelId},
                  {"progress", QJsonObject{{"done", done}, {"total", int(p.tickets.size())}}}};
    if (!p.completedAt.isEmpty())
        o.insert("completedAt", p.completedAt);
    return o;
}

QStringList State::parseMentions(const QString &content, QStringList *documentIds) const
{
    static const QRegularExpression token(QStringLiteral("([@+#])\\[[^\\]]*\\]\\(([0-9a-f-]+)\\)"));
    QStringList ids;
    auto it = token.globalMatch(content);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString id = m.captured(2);
        if (m.captured(1) == QLatin1String("@") && actors.contains(id) && !ids.contains(id))
            ids << id;
        else if (m.captured(1) == QLatin1String("+") && documentIds && documents.contains(id) && !documentIds->contains(id))
            *documentIds << id;
    }
    return ids;
}

// ---- events --------------------------------------------------------------

QJsonObject State::channelEvent(Channel &c, QJsonObject event, const QString &exceptUserId)
{
    event.insert("seq", ++c.seq);
    c.history.push_back(event);
    while (int(c.history.size()) > eventRetention) {
        c.trimmedThrough = c.history.front().value("seq").toInteger();
        c.history.pop_front();
    }
    if (broadcaster)
        broadcaster->toChannelStream(c.id, event, exceptUserId);
    return event;
}

QJsonObject State::recordChannelEvent(Channel &c, QJsonObject event, qint64 seq)
{
    event.insert("seq", seq);
    auto pos = c.history.begin();
    while (pos != c.history.end() && pos->value("seq").toInteger() < seq)
        ++pos;
    c.history.insert(pos, event);
    c.seq = std::max(c.seq, seq);
    if (broadcaster)
        broadcaster->toChannelStream(c.id, event, {});
    return event;
}

void State::userEvent(const QString &userId, const QJsonObject &event)
{
    if (broadcaster)
        broadcaster->toUserStream(userId, event);
}

void State::membersEvent(const Channel &c, const QJsonObject &event)
{
    for (auto it = c.members.begin(); it != c.members.end(); ++it) {
        if (actors.contains(it.key()) && !actors[it.key()].agent)
            userEvent(it.key(), event);
    }
}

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
    if (trigger && trigger->senderId != userId && visibleTo(*trigger, userId))
        ev.insert("notification", QJsonObject{{"senderId", trigger->senderId}, {"senderName", trigger->senderName},
                                              {"content", trigger->content}});
    userEvent(userId, ev);
}

// ---- messages ------------------------------------------------------------

Message &State::appendMessage(Channel &c, Message m)
{
    m.channelId = c.id;
    if (m.id.isEmpty())
        m.id = newId();
    if (m.senderName.isEmpty() && actors.contains(m.senderId))
        m.senderName = actors[m.senderId].displayName;
    if (m.senderType.isEmpty() && actors.contains(m.senderId))
        m.senderType = actors[m.senderId].typeName();
    if (!m.parentId.isEmpty()) {
        auto p = c.indexById.find(m.parentId);
        if (p != c.indexById.end())
            c.messages[size_t(p.value())].threadRepliesCount++;
    }
    c.indexById.insert(m.id, int(c.messages.size()));
    c.messages.push_back(std::move(m));
    return c.messages.back();
}

Message &State::postMessage(const QString &channelId, const QString &senderId, const QString &content,
                            const QString &parentIdIn, const QStringList &attachmentIds, const QString &clientId,
                            const QString &messageType, const QJsonArray &blocks, const QJsonObject &metadata)
{
    Channel &c = channel(channelId);
    if (c.archived)
        fail(422, QStringLiteral("archived"), QStringLiteral("Channel is archived"));
    QString parentId = parentIdIn;
    if (!parentId.isEmpty()) {
        const Message &parent = message(c, parentId);
        if (!parent.parentId.isEmpty())
            parentId = parent.parentId; // threads are one level deep
    }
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
    const QString id = appendMessage(c, std::move(m)).id;
    const Message &stored = c.messages[size_t(c.indexById.value(id))];
    const QJsonObject msgJson = messageJson(stored);

    channelEvent(c, QJsonObject{{"type", "new_message"}, {"message", msgJson}});
    for (auto it = c.members.begin(); it != c.members.end(); ++it) {
        if (!actors.contains(it.key()) || actors[it.key()].agent)
            continue;
        if (!visibleTo(stored, it.key()))
            continue;
        userEvent(it.key(), QJsonObject{{"type", "new_message"}, {"message", msgJson}});
        sendUnread(c, it.key(), &stored);
    }
    for (const QString &mentioned : stored.mentionedActorIds) {
        if (mentioned == senderId || actors[mentioned].agent)
            continue;
        activity.push_back(ActivityItem{newId(), QStringLiteral("mention"), {}, stored.senderName, c.id,
                                        preview(stored.content), stored.createdAt, mentioned});
    }
    Message &ref = c.messages[size_t(c.indexById.value(id))];
    if (onMessagePosted)
        onMessagePosted(c, ref);
    // The callback may have posted more messages; look the message up again.
    return channel(channelId).messages[size_t(channel(channelId).indexById.value(id))];
}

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
    if (m.senderId != actorId && actors.contains(m.senderId) && !actors[m.senderId].agent)
        activity.push_back(ActivityItem{newId(), QStringLiteral("reaction"), emoji, actors.value(actorId).displayName,
                                        c.id, preview(m.content), nowIso(), m.senderId});
}

void State::removeReaction(const QString &channelId, const QString &messageId, const QString &emoji, const QString &actorId)
{
    Channel &c = channel(channelId);
    Message &m = message(c, messageId);
    auto it = std::find_if(m.reactions.begin(), m.reactions.end(), [&](const Reaction &r) { return r.emoji == emoji; });
    if (it == m.reactions.end() || !it->actorIds.contains(actorId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Reaction not found"));
    it->actorIds.removeAll(actorId);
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
    Membership &mem = c.members[userId];
    int target = int(c.messages.size()) - 1;
    if (!messageId.isEmpty())
        target = c.indexById.value(message(c, messageId).id);
    const int current = mem.lastReadMessageId.isEmpty() ? -1 : c.indexById.value(mem.lastReadMessageId, -1);
    if (target > current && target >= 0)
        mem.lastReadMessageId = c.messages[size_t(target)].id;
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
    owner.role = type == QLatin1String("direct") ? QStringLiteral("member") : QStringLiteral("owner");
    c.members.insert(creatorId, owner);
    for (const QString &id : memberIds) {
        if (!actors.contains(id))
            fail(422, QStringLiteral("invalid_parameter"), QStringLiteral("Unknown member ") + id);
        if (!c.members.contains(id))
            c.members.insert(id, Membership{});
    }
    const QString id = c.id;
    channels.insert(id, std::move(c));
    channelOrder << id;
    Channel &stored = channels[id];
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
    if (partial.isEmpty())
        fail(422, QStringLiteral("missing_parameter"), QStringLiteral("Nothing to update"));
    const QJsonObject ev{{"type", "channel_updated"}, {"channelId", c.id}, {"channel", partial}};
    membersEvent(c, ev);
    channelEvent(c, ev);
}

void State::addMember(const QString &channelId, const QString &actorId, const QString &role)
{
    Channel &c = channel(channelId);
    actor(actorId);
    if (c.members.contains(actorId))
        fail(422, QStringLiteral("already_member"), QStringLiteral("Already a member"));
    Membership m;
    m.role = role;
    if (!c.messages.empty())
        m.lastReadMessageId = c.messages.back().id;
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
    c.archived = true;
    const QJsonObject ev{{"type", "channel_archived"}, {"channelId", c.id}};
    membersEvent(c, ev);
    channelEvent(c, ev);
}

void State::destroyChannel(const QString &channelId)
{
    Channel &c = channel(channelId);
    const QJsonObject ev{{"type", "channel_removed"}, {"channelId", c.id}};
    membersEvent(c, ev);
    channelEvent(c, ev);
    channelOrder.removeAll(channelId);
    channels.remove(channelId);
}

// ---- projects and missions -----------------------------------------------

void State::announceProject(const Project &p)
{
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
    auto it = channels.find(m.channelId);
    if (it == channels.end())
        return;
    Channel &c = it.value();
    QJsonObject mission = c.metadata.value("mission").toObject();
    mission.insert("tarsel_status", status);
    if (!m.siteUrl.isEmpty())
        mission.insert("site_url", m.siteUrl);
    c.metadata.insert("mission", mission);
    membersEvent(c, QJsonObject{{"type", "channel_updated"}, {"channelId", c.id},
                                {"channel", QJsonObject{{"metadata", c.metadata}}}});
}

} // namespace dev
