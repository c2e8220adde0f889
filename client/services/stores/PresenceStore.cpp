/*
 * Holds presence, custom statuses, known agents and typing lists in memory, and tells listeners
 * which ids changed. Presence and status edits share one path: place and putCustomStatus alter the
 * containers at once and note in a Change what each user had before, then commit compares those
 * notes with the final state and emits. A snapshot runs all its entries through one Change, while
 * the single-user setters use one each. Agents and typing lists bypass this and emit from their
 * own methods. No timer runs here, so old typing entries stay until clearStaleTyping is called.
 */
#include "PresenceStore.h"

#include "records/Channel.h"
#include "records/Message.h"

#include <QDebug>
#include <QJsonObject>

// The typing methods use m_clock without a null check, so an omitted clock is replaced by the
// system one.
PresenceStore::PresenceStore(std::shared_ptr<CableClock> clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : CableClock::system())
{
}

// What one operation touched, with each entry's value before it: the signals
// then name exactly the users whose entries differ afterwards (one listed
// twice in a snapshot and back where it started is not named).
class PresenceStore::Change {
public:
    QHash<QString, std::pair<bool, bool>> sets;             // user -> (was online, was away)
    QHash<QString, std::optional<CustomStatus>> statuses;   // user -> status before
};

namespace {
// Absent and empty parts differ: the wire tells them apart.
bool sameStatus(const std::optional<CustomStatus> &a, const std::optional<CustomStatus> &b)
{
    // QString treats null and empty as equal, so {null, "hi"} and {"", "hi"} pass the == test and
    // only the isNull checks tell them apart.
    if (!a || !b)
        return !a && !b;
    return *a == *b && a->emoji.isNull() == b->emoji.isNull() && a->text.isNull() == b->text.isNull();
}
} // namespace

void PresenceStore::place(const QString &userId, bool online, bool away, Change &change)
{
    const bool wasOnline = m_online.contains(userId), wasAway = m_away.contains(userId);
    if (wasOnline == online && wasAway == away)
        return;
    // Only the first touch in an operation is noted. A user who goes online, away and online again
    // within one snapshot keeps the note (true, false), which matches the end state, so commit
    // leaves them out.
    if (!change.sets.contains(userId))
        change.sets.insert(userId, {wasOnline, wasAway});
    // In place: a reader holding a copy keeps its own (implicit sharing).
    if (online != wasOnline) {
        if (online)
            m_online.insert(userId);
        else
            m_online.remove(userId);
    }
    if (away != wasAway) {
        if (away)
            m_away.insert(userId);
        else
            m_away.remove(userId);
    }
}

void PresenceStore::putCustomStatus(const QString &userId, const std::optional<CustomStatus> &status,
                                    Change &change)
{
    // This is a copy, taken before the hash is written, so the note keeps the old value whatever
    // happens to the entry afterwards.
    const std::optional<CustomStatus> before = customStatus(userId);
    if (sameStatus(before, status))
        return;
    if (!change.statuses.contains(userId))
        change.statuses.insert(userId, before);
    if (status)
        m_customStatuses.insert(userId, *status);
    else
        m_customStatuses.remove(userId);
}

void PresenceStore::commit(const Change &change)
{
    QStringList online, away, statuses;
    // The two flags are compared separately: a user who moves from online to away is named in both
    // lists, because they left one set and entered the other.
    for (auto it = change.sets.cbegin(); it != change.sets.cend(); ++it) {
        if (it->first != m_online.contains(it.key()))
            online.append(it.key());
        if (it->second != m_away.contains(it.key()))
            away.append(it.key());
    }
    for (auto it = change.statuses.cbegin(); it != change.statuses.cend(); ++it) {
        if (!sameStatus(it.value(), customStatus(it.key())))
            statuses.append(it.key());
    }
    // Every part is final before the first signal, so a reader sees one state.
    if (!online.isEmpty())
        Q_EMIT onlineUsersChanged(online);
    if (!away.isEmpty())
        Q_EMIT awayUsersChanged(away);
    if (!statuses.isEmpty())
        Q_EMIT customStatusesChanged(statuses);
}

void PresenceStore::setOnline(const QString &userId)
{
    Change change;
    place(userId, true, false, change);
    commit(change);
}

void PresenceStore::setAway(const QString &userId)
{
    Change change;
    place(userId, false, true, change);
    commit(change);
}

void PresenceStore::setOffline(const QString &userId)
{
    Change change;
    place(userId, false, false, change);
    commit(change);
}

void PresenceStore::clearAway(const QString &userId)
{
    Change change;
    // setAway takes the user out of the online set, so clearing away afterwards leaves them in
    // neither set and getPresenceStatus answers "offline". A user who is online stays online.
    place(userId, m_online.contains(userId), false, change);
    commit(change);
}

