#pragma once

#include "realtime/CableClock.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

struct Channel;
struct Message;

// A custom status: either part may be absent (a null text).
struct CustomStatus {
    QString emoji;
    QString text;
    bool operator==(const CustomStatus &) const = default;
};

struct TypingEntry {
    QString userId;
    QString userName;
    qint64 timestamp = 0; // clock ms when the notice arrived
    QString status;       // optional agent activity
    bool operator==(const TypingEntry &) const = default;
};

// Who is online or away, custom statuses, which actors are agents, the user's
// own presence, and who types where. Each part is an implicitly shared value;
// a part's signal fires once per operation, only when it really changed, and
// names the users (channels, for typing) whose entries changed, so a list can
// refresh just those rows.
class PresenceStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the start-up flow")
    Q_PROPERTY(QString myStatus READ myStatus NOTIFY myStatusChanged)
    // {emoji, text} or null.
    Q_PROPERTY(QVariant myCustomStatus READ myCustomStatusValue NOTIFY myCustomStatusChanged)
public:
    using IdSet = QSet<QString>;
    using TypingMap = QHash<QString, QList<TypingEntry>>;
    static constexpr qint64 TypingStaleMs = 5000;

    explicit PresenceStore(std::shared_ptr<CableClock> clock = {}, QObject *parent = nullptr);

    // Parts
    const IdSet &onlineUsers() const { return m_online; }
    const IdSet &awayUsers() const { return m_away; }
    const QHash<QString, CustomStatus> &customStatuses() const { return m_customStatuses; }
    const IdSet &agentUserIds() const { return m_agents; }
    QString myStatus() const { return m_myStatus; }
    const std::optional<CustomStatus> &myCustomStatus() const { return m_myCustomStatus; }
    const TypingMap &typingUsers() const { return m_typing; }

    Q_INVOKABLE void setOnline(const QString &userId);
    Q_INVOKABLE void setAway(const QString &userId);
    Q_INVOKABLE void setOffline(const QString &userId);
    Q_INVOKABLE void clearAway(const QString &userId);
    Q_INVOKABLE bool isOnline(const QString &userId) const { return m_online.contains(userId); }
    Q_INVOKABLE QString getPresenceStatus(const QString &userId) const;

    Q_INVOKABLE void setCustomStatus(const QString &userId, const QString &emoji, const QString &text);
    Q_INVOKABLE void clearCustomStatus(const QString &userId);
    std::optional<CustomStatus> customStatus(const QString &userId) const;
    // For views: {emoji, text} (a missing part is an empty text), or null when none.
    Q_INVOKABLE QVariant customStatusOf(const QString &userId) const;

    Q_INVOKABLE void setMyStatus(const QString &status);
    Q_INVOKABLE void setMyCustomStatus(const QString &emoji, const QString &text);
    Q_INVOKABLE void clearMyCustomStatus();

    Q_INVOKABLE void registerAgent(const QString &actorId);
    void registerAgentsFromChannels(const QList<Channel> &channels);
    void registerAgentsFromMessages(const QList<Message> &messages);
    Q_INVOKABLE bool isAgent(const QString &actorId) const { return m_agents.contains(actorId); }
    // actorType: null when not given
    Q_INVOKABLE QString getBadgeStatus(const QString &actorId, const QString &actorType = QString()) const;

    Q_INVOKABLE void addTyping(const QString &channelId, const QString &userId, const QString &userName,
                               const QString &status = QString());
    Q_INVOKABLE void removeTyping(const QString &channelId, const QString &userId);
    Q_INVOKABLE void clearStaleTyping();
    QList<TypingEntry> getTypingUsers(const QString &channelId) const { return m_typing.value(channelId); }
    // For views: the channel's entries as {userId, userName, timestamp, status}.
    Q_INVOKABLE QVariantList typingEntries(const QString &channelId) const;

    // Presence events from the user stream (text fields read as the wire gives them).
    void applyPresenceUpdate(const QString &userId, const QString &status);
    void applyStatusUpdate(const QString &userId, const QJsonValue &emoji, const QJsonValue &text);
    void applyPresenceSnapshot(const QJsonArray &users);

    QVariant myCustomStatusValue() const;

Q_SIGNALS:
    // Users who entered or left the set.
    void onlineUsersChanged(const QStringList &userIds);
    void awayUsersChanged(const QStringList &userIds);
    // Users whose custom status was set, changed or cleared.
    void customStatusesChanged(const QStringList &userIds);
    void agentUserIdsChanged(const QStringList &actorIds);
    void myStatusChanged();
    void myCustomStatusChanged();
    // Channels whose typing list changed.
    void typingUsersChanged(const QStringList &channelIds);

private:
    class Change;
    // Puts the user in the online set, the away set or neither (both false).
    void place(const QString &userId, bool online, bool away, Change &change);
    void putCustomStatus(const QString &userId, const std::optional<CustomStatus> &status, Change &change);
    void commit(const Change &change);
    std::shared_ptr<CableClock> m_clock;
    IdSet m_online;
    IdSet m_away;
    QHash<QString, CustomStatus> m_customStatuses;
    IdSet m_agents;
    QString m_myStatus = QStringLiteral("online");
    std::optional<CustomStatus> m_myCustomStatus;
    TypingMap m_typing;
};
