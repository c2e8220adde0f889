/*
 * Decides what a role may do in a channel, how members are grouped and filtered, and how names,
 * dates, ids and preferences are worded. The functions keep no state and work from their arguments
 * and the text catalogue. Roles and channel types are compared as exact strings, so an unknown
 * role counts as neither admin nor owner.
 */
#include "DetailsRules.h"

#include "TextCatalogue.h"

#include <QDateTime>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace DetailsRules {

QString prefixedName(const QString &name, const QString &channelType)
{
    // Every type but "private" gets the sign: "general" becomes "# general".
    return channelType == "private"_L1 ? name : u"# "_s + name;
}

QString createdLine(const QString &creatorName, const QString &createdAt)
{
    QString out = creatorName.isEmpty() ? u"—"_s : creatorName;
    const QDateTime at = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    // A time that cannot be parsed leaves just the name or the dash. The day is the viewer's:
    // 23:30 UTC falls on the next day two hours further east.
    if (at.isValid()) {
        const QString day = TextCatalogue::locale().toString(at.toLocalTime().date(), u"d MMMM yyyy"_s);
        out += u' ' + TextCatalogue::text(u"common.detailsOnDate"_s, {{u"date"_s, day}});
    }
    return out;
}

QString shortId(const QString &id)
{
    // "ab12cd34ef56" gives "AB12CD34EF"; a shorter id is shown whole.
    return id.left(10).toUpper();
}

bool isAdmin(const QString &memberRole)
{
    // An owner counts as admin too, so rules that ask for an admin need no second test.
    return memberRole == "admin"_L1 || memberRole == "owner"_L1;
}

bool isOwner(const QString &memberRole)
{
    return memberRole == "owner"_L1;
}

Offers offers(const QString &memberRole, const QString &channelType)
{
    const bool direct = channelType == "direct"_L1;
    Offers o;
    // An admin in a public channel gets edit, leave, settingsGroup and convert, but not archive or
    // destroy. An owner in a direct one gets only edit and destroy.
    o.edit = isAdmin(memberRole);
    o.leave = !direct;
    o.settingsGroup = isAdmin(memberRole) && !direct;
    o.convert = o.settingsGroup && channelType == "public"_L1;
    o.archive = o.settingsGroup && isOwner(memberRole);
    o.destroy = isOwner(memberRole);
    return o;
}

bool canRemove(bool viewerIsAdmin, const QString &viewerId, const Member &row)
{
    // Owners cannot be removed by anyone, and viewers cannot remove themselves this way.
    return viewerIsAdmin && row.id != viewerId && row.role != "owner"_L1;
}

QVariantList preferenceChoices()
{
    QVariantList out;
    for (const char *v : {"all_messages", "mentions_only", "muted"}) {
        const QString value = QString::fromLatin1(v);
        out.append(QVariantMap{{u"value"_s, value}, {u"label"_s, preferenceLabel(value)}});
    }
    return out;
}

QString normalisedPreference(const QString &value)
{
    if (value == "mentions_only"_L1 || value == "muted"_L1)
        return value;
    return u"all_messages"_s;
}

QString preferenceLabel(const QString &value)
{
    const QString v = normalisedPreference(value);
    if (v == "mentions_only"_L1)
        return TextCatalogue::text(u"common.mentionsOnly"_s);
    if (v == "muted"_L1)
        return TextCatalogue::text(u"common.muted"_s);
    return TextCatalogue::text(u"common.allMessages"_s);
}

bool filterActive(const QString &text, FilterRule rule)
{
    // Two spaces make the filter active, except under NonBlank.
    return rule == FilterRule::NonBlank ? !text.trimmed().isEmpty() : !text.isEmpty();
}

bool matchesFilter(const QString &name, const QString &text)
{
    // An empty text is contained in every name, so it lets all of them through.
    return name.toLower().contains(text.toLower());
}

QList<Group> group(const QList<Member> &members, const std::function<bool(const QString &)> &online)
{
    Group on{u"online"_s, {}}, agents{u"agents"_s, {}}, off{u"offline"_s, {}};
    for (const Member &m : members) {
        // Tested first, so an agent lands among the agents whether online or not. The online
        // function may be empty and is then not asked.
        if (m.isAgent())
            agents.members.append(m);
        else if (m.online || (online && online(m.id)))
            on.members.append(m);
        else
            off.members.append(m);
    }
    QList<Group> out;
    // Fixes the order of the groups and leaves out empty ones: without agents the list holds at
    // most two.
    for (Group *g : {&on, &agents, &off}) {
        if (!g->members.isEmpty())
            out.append(*g);
    }
    return out;
}

bool searchHitIsAgent(const QString &type)
{
    // Matches anywhere in the type, but case counts: "agent" does not match.
    return type.contains("Agent"_L1);
}

} // namespace DetailsRules