QString PresenceStore::getPresenceStatus(const QString &userId) const
{
    // Callers of place pass at most one true flag, so a user is never in both sets and the order
    // of these two tests doesn't decide the answer.
    if (m_away.contains(userId))
        return QStringLiteral("away");
    if (m_online.contains(userId))
        return QStringLiteral("online");
    return QStringLiteral("offline");
}

void PresenceStore::setCustomStatus(const QString &userId, const QString &emoji, const QString &text)
{
    Change change;
    putCustomStatus(userId, CustomStatus{emoji, text}, change);
    commit(change);
}

void PresenceStore::clearCustomStatus(const QString &userId)
{
    Change change;
    putCustomStatus(userId, std::nullopt, change);
    commit(change);
}

std::optional<CustomStatus> PresenceStore::customStatus(const QString &userId) const
{
    auto it = m_customStatuses.constFind(userId);
    if (it == m_customStatuses.constEnd())
        return std::nullopt;
    return *it;
}

namespace {
QVariant statusValue(const std::optional<CustomStatus> &status)
{
    // A variant holding nullptr reaches QML as null, whereas a default QVariant would arrive as
    // undefined.
    if (!status)
        return QVariant::fromValue(nullptr);
    const auto text = [](const QString &part) { return part.isNull() ? QStringLiteral("") : part; };
    return QVariantMap{{QStringLiteral("emoji"), text(status->emoji)}, {QStringLiteral("text"), text(status->text)}};
}
} // namespace

QVariant PresenceStore::customStatusOf(const QString &userId) const
{
    return statusValue(customStatus(userId));
}

QVariant PresenceStore::myCustomStatusValue() const
{
    return statusValue(m_myCustomStatus);
}

QVariantList PresenceStore::typingEntries(const QString &channelId) const
{
    QVariantList out;
    // value() gives an empty list for an unknown channel and, unlike operator[], adds no entry to
    // the hash.
    for (const TypingEntry &e : m_typing.value(channelId))
        out.append(QVariantMap{{QStringLiteral("userId"), e.userId},
                               {QStringLiteral("userName"), e.userName},
                               {QStringLiteral("timestamp"), e.timestamp},
                               {QStringLiteral("status"), e.status}});
    return out;
}

void PresenceStore::setMyStatus(const QString &status)
{
    // The user's own status is kept apart from the online and away sets, which this leaves
    // untouched.
    if (status == m_myStatus)
        return;
    m_myStatus = status;
    Q_EMIT myStatusChanged();
}

void PresenceStore::setMyCustomStatus(const QString &emoji, const QString &text)
{
    // Two empty parts mean no status at all, so the property turns null instead of holding an
    // object with two empty texts.
    if (emoji.isEmpty() && text.isEmpty()) {
        clearMyCustomStatus();
        return;
    }
    m_myCustomStatus = CustomStatus{emoji, text};
    Q_EMIT myCustomStatusChanged();
}

void PresenceStore::clearMyCustomStatus()
{
    if (!m_myCustomStatus)
        return;
    m_myCustomStatus.reset();
    Q_EMIT myCustomStatusChanged();
}

void PresenceStore::registerAgent(const QString &actorId)
{
    // Agents are only ever added, so an id named once stays an agent for the life of the store.
    if (actorId.isEmpty() || m_agents.contains(actorId))
        return;
    m_agents.insert(actorId);
    Q_EMIT agentUserIdsChanged({actorId});
}

void PresenceStore::registerAgentsFromChannels(const QList<Channel> &channels)
{
    QStringList added;
    for (const Channel &c : channels) {
        // Only the other side of a direct channel is considered, and an empty member type proves
        // nothing, so it is passed over. Because ids are inserted during the loop, the contains
        // test also stops an agent found in two channels from being listed twice in the signal.
        if (c.channelType != QLatin1String("direct") || c.otherMemberId.isEmpty() || c.otherMemberType.isEmpty()
            || c.otherMemberType == QLatin1String("User") || m_agents.contains(c.otherMemberId))
            continue;
        m_agents.insert(c.otherMemberId);
        added.append(c.otherMemberId);
    }
    if (!added.isEmpty())
        Q_EMIT agentUserIdsChanged(added);
}

void PresenceStore::registerAgentsFromMessages(const QList<Message> &messages)
{
    QStringList added;
    for (const Message &m : messages) {
        // An empty sender type is not taken as a sign of an agent. As above, inserting at once
        // keeps an agent with several messages from being named more than once.
        if (m.senderType.isEmpty() || m.senderType == QLatin1String("User") || m.senderId.isEmpty()
            || m_agents.contains(m.senderId))
            continue;
        m_agents.insert(m.senderId);
        added.append(m.senderId);
    }
    if (!added.isEmpty())
        Q_EMIT agentUserIdsChanged(added);
}

QString PresenceStore::getBadgeStatus(const QString &actorId, const QString &actorType) const
{
    // Only a null type counts as not given. Registration wins over the type: an actor passed as
    // "User" still gets the agent badge when its id is in m_agents.
    if ((!actorType.isNull() && actorType != QLatin1String("User")) || m_agents.contains(actorId))
        return QStringLiteral("agent");
    return getPresenceStatus(actorId);
}

