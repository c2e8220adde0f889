#pragma once

#include "Activity.h"
#include "Channel.h"
#include "Message.h"
#include "Participants.h"
#include "Project.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The shapes in which lists and pages arrive.

struct ChannelPage {
    Channel channel;
    QList<Message> messages; // oldest first
    bool hasMore = false;
    QString lastReadMessageId;
    std::optional<qint64> eventsSeq;

    static ChannelPage fromJson(const QJsonValue &value);
};

struct MessagePage {
    QList<Message> messages; // oldest first
    bool hasMore = false;

    static MessagePage fromJson(const QJsonValue &value);
};

struct ChannelProjects {
    std::optional<Project> activeProject;
    QList<Ticket> activeTickets;
    QList<Project> completedProjects;

    static ChannelProjects fromJson(const QJsonValue &value);
};

struct ActiveProject {
    std::optional<Project> project;
    QList<Ticket> tickets;

    static ActiveProject fromJson(const QJsonValue &value);
};

// Realtime events replayed from a sequence number; each event stays JSON.
struct EventsPage {
    QList<QJsonObject> events;
    bool hasMore = false;
    bool resetRequired = false;

    static EventsPage fromJson(const QJsonValue &value);
    static std::optional<qint64> seqOf(const QJsonObject &event);
};

// Answer of a membership change: one of the two fields.
struct MembershipChange {
    std::optional<QString> notificationPreference;
    std::optional<bool> isFavorite;

    static MembershipChange fromJson(const QJsonValue &value);
};

// The envelopes that wrap one list under a key.
namespace Envelope {
QList<Channel> channels(const QJsonValue &value);         // channels
QList<Member> members(const QJsonValue &value);           // members
QList<Pin> pins(const QJsonValue &value);                 // pins
QList<Attachment> attachments(const QJsonValue &value);   // attachments
QList<ActivityItem> activity(const QJsonValue &value);    // items
Member addedMember(const QJsonValue &value);              // member
} // namespace Envelope
