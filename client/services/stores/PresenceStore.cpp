#include "PresenceStore.h"

#include "records/Channel.h"
#include "records/Message.h"

#include <QJsonObject>

PresenceStore::PresenceStore(std::shared_ptr<CableClock> clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : CableClock::system())
{
}

void PresenceStore::replaceSets(IdSet online, IdSet away)
{
    // Assigning a different value only; equal sets leave readers asleep.
    if (online != m_online) {
        m_online = std::move(online);
        Q_EMIT onlineUsersChanged();
    }
    if (away != m_away) {
        m_away = std::move(away);
        Q_EMIT awayUsersChanged();
    }
}

void PresenceStore::setOnline(const QString &userId)
{
    IdSet online = m_online, away = m_away;
    online.insert(userId);
    away.remove(userId);
    replaceSets(std::move(online), std::move(away));
}

void PresenceStore::setAway(const QString &userId)
{
    IdSet online = m_online, away = m_away;
    online.remove(userId);
    away.insert(userId);
    replaceSets(std::move(online), std::move(away));
}

void PresenceStore::setOffline(const QString &userId)
{
    IdSet online = m_online, away = m_away;
    online.remove(userId);
    away.remove(userId);
    replaceSets(std::move(online), std::move(away));
}

void PresenceStore::clearAway(const QString &userId)
{
    IdSet away = m_away;
    away.remove(userId);
    replaceSets(m_online, std::move(away));
}

QString PresenceStore::getPresenceStatus(const QString &userId) const
{
    if (m_away.contains(userId))
        return QStringLiteral("away");
    if (m_online.contains(userId))
        return QStringLiteral("online");
    return QStringLiteral("offline");
}

void PresenceStore::setCustomStatus(const QString &userId, const QString &emoji, const QString &text)
{
    const CustomStatus status{emoji, text};
    auto it = m_customStatuses.constFind(userId);
    if (it != m_customStatuses.constEnd() && *it == status && it->emoji.isNull() == emoji.isNull()
        && it->text.isNull() == text.isNull())
        return;
    auto next = m_customStatuses;
    next.insert(userId, status);
    m_customStatuses = std::move(next);
    Q_EMIT customStatusesChanged();
}

void PresenceStore::clearCustomStatus(const QString &userId)
{
    if (!m_customStatuses.contains(userId))
        return;
    auto next = m_customStatuses;
    next.remove(userId);
    m_customStatuses = std::move(next);
    Q_EMIT customStatusesChanged();
}

std::optional<CustomStatus> PresenceStore::customStatus(const QString &userId) const
{
    auto it = m_customStatuses.constFind(userId);
    if (it == m_customStatuses.constEnd())
        return std::nullopt;
    return *it;
}

void PresenceStore::setMyStatus(const QString &status)
{
    if (status == m_myStatus)
        return;
    m_myStatus = status;
    Q_EMIT myStatusChanged();
}

void PresenceStore::setMyCustomStatus(const QString &emoji, const QString &text)
{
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
    if (actorId.isEmpty() || m_agents.contains(actorId))
        return;
    auto next = m_agents;
    next.insert(actorId);
    m_agents = std::move(next);
    Q_EMIT agentUserIdsChanged();
}

void PresenceStore::registerAgentsFromChannels(const QList<Channel> &channels)
{
    IdSet next;
    bool changed = false;
    for (const Channel &c : channels) {
        if (c.channelType != QLatin1String("direct") || c.otherMemberId.isEmpty() || c.otherMemberType.isEmpty()
            || c.otherMemberType == QLatin1String("User") || m_agents.contains(c.otherMemberId))
            continue;
        if (!changed) {
            next = m_agents;
            changed = true;
        }
        next.insert(c.otherMemberId);
    }
    if (!changed)
        return;
    m_agents = std::move(next);
    Q_EMIT agentUserIdsChanged();
}

void PresenceStore::registerAgentsFromMessages(const QList<Message> &messages)
{
    IdSet next;
    bool changed = false;
    for (const Message &m : messages) {
        if (!m.has(Message::SenderType) || m.senderType == QLatin1String("User") || m.senderId.isEmpty()
            || m_agents.contains(m.senderId))
            continue;
        if (!changed) {
            next = m_agents;
            changed = true;
        }
        next.insert(m.senderId);
    }
    if (!changed)
        return;
    m_agents = std::move(next);
    Q_EMIT agentUserIdsChanged();
}

QString PresenceStore::getBadgeStatus(const QString &actorId, const QString &actorType) const
{
    if ((!actorType.isNull() && actorType != QLatin1String("User")) || m_agents.contains(actorId))
        return QStringLiteral("agent");
    return getPresenceStatus(actorId);
}

void PresenceStore::addTyping(const QString &channelId, const QString &userId, const QString &userName,
                              const QString &status)
{
    auto next = m_typing;
    QList<TypingEntry> &list = next[channelId];
    list.removeIf([&](const TypingEntry &e) { return e.userId == userId; });
    list.append(TypingEntry{userId, userName, m_clock->now(), status});
    m_typing = std::move(next);
    Q_EMIT typingUsersChanged();
}

void PresenceStore::removeTyping(const QString &channelId, const QString &userId)
{
    auto it = m_typing.constFind(channelId);
    if (it == m_typing.constEnd()
        || std::none_of(it->begin(), it->end(), [&](const TypingEntry &e) { return e.userId == userId; }))
        return;
    auto next = m_typing;
    next[channelId].removeIf([&](const TypingEntry &e) { return e.userId == userId; });
    m_typing = std::move(next);
    Q_EMIT typingUsersChanged();
}

void PresenceStore::clearStaleTyping()
{
    const qint64 now = m_clock->now();
    const auto stale = [now](const TypingEntry &e) { return now - e.timestamp >= TypingStaleMs; };
    bool any = false;
    for (const auto &list : std::as_const(m_typing))
        any = any || std::any_of(list.begin(), list.end(), stale);
    if (!any)
        return;
    TypingMap next;
    for (auto it = m_typing.cbegin(); it != m_typing.cend(); ++it) {
        QList<TypingEntry> kept = it.value();
        kept.removeIf(stale);
        if (!kept.isEmpty())
            next.insert(it.key(), kept);
    }
    m_typing = std::move(next);
    Q_EMIT typingUsersChanged();
}

void PresenceStore::applyPresenceUpdate(const QString &userId, const QString &status)
{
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
    return v.isString() ? v.toString() : QString();
}
} // namespace

void PresenceStore::applyStatusUpdate(const QString &userId, const QJsonValue &emoji, const QJsonValue &text)
{
    const QString e = optionalText(emoji), t = optionalText(text);
    if (!e.isEmpty() || !t.isEmpty())
        setCustomStatus(userId, e, t);
    else
        clearCustomStatus(userId);
}

void PresenceStore::applyPresenceSnapshot(const QJsonArray &users)
{
    for (const QJsonValue &v : users) {
        const QJsonObject u = v.toObject();
        const QString userId = u.value(QLatin1String("userId")).toString();
        if (userId.isEmpty())
            continue;
        const QString status = u.value(QLatin1String("status")).toString();
        if (status == QLatin1String("online"))
            setOnline(userId);
        else if (status == QLatin1String("away"))
            setAway(userId);
        const QString e = optionalText(u.value(QLatin1String("emoji")));
        const QString t = optionalText(u.value(QLatin1String("text")));
        if (!e.isEmpty() || !t.isEmpty())
            setCustomStatus(userId, e, t);
    }
}
