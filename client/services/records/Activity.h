/*
 * Holds one feed item as a plain value that Qt's meta-object system can read by property name,
 * without being a QObject.
 */
#pragma once

#include <QJsonValue>
#include <QString>

// An item of the activity feed: a mention, or otherwise a reaction.
struct ActivityItem {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString emoji MEMBER emoji)
    Q_PROPERTY(QString actorName MEMBER actorName)
    Q_PROPERTY(QString channelId MEMBER channelId)
    Q_PROPERTY(QString channelName MEMBER channelName)
    Q_PROPERTY(QString preview MEMBER preview)
    Q_PROPERTY(QString createdAt MEMBER createdAt)
    Q_PROPERTY(bool isMention READ isMention)
public:
    QString id;
    QString kind;
    QString emoji;
    QString actorName;
    QString channelId;
    QString channelName;
    QString preview;
    QString createdAt;

    static ActivityItem fromJson(const QJsonValue &value);
    // Derived from kind on each call, so it cannot disagree with it; the match is exact and
    // case-sensitive.
    bool isMention() const { return kind == QLatin1String("mention"); }
    // Compares every stored field, so the same id with a different preview is unequal.
    bool operator==(const ActivityItem &) const = default;
};
