/*
 * Unwraps the objects in which lists and pages arrive, handing the inner values to the record
 * readers and keeping the paging flags beside them. A value that is not an object is read as an
 * empty one, so lists come out empty, flags false and optionals unset.
 */
#include "Envelopes.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

ChannelPage ChannelPage::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    ChannelPage p;
    p.channel = Channel::fromJson(o.value("channel"_L1));
    p.messages = list<Message>(o, "messages"_L1);
    p.hasMore = boolean(o, "hasMore"_L1);
    p.lastReadMessageId = text(o, "lastReadMessageId"_L1);
    // Stays optional so that a missing sequence number is not mistaken for a real 0.
    p.eventsSeq = optInteger<qint64>(o, "eventsSeq"_L1);
    return p;
}

MessagePage MessagePage::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MessagePage p;
    p.messages = list<Message>(o, "messages"_L1);
    p.hasMore = boolean(o, "hasMore"_L1);
    return p;
}

ChannelProjects ChannelProjects::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    ChannelProjects p;
    // Without the isObject check, a null or missing project would still fill the optional with a
    // blank record, and callers could not tell that there is none.
    if (const QJsonValue v = o.value("activeProject"_L1); v.isObject())
        p.activeProject = Project::fromJson(v);
    p.activeTickets = list<Ticket>(o, "activeTickets"_L1);
    p.completedProjects = list<Project>(o, "completedProjects"_L1);
    return p;
}

ActiveProject ActiveProject::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    ActiveProject p;
    if (const QJsonValue v = o.value("project"_L1); v.isObject())
        p.project = Project::fromJson(v);
    p.tickets = list<Ticket>(o, "tickets"_L1);
    return p;
}

EventsPage EventsPage::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    EventsPage p;
    p.events = objects(o.value("events"_L1));
    p.hasMore = boolean(o, "hasMore"_L1);
    p.resetRequired = boolean(o, "resetRequired"_L1);
    return p;
}

// Events stay raw JSON, so the number is read on demand; an event without a usable "seq" gives
// nullopt.
std::optional<qint64> EventsPage::seqOf(const QJsonObject &event) { return optInteger<qint64>(event, "seq"_L1); }

MembershipChange MembershipChange::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MembershipChange c;
    // An empty preference counts as not sent, so the optional never holds an empty text.
    if (const QString pref = text(o, "notificationPreference"_L1); !pref.isEmpty())
        c.notificationPreference = pref;
    // Unset and false differ here: false is an answer that the favorite was removed, unset means
    // the answer did not speak of it.
    c.isFavorite = optBool(o, "isFavorite"_L1);
    return c;
}

namespace Envelope {
// A missing key gives the same empty list as one that arrived empty, so callers cannot tell the
// two apart.
QList<Channel> channels(const QJsonValue &value) { return list<Channel>(object(value), "channels"_L1); }
QList<Member> members(const QJsonValue &value) { return list<Member>(object(value), "members"_L1); }
QList<Pin> pins(const QJsonValue &value) { return list<Pin>(object(value), "pins"_L1); }
QList<Attachment> attachments(const QJsonValue &value) { return list<Attachment>(object(value), "attachments"_L1); }
QList<ActivityItem> activity(const QJsonValue &value) { return list<ActivityItem>(object(value), "items"_L1); }
Member addedMember(const QJsonValue &value) { return Member::fromJson(object(value).value("member"_L1)); }
} // namespace Envelope
