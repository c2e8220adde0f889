/*
 * Applies one realtime event at a time to the chat, presence and project stores. The event's type
 * picks a branch: simple events become a single store call, while messages, unread counts, read
 * state, reactions and project activity go through their own methods. The options passed with each
 * call decide what a stream may touch, so one dispatcher can serve several streams that carry the
 * same event. Repeated and late events are expected, hence the set of counted replies and the
 * comparisons of times and read cursors before a store is changed.
 */
#include "EventDispatcher.h"

#include "MessagePreview.h"
#include "MissingChannelLoader.h"
#include "records/Channel.h"
#include "records/Message.h"
#include "records/Project.h"
#include "stores/ChatStore.h"
#include "stores/IsoTime.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {
// A missing key or a value that is not a string gives an empty string, so callers test for
// emptiness instead of presence.
QString text(const QJsonObject &o, QLatin1String key)
{
    return o.value(key).toString();
}
// None means absent or not a number, which lets callers tell a missing count from a real 0.
// Fractions are cut off: 2.9 gives 2.
std::optional<int> integer(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return int(v.toDouble());
}
// Unlike text(), keeps an absent value apart from an empty string; the read cursor checks depend
// on that.
std::optional<QString> optText(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
} // namespace

// No loader is set here, so an unread_update on this stream never requests an unknown channel.
DispatchOptions DispatchOptions::channelStream(const QString &channelId, const QString &currentUserId,
                                               ProjectActivityStore *projects)
{
    DispatchOptions o;
    o.ownChannelId = channelId;
    o.currentUserId = currentUserId;
    o.bumpAttachments = true;
    o.bumpMembers = true;
    o.projects = projects;
    return o;
}

// With no own channel to fall back on, typing and activity events that lack a channelId are
// dropped on this stream.
DispatchOptions DispatchOptions::userStream(MissingChannelLoader *loader)
{
    DispatchOptions o;
    o.missingChannels = loader;
    return o;
}

EventDispatcher::EventDispatcher(ChatStore *chat, PresenceStore *presence, std::shared_ptr<CableClock> clock)
    : m_chat(chat), m_presence(presence), m_clock(clock ? std::move(clock) : CableClock::system())
{
}

void EventDispatcher::dispatch(const QJsonObject &event, const DispatchOptions &options)
{
    // The stores are held weakly and may be destroyed before the dispatcher. The methods called
    // below use them without testing again.
    if (!m_chat || !m_presence)
        return;
    const QString type = text(event, "type"_L1);
    // The event's own channelId wins; the stream's channel is only the fallback, and the result
    // can still be empty.
    const auto channelOr = [&](QLatin1String key) {
        const QString id = text(event, key);
        return id.isEmpty() ? options.ownChannelId : id;
    };

    if (type == "new_message"_L1) {
        newMessage(event, options);
    } else if (type == "message_updated"_L1) {
        const QJsonObject m = event.value("message"_L1).toObject();
        m_chat->updateMessage(text(m, "channelId"_L1), text(m, "id"_L1), MessagePatch::fromJson(m));
    } else if (type == "message_deleted"_L1) {
        m_chat->removeMessage(text(event, "channelId"_L1), text(event, "messageId"_L1));
    } else if (type == "typing"_L1) {
        const QString channelId = channelOr("channelId"_L1);
        if (!channelId.isEmpty())
            m_presence->addTyping(channelId, text(event, "userId"_L1), text(event, "userName"_L1),
                                  text(event, "status"_L1));
    } else if (type == "reaction_added"_L1 || type == "reaction_removed"_L1) {
        if (options.applyReactions)
            reaction(event, type == "reaction_added"_L1);
    } else if (type == "presence_update"_L1) {
        m_presence->applyPresenceUpdate(text(event, "userId"_L1), text(event, "status"_L1));
    } else if (type == "status_update"_L1) {
        m_presence->applyStatusUpdate(text(event, "userId"_L1), event.value("emoji"_L1), event.value("text"_L1));
    } else if (type == "presence_snapshot"_L1) {
        if (event.value("users"_L1).isArray())
            m_presence->applyPresenceSnapshot(event.value("users"_L1).toArray());
    } else if (type == "unread_update"_L1) {
        unreadUpdate(event, options);
    } else if (type == "read_state_update"_L1) {
        readStateUpdate(event);
    } else if (type == "channel_added"_L1) {
        const Channel channel = Channel::fromJson(event.value("channel"_L1));
        // A record without an id cannot be keyed in the store, so the whole event is ignored.
        if (channel.id.isEmpty())
            return;
        m_chat->addChannel(channel);
        // Only a positive count is written; a missing or zero count leaves whatever the store has
        // for this channel.
        if (const auto unread = integer(event, "unreadCount"_L1); unread && *unread > 0)
            m_chat->setUnreadCount(channel.id, *unread);
        m_presence->registerAgentsFromChannels({channel});
    } else if (type == "channel_updated"_L1) {
        m_chat->updateChannel(text(event, "channelId"_L1), Channel::fromJson(event.value("channel"_L1)));
    } else if (type == "channel_archived"_L1 || type == "channel_removed"_L1) {
        m_chat->removeChannel(text(event, "channelId"_L1));
    } else if (type == "message_pinned"_L1 || type == "message_unpinned"_L1) {
        const bool pinned = type == "message_pinned"_L1;
        m_chat->editMessage(text(event, "channelId"_L1), text(event, "messageId"_L1), [pinned](Message &m) {
            m.pinned = pinned;
        });
    } else if (type == "member_joined"_L1 || type == "member_left"_L1) {
        const QString channelId = channelOr("channelId"_L1);
        if (options.bumpMembers && !channelId.isEmpty())
            m_chat->bumpMembersVersion(channelId);
    } else if (type == "activity_update"_L1) {
        activityUpdate(event, options);
    }
}

