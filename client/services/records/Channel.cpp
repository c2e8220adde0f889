/*
 * Reads channel records from JSON, writes them back and combines partial updates with a held copy.
 * The bit mask in present ties these together: reading marks the fields that came with the record,
 * writing emits the marked ones, and merging copies only those marked in the update. The
 * last-message fields are the exception, since they may hold values without a mark, and both
 * writing and carrying them over allow for that. Mission details stay inside the metadata object
 * and are parsed on request.
 */
#include "Channel.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

MissionMeta MissionMeta::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MissionMeta m;
    m.missionId = text(o, "mission_id"_L1);
    m.agentName = text(o, "agent_name"_L1);
    m.siteUrl = text(o, "site_url"_L1);
    m.tarselStatus = text(o, "tarsel_status"_L1);
    return m;
}

// A status outside both lists, such as an empty one, is neither active nor final, so one test is
// not the negation of the other.
bool MissionMeta::isActiveStatus(const QString &s)
{
    return s == "queued"_L1 || s == "claimed"_L1 || s == "provisioned"_L1 || s == "running"_L1
        || s == "needs_input"_L1 || s == "harvested"_L1;
}

bool MissionMeta::isFinalStatus(const QString &s)
{
    return s == "done"_L1 || s == "failed"_L1 || s == "cancelled"_L1;
}


Channel Channel::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Channel c;
    // An alias, so every mark set through p lands directly in the record being built.
    quint32 &p = c.present;
    readText(o, "id"_L1, c.id, p, Id);
    readText(o, "name"_L1, c.name, p, Name);
    readText(o, "channelType"_L1, c.channelType, p, ChannelType);
    readText(o, "description"_L1, c.description, p, Description);
    readText(o, "topic"_L1, c.topic, p, Topic);
    readText(o, "createdAt"_L1, c.createdAt, p, CreatedAt);
    readText(o, "creatorName"_L1, c.creatorName, p, CreatorName);
    // A count of 0 is still marked when the key is there; the mark, not the value, tells it from a
    // missing count.
    if (auto n = optInteger(o, "membershipsCount"_L1)) {
        c.membershipsCount = *n;
        p |= MembershipsCount;
    }
    readText(o, "memberRole"_L1, c.memberRole, p, MemberRole);
    if (auto b = optBool(o, "isFavorite"_L1)) {
        c.isFavorite = *b;
        p |= IsFavorite;
    }
    // An empty preference means the default, like an absent one.
    const QString pref = text(o, "notificationPreference"_L1);
    if (!pref.isEmpty()) {
        c.notificationPreference = pref;
        p |= NotificationPreference;
    }
    readText(o, "lastMessageAt"_L1, c.lastMessageAt, p, LastMessageAt);
    readText(o, "lastMessagePreview"_L1, c.lastMessagePreview, p, LastMessagePreview);
    readText(o, "lastMessageSenderName"_L1, c.lastMessageSenderName, p, LastMessageSenderName);
    readText(o, "otherMemberId"_L1, c.otherMemberId, p, OtherMemberId);
    readText(o, "otherMemberType"_L1, c.otherMemberType, p, OtherMemberType);
    const QJsonValue meta = o.value("metadata"_L1);
    // Metadata that is null or of another type counts as absent, so a later merge leaves the held
    // object alone.
    if (meta.isObject()) {
        c.metadata = meta.toObject();
        p |= Metadata;
    }
    return c;
}

// Unmarked fields are left out rather than written as defaults, so a partial record stays partial.
QJsonObject Channel::toJson() const
{
    QJsonObject o;
    const auto put = [&](Field f, const char16_t *key, const QJsonValue &v) {
        if (present & f)
            o.insert(QString::fromUtf16(key), v);
    };
    put(Id, u"id", id);
    put(Name, u"name", name);
    put(ChannelType, u"channelType", channelType);
    put(Description, u"description", description);
    put(Topic, u"topic", topic);
    put(CreatedAt, u"createdAt", createdAt);
    put(CreatorName, u"creatorName", creatorName);
    put(MembershipsCount, u"membershipsCount", membershipsCount);
    put(MemberRole, u"memberRole", memberRole);
    put(IsFavorite, u"isFavorite", isFavorite);
    put(NotificationPreference, u"notificationPreference", notificationPreference);
    // The last-message fields are also set by hand without their bits.
    const auto putLast = [&](Field f, const char16_t *key, const QString &v) {
        // A marked field is written even when empty; an unmarked one only when it has text. A
        // preview "Hi" set without its bit is therefore still saved.
        if ((present & f) || !v.isEmpty())
            o.insert(QString::fromUtf16(key), v);
    };
    putLast(LastMessageAt, u"lastMessageAt", lastMessageAt);
    putLast(LastMessagePreview, u"lastMessagePreview", lastMessagePreview);
    putLast(LastMessageSenderName, u"lastMessageSenderName", lastMessageSenderName);
    put(OtherMemberId, u"otherMemberId", otherMemberId);
    put(OtherMemberType, u"otherMemberType", otherMemberType);
    put(Metadata, u"metadata", metadata);
    return o;
}

// Applies a partial update. One marked only with Topic and holding an empty topic clears the held
// topic and leaves the name as it was. Unmarked values in the update are ignored, so a last
// message set by hand must have its bits set to get through here.
void Channel::merge(const Channel &u)
{
    const quint32 f = u.present;
    if (f & Id) id = u.id;
    if (f & Name) name = u.name;
    if (f & ChannelType) channelType = u.channelType;
    if (f & Description) description = u.description;
    if (f & Topic) topic = u.topic;
    if (f & CreatedAt) createdAt = u.createdAt;
    if (f & CreatorName) creatorName = u.creatorName;
    if (f & MembershipsCount) membershipsCount = u.membershipsCount;
    if (f & MemberRole) memberRole = u.memberRole;
    if (f & IsFavorite) isFavorite = u.isFavorite;
    if (f & NotificationPreference) notificationPreference = u.notificationPreference;
    if (f & LastMessageAt) lastMessageAt = u.lastMessageAt;
    if (f & LastMessagePreview) lastMessagePreview = u.lastMessagePreview;
    if (f & LastMessageSenderName) lastMessageSenderName = u.lastMessageSenderName;
    if (f & OtherMemberId) otherMemberId = u.otherMemberId;
    if (f & OtherMemberType) otherMemberType = u.otherMemberType;
    // Replaced as a whole, not key by key: an update whose metadata has no "mission" drops the
    // held mission.
    if (f & Metadata) metadata = u.metadata;
    // Marks only accumulate, so a field once known stays known after later partial updates.
    present |= f;
}

// Fills the gaps of a newer record from the one it replaces. A marked field wins even when empty.
void Channel::keepLastMessageFrom(const Channel &previous)
{
    // Values set by hand on the held copy count even when never marked.
    if (!(present & LastMessageAt))
        lastMessageAt = previous.lastMessageAt;
    if (!(present & LastMessagePreview))
        lastMessagePreview = previous.lastMessagePreview;
    if (!(present & LastMessageSenderName))
        lastMessageSenderName = previous.lastMessageSenderName;
    // Must come after the three checks: taking over the old marks first would make the missing
    // fields look present and skip their copy. A value that was unmarked before stays unmarked,
    // and toJson still writes it if it has text.
    present |= previous.present & LastMessageFields;
}

// Parsed anew on each call, so it follows the current metadata; changing the returned copy does
// not alter the channel.
MissionMeta Channel::mission() const { return MissionMeta::fromJson(metadata.value("mission"_L1)); }
