/*
 * Reads the people and agents of the chat from JSON into value records: the signed-in user, search
 * hits, mentionable actors, channel members and agents. Only the user's record is also written
 * back to JSON, under the same keys it is read from.
 */
#include "Participants.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

CurrentUser CurrentUser::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    CurrentUser u;
    u.id = text(o, "id"_L1);
    u.firstName = text(o, "firstName"_L1);
    u.lastName = text(o, "lastName"_L1);
    u.displayName = text(o, "displayName"_L1);
    u.email = text(o, "email"_L1);
    u.avatarUrl = text(o, "avatarUrl"_L1);
    return u;
}

// Works on a copy, so the record itself keeps the empty displayName the server sent and toJson on
// it does not write the fallback.
CurrentUser CurrentUser::derived() const
{
    CurrentUser u = *this;
    if (u.displayName.isEmpty())
        u.displayName = !email.isEmpty() ? email : u"Utilisateur"_s;
    return u;
}

// Writes the fields as held. The avatar key is left out when there is none, while the other keys
// are written even when empty.
QJsonObject CurrentUser::toJson() const
{
    QJsonObject o{{u"id"_s, id},
                  {u"firstName"_s, firstName},
                  {u"lastName"_s, lastName},
                  {u"displayName"_s, displayName},
                  {u"email"_s, email}};
    if (!avatarUrl.isEmpty())
        o.insert(u"avatarUrl"_s, avatarUrl);
    return o;
}

ActorSearchHit ActorSearchHit::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    ActorSearchHit h;
    h.id = text(o, "id"_L1);
    h.displayName = text(o, "displayName"_L1);
    h.type = text(o, "type"_L1);
    h.avatarUrl = text(o, "avatarUrl"_L1);
    return h;
}

MentionableActor MentionableActor::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MentionableActor a;
    a.id = text(o, "id"_L1);
    a.label = firstText(o, {"name"_L1, "displayName"_L1, "label"_L1});
    a.type = text(o, "type"_L1);
    // The default is true here, unlike Member's `online`, so an actor without the key is not shown
    // as outside the channel.
    a.isMember = boolean(o, "isMember"_L1, true);
    return a;
}

Member Member::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Member m;
    m.id = text(o, "id"_L1);
    m.name = text(o, "name"_L1);
    m.type = text(o, "type"_L1);
    m.role = text(o, "role"_L1);
    m.online = boolean(o, "online"_L1);
    return m;
}

Agent Agent::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Agent a;
    a.id = text(o, "id"_L1);
    a.displayName = text(o, "displayName"_L1);
    a.model = text(o, "model"_L1);
    a.description = text(o, "description"_L1);
    // Only the count is kept; the tools themselves are dropped here.
    a.toolCount = int(array(o, "tools"_L1).size());
    return a;
}