// Registers the sender, filters by visibility, then files the message either under its thread or
// in the channel's list. Only the second path moves the channel's last-message fields.
void EventDispatcher::newMessage(const QJsonObject &event, const DispatchOptions &options)
{
    auto m = std::make_shared<Message>(Message::fromJson(event.value("message"_L1)));
    if (m->id.isEmpty())
        return;
    const QString channelId = m->channelId;
    // Runs before the visibility check, so a sender that is not a user is registered even when its
    // message is not shown.
    if (!m->senderType.isEmpty() && m->senderType != "User"_L1)
        m_presence->registerAgent(m->senderId);

    // A message addressed to one user is dropped for others, but only if both the addressee and
    // the current user are known.
    const QString visibleTo = m->visibleTo();
    if (!visibleTo.isEmpty() && !options.currentUserId.isEmpty() && visibleTo != options.currentUserId)
        return;

    // A reply lives in its thread, never in the channel's list, whichever stream
    // brings it; both streams carry it, so its parent counts each reply id once.
    if (!m->parentId.isEmpty()) {
        // The id is recorded on first sight. If the reply comes again, the parent's count stays as
        // it is and only addThreadReply below runs once more.
        if (!m_countedReplies.contains(m->id)) {
            m_countedReplies.insert(m->id);
            m_chat->editMessage(channelId, m->parentId, [](Message &parent) {
                parent.threadRepliesCount += 1;
            });
            m_chat->noteThreadReply(channelId, *m);
        }
        m_chat->addThreadReply(m->parentId, *m);
        return;
    }
    const bool hasAttachments = !m->attachments.isEmpty();
    // Copied out because the message pointer is moved into the store on the next line and is null
    // afterwards.
    const QString content = m->content, createdAt = m->createdAt, senderName = m->senderName;
    m_chat->addMessage(channelId, MessagePtr(std::move(m)));
    if (options.bumpAttachments && hasAttachments)
        m_chat->bumpAttachmentsVersion(channelId);
    // A message that arrives late still joins the list above, yet leaves the channel's preview
    // alone when setLastMessage returns false.
    Channel last;
    if (setLastMessage(channelId, createdAt, messagePreview(content), senderName, last))
        m_chat->updateChannel(channelId, last);
}

// Returns false and leaves the change untouched when the held time is newer, so a caller can still
// add other fields to it. The three fields are set and marked together, so time, preview and
// sender always describe one message.
bool EventDispatcher::setLastMessage(const QString &channelId, const QString &at, const QString &preview,
                                     const QString &senderName, Channel &change) const
{
    // Events arrive out of time order (a catch-up page after a newer live
    // event): the last-message fields only ever move forward.
    if (const Channel *held = m_chat->channel(channelId); held && held->has(Channel::LastMessageAt)) {
        const qint64 heldAt = IsoTime::parseMs(held->lastMessageAt);
        const qint64 newAt = IsoTime::parseMs(at);
        // With 12:00 held, 11:59 is refused, while 12:00 again or 12:01 passes. An unreadable new
        // time never replaces a readable one; an unreadable held time gives way to anything.
        if (heldAt != IsoTime::Invalid && (newAt == IsoTime::Invalid || newAt < heldAt))
            return false;
    }
    change.lastMessageAt = at;
    change.lastMessagePreview = preview;
    change.lastMessageSenderName = senderName;
    change.mark(Channel::LastMessageFields);
    return true;
}

