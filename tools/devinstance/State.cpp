/*
 * Finds records in the in-memory world, decides who may see them, and turns them into JSON for the
 * wire. The hashes in State serve look-up by id, while the matching order lists fix the sequence
 * in which channels and projects are walked. channelJson draws on the visibility, counting and
 * preview helpers, so its result depends on the user it is built for; messageJson takes no user
 * and leaves the visibleTo check to its caller. Nothing here sends an event.
 */
#include "State.h"

#include <QRegularExpression>

namespace dev {

State::State() = default;

// Relies on fail() throwing, because the iterator would be at the end otherwise. The reference
// points into the hash, so don't keep it across an insert into channels.
Channel &State::channel(const QString &id)
{
    auto it = channels.find(id);
    if (it == channels.end())
        fail(404, QStringLiteral("not_found"), QStringLiteral("Channel not found"));
    return it.value();
}

// Membership is tested first, so members keep sight of an archived or non-public channel. Everyone
// else sees a public channel only until it is archived.
bool State::canSee(const Channel &c, const QString &userId) const
{
    if (c.members.contains(userId))
        return true;
    return c.channelType == QLatin1String("public") && !c.archived;
}

// A hidden channel gives the same 404 as an absent one, so the reply doesn't reveal that the id
// exists.
Channel &State::visibleChannel(const QString &id, const QString &userId)
{
    Channel &c = channel(id);
    if (!canSee(c, userId))
        fail(404, QStringLiteral("not_found"), QStringLiteral("Channel not found"));
    return c;
}

// indexById holds positions in c.messages, so erasing or reordering messages without rebuilding it
// would return the wrong one. The reference lasts only until the vector reallocates. Messages with
// deletedAt set are found too.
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

// An empty value means the message is for everyone. Otherwise only the named user passes, and even
// the sender is refused unless named.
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
    // Tokens must be reduced to their labels before the marks go: stripping "#" first would turn
    // "#[general](ab12)" into "[general](ab12)", which the token pattern no longer matches. In the
    // right order it becomes "general".
    s.replace(token, QStringLiteral("\\1"));
    s.remove(marks);
    s.replace(spaces, QStringLiteral(" "));
    s = s.trimmed();
    // The limit includes the ellipsis: 80 characters pass unchanged, while 81 become 79 plus the
    // ellipsis.
    if (s.size() > 80)
        s = s.left(79) + QChar(0x2026);
    return s;
}

// Walks from the newest message back, skipping replies, deleted messages and those meant for
// another user. Returns null when none is left; the pointer is into c.messages and doesn't survive
// its growth.
const Message *State::lastTopLevel(const Channel &c, const QString &forUser) const
{
    for (auto it = c.messages.rbegin(); it != c.messages.rend(); ++it) {
        if (it->parentId.isEmpty() && it->deletedAt.isEmpty() && visibleTo(*it, forUser))
            return &*it;
    }
    return nullptr;
}

// The shared test behind both counters: a user's own messages, replies, deleted messages and those
// meant for someone else never count.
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
    // Counting begins just after the last read message: index 4 gives start 5. An id missing from
    // indexById gives -1 + 1 = 0, so the whole channel is counted, as when nothing has been read.
    if (!mem->lastReadMessageId.isEmpty())
        start = c.indexById.value(mem->lastReadMessageId, -1) + 1;
    int n = 0;
    for (size_t i = size_t(start); i < c.messages.size(); ++i)
        n += counts(*this, c.messages[i], userId) ? 1 : 0;
    return n;
}

// Uses the same starting point and test as unreadCount, so the result can't exceed it. Keep the
// two in step when either changes.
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
        // On a const hash, operator[] yields a default Channel for an unknown id. That one has no
        // members, so a stale entry in channelOrder is skipped.
        const Channel &c = channels[id];
        if (!c.archived && c.members.contains(userId))
            out << id;
    }
    return out;
}

// Scans the whole of projectOrder without stopping early, so a later match replaces an earlier
// one. Null means the channel has no project in a live status.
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
        // Non-members get an explicit null role and isMember false, and no unread count. For
        // members the isMember key is left out.
        o.insert("memberRole", QJsonValue::Null);
        o.insert("isMember", false);
    }
    if (c.channelType == QLatin1String("direct")) {
        QStringList names;
        QString other;
        // A direct channel is named after the others in it. Members are sorted by id, so with a1,
        // b2 and c3 known, b2 sees the names of a1 and c3 joined, and otherMemberId is a1. If no
        // other member is a known actor, the stored name stays.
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
    // Percent-encoding keeps a slash or space in the name from breaking the path: "my file.pdf"
    // becomes "my%20file.pdf". Passing both values to one arg() call keeps those percent signs
    // from being read as place markers.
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
    // Ids with no stored upload are left out, so the array can be shorter than attachmentIds.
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
    // Blocks are held back once a message is deleted, matching the "[deleted]" placeholder that
    // replaces its content.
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
    // Agents always count as online. The demo user is online only while the broadcaster reports a
    // connection, so a null broadcaster means offline; other people follow their presence, where
    // anything but "offline" counts.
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

// Progress is counted from the tickets on each call, so it can't drift from them: two done out of
// five give done 2 and total 5.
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

// Collects ids in order of first appearance, without repeats. Only the id in parentheses is
// checked, not the label, and it must be lowercase hex digits or dashes to match.
QStringList State::parseMentions(const QString &content, QStringList *documentIds) const
{
    static const QRegularExpression token(QStringLiteral("([@+#])\\[[^\\]]*\\]\\(([0-9a-f-]+)\\)"));
    QStringList ids;
    auto it = token.globalMatch(content);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString id = m.captured(2);
        // With a1 a known actor and d2 a known document, "@[Ana](a1) +[Plan](d2) #[general](c3)"
        // returns a1 and appends d2 to documentIds. Channel tokens and unknown ids are dropped.
        // The caller's list isn't cleared first, and a null one skips documents.
        if (m.captured(1) == QLatin1String("@") && actors.contains(id) && !ids.contains(id))
            ids << id;
        else if (m.captured(1) == QLatin1String("+") && documentIds && documents.contains(id) && !documentIds->contains(id))
            *documentIds << id;
    }
    return ids;
}

} // namespace dev