void PresenceStore::addTyping(const QString &channelId, const QString &userId, const QString &userName,
                              const QString &status)
{
    QList<TypingEntry> &list = m_typing[channelId];
    // A repeated notice replaces the user's old entry, moves them to the end of the list and
    // renews the time. With notices at 1000 and 4000 ms the entry goes stale at 9000, not at 6000.
    list.removeIf([&](const TypingEntry &e) { return e.userId == userId; });
    list.append(TypingEntry{userId, userName, m_clock->now(), status});
    Q_EMIT typingUsersChanged({channelId});
}

void PresenceStore::removeTyping(const QString &channelId, const QString &userId)
{
    // The lookup is const and comes first, so an unknown channel or user neither creates an empty
    // list through operator[] nor fires a signal.
    auto it = m_typing.constFind(channelId);
    if (it == m_typing.constEnd()
        || std::none_of(it->begin(), it->end(), [&](const TypingEntry &e) { return e.userId == userId; }))
        return;
    QList<TypingEntry> &list = m_typing[channelId];
    list.removeIf([&](const TypingEntry &e) { return e.userId == userId; });
    // Channels without typists are dropped from the map. The removal ends the life of `list`, so
    // it must not be used after this.
    if (list.isEmpty())
        m_typing.remove(channelId);
    Q_EMIT typingUsersChanged({channelId});
}

void PresenceStore::clearStaleTyping()
{
    const qint64 now = m_clock->now();
    // The limit itself counts as stale: an entry stamped 1000 goes at 6000.
    const auto stale = [now](const TypingEntry &e) { return now - e.timestamp >= TypingStaleMs; };
    QStringList changed;
    // Channels are collected first and edited in a second loop, since removing a key while
    // iterating would invalidate the iterator.
    for (auto it = m_typing.cbegin(); it != m_typing.cend(); ++it) {
        if (std::any_of(it->begin(), it->end(), stale))
            changed.append(it.key());
    }
    if (changed.isEmpty())
        return;
    for (const QString &channelId : std::as_const(changed)) {
        QList<TypingEntry> &list = m_typing[channelId];
        list.removeIf(stale);
        if (list.isEmpty())
            m_typing.remove(channelId);
    }
    Q_EMIT typingUsersChanged(changed);
}

void PresenceStore::applyPresenceUpdate(const QString &userId, const QString &status)
{
    if (userId.isEmpty())
        return;
    // Any status other than "online" or "away" puts the user offline, an empty one included. The
    // snapshot differs: there such a status leaves the user's presence as it was.
    if (status == QLatin1String("online"))
        setOnline(userId);
    else if (status == QLatin1String("away"))
        setAway(userId);
    else
        setOffline(userId);
}

namespace {
QString optionalText(const QJsonValue &v)
{
    // A JSON null, a missing field or a number becomes a null text, which marks the part as
    // absent.
    return v.isString() ? v.toString() : QString();
}
} // namespace

void PresenceStore::applyStatusUpdate(const QString &userId, const QJsonValue &emoji, const QJsonValue &text)
{
    if (userId.isEmpty())
        return;
    // One part with text is enough to set the status, and the other may stay absent. When neither
    // has any, the update clears what was stored.
    const QString e = optionalText(emoji), t = optionalText(text);
    if (!e.isEmpty() || !t.isEmpty())
        setCustomStatus(userId, e, t);
    else
        clearCustomStatus(userId);
}

void PresenceStore::applyPresenceSnapshot(const QJsonArray &users)
{
    // One pass over the entries, one signal per changed part.
    Change change;
    qsizetype skipped = 0;
    // The snapshot is merged, not swapped in: users it doesn't list keep their presence and
    // status. A listed user without emoji and text also keeps an earlier custom status, where
    // applyStatusUpdate would clear it.
    for (const QJsonValue &v : users) {
        // A value that isn't an object turns into an empty one, so it has no user id and is
        // counted as skipped.
        const QJsonObject u = v.toObject();
        const QString userId = optionalText(u.value(QLatin1String("userId")));
        if (userId.isEmpty()) {
            ++skipped;
            continue;
        }
        const QString status = optionalText(u.value(QLatin1String("status")));
        if (status == QLatin1String("online"))
            place(userId, true, false, change);
        else if (status == QLatin1String("away"))
            place(userId, false, true, change);
        const QString e = optionalText(u.value(QLatin1String("emoji")));
        const QString t = optionalText(u.value(QLatin1String("text")));
        if (!e.isEmpty() || !t.isEmpty())
            putCustomStatus(userId, CustomStatus{e, t}, change);
    }
    if (skipped > 0)
        qWarning().noquote() << "[ELVENT-RT] presence snapshot:" << skipped << "entries without a user id skipped";
    commit(change);
}