// Applies counts, last message and mute state independently: a stale read cursor blocks only the
// counts, an older last message only its own fields.
void EventDispatcher::unreadUpdate(const QJsonObject &event, const DispatchOptions &options)
{
    const QString channelId = text(event, "channelId"_L1);
    if (channelId.isEmpty())
        return;
    const auto lastReadAt = optText(event, "lastReadAt"_L1);
    const bool hasCursor = m_chat->readCursors().contains(channelId);
    const int count = integer(event, "count"_L1).value_or(0);
    // The counts are skipped only when both cursors exist and the event's is the smaller as text.
    // With 10:05 held on the same day, an event read up to 10:01 is stale, while one without
    // lastReadAt is applied.
    if (!(lastReadAt && hasCursor && *lastReadAt < m_chat->readCursor(channelId))) {
        m_chat->setUnreadCount(channelId, count);
        // Absent mentions keep the held number, whereas an absent count above is taken as 0.
        if (const auto mentions = integer(event, "mentions"_L1))
            m_chat->setMentionCount(channelId, *mentions);
    }
    const Channel *held = m_chat->channel(channelId);
    Channel change;
    if (event.value("lastMessage"_L1).isObject()) {
        const QJsonObject last = event.value("lastMessage"_L1).toObject();
        setLastMessage(channelId, text(last, "at"_L1), text(last, "preview"_L1), text(last, "senderName"_L1), change);
    }
    // Needs a held channel to compare with, and writes the preference only when the muted state
    // really flips, so an unchanged flag does not overwrite it.
    if (const QJsonValue muted = event.value("muted"_L1); muted.isBool() && held && held->isMuted() != muted.toBool()) {
        change.notificationPreference = muted.toBool() ? u"muted"_s : u"all_messages"_s;
        change.mark(Channel::NotificationPreference);
    }
    // Nothing marked means nothing to write, which spares the store an empty update.
    if (change.present)
        m_chat->updateChannel(channelId, change);
    // Unread messages in a channel the store does not hold are the sign that it has to be loaded;
    // a count of 0 does not trigger that.
    if (options.missingChannels && count > 0 && !held)
        options.missingChannels->request(channelId);
}

// An event whose cursor is older than the held one is ignored whole, counts included. Otherwise
// the cursor is stored along with the counts, so later unread updates are measured against it.
void EventDispatcher::readStateUpdate(const QJsonObject &event)
{
    const QString channelId = text(event, "channelId"_L1);
    if (channelId.isEmpty())
        return;
    const auto lastReadAt = optText(event, "lastReadAt"_L1);
    if (lastReadAt && m_chat->readCursors().contains(channelId) && *lastReadAt < m_chat->readCursor(channelId))
        return;
    if (lastReadAt)
        m_chat->setReadCursor(channelId, *lastReadAt);
    m_chat->setUnreadCount(channelId, integer(event, "count"_L1).value_or(0));
    if (const auto mentions = integer(event, "mentions"_L1))
        m_chat->setMentionCount(channelId, *mentions);
}

// Edits the message in place and uses the actor list to make repeats harmless: an actor is counted
// once per emoji however often the event arrives.
void EventDispatcher::reaction(const QJsonObject &event, bool added)
{
    const QString emoji = text(event, "emoji"_L1);
    const QString actor = text(event, "actorId"_L1);
    m_chat->editMessage(text(event, "channelId"_L1), text(event, "messageId"_L1), [&](Message &m) {
        if (added) {
            for (Reaction &r : m.reactions) {
                if (r.emoji != emoji)
                    continue;
                // With a count of 2 from u1 and u2, another add from u1 changes nothing, while one
                // from u3 gives 3.
                if (!r.actorIds.contains(actor)) {
                    r.count += 1;
                    r.actorIds.append(actor);
                }
                return;
            }
            m.reactions.append(Reaction{emoji, 1, {actor}});
        } else {
            // Removal needs the actor to be listed, so a repeated removal cannot lower the count
            // twice.
            for (Reaction &r : m.reactions) {
                if (r.emoji == emoji && r.actorIds.contains(actor)) {
                    r.count -= 1;
                    r.actorIds.removeAll(actor);
                    break;
                }
            }
            // When the last actor leaves, the count goes from 1 to 0 and the entry disappears
            // instead of staying with zero.
            m.reactions.removeIf([](const Reaction &r) { return r.count <= 0; });
        }
    });
}

// Replaces the channel's project and tickets with those in the event, and schedules their removal
// once the project has ended.
void EventDispatcher::activityUpdate(const QJsonObject &event, const DispatchOptions &options)
{
    const QString channelId = text(event, "channelId"_L1).isEmpty() ? options.ownChannelId : text(event, "channelId"_L1);
    if (!options.projects || channelId.isEmpty())
        return;
    const QJsonObject activity = event.value("activity"_L1).toObject();
    Project project;
    project.id = text(activity, "projectId"_L1);
    project.label = text(activity, "projectLabel"_L1);
    project.status = text(activity, "projectStatus"_L1);
    const QJsonObject progress = activity.value("progress"_L1).toObject();
    project.progressDone = integer(progress, "done"_L1).value_or(0);
    project.progressTotal = integer(progress, "total"_L1).value_or(0);
    QList<Ticket> tickets;
    for (const QJsonValue &t : activity.value("tickets"_L1).toArray())
        tickets.append(Ticket::fromJson(t));
    options.projects->setActivity(channelId, project, tickets);
    if (project.status == "done"_L1 || project.status == "cancelled"_L1) {
        // The timer may fire after the store is gone, so the callback holds a weak pointer and
        // copies of the channel id and project.
        QPointer<ProjectActivityStore> projects(options.projects);
        m_clock->start(ProjectClearDelayMs, false, [projects, channelId, project] {
            // Only the project that ended: a newer one may have started meanwhile.
            const auto held = projects ? projects->project(channelId) : std::nullopt;
            // The status is compared too: if the same project went from done back to another
            // status during the delay, it stays.
            if (held && held->id == project.id && held->status == project.status)
                projects->clearActivity(channelId);
        });
    }
}
