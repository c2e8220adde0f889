#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

// `metadata.mission` of a mission channel (snake_case keys on the wire).
struct MissionMeta {
    Q_GADGET
    Q_PROPERTY(QString missionId MEMBER missionId)
    Q_PROPERTY(QString agentName MEMBER agentName)
    Q_PROPERTY(QString siteUrl MEMBER siteUrl)
    Q_PROPERTY(QString tarselStatus MEMBER tarselStatus)
    Q_PROPERTY(bool isActive READ isActive)
    Q_PROPERTY(bool isFinal READ isFinal)
public:
    QString missionId;
    QString agentName;
    QString siteUrl;
    QString tarselStatus;

    static MissionMeta fromJson(const QJsonValue &value);
    static bool isActiveStatus(const QString &status);
    static bool isFinalStatus(const QString &status);
    bool isActive() const { return isActiveStatus(tarselStatus); }
    bool isFinal() const { return isFinalStatus(tarselStatus); }
    bool operator==(const MissionMeta &) const = default;
};

// A conversation of any kind. The reader records which fields the JSON held,
// so a partial copy (a live update, a newer list) merges only those.
struct Channel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString channelType MEMBER channelType)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString topic MEMBER topic)
    Q_PROPERTY(QString createdAt MEMBER createdAt)
    Q_PROPERTY(QString creatorName MEMBER creatorName)
    Q_PROPERTY(int membershipsCount MEMBER membershipsCount)
    Q_PROPERTY(QString memberRole MEMBER memberRole)
    Q_PROPERTY(bool isFavorite MEMBER isFavorite)
    Q_PROPERTY(QString notificationPreference MEMBER notificationPreference)
    Q_PROPERTY(QString lastMessageAt MEMBER lastMessageAt)
    Q_PROPERTY(QString lastMessagePreview MEMBER lastMessagePreview)
    Q_PROPERTY(QString lastMessageSenderName MEMBER lastMessageSenderName)
    Q_PROPERTY(QString otherMemberId MEMBER otherMemberId)
    Q_PROPERTY(QString otherMemberType MEMBER otherMemberType)
    Q_PROPERTY(QJsonObject metadata MEMBER metadata)
    Q_PROPERTY(MissionMeta mission READ mission)
    Q_PROPERTY(bool isDirect READ isDirect)
    Q_PROPERTY(bool isMuted READ isMuted)
    Q_PROPERTY(bool otherMemberIsAgent READ otherMemberIsAgent)
public:
    enum Field : quint32 {
        Id = 1u << 0,
        Name = 1u << 1,
        ChannelType = 1u << 2,
        Description = 1u << 3,
        Topic = 1u << 4,
        CreatedAt = 1u << 5,
        CreatorName = 1u << 6,
        MembershipsCount = 1u << 7,
        MemberRole = 1u << 8,
        IsFavorite = 1u << 9,
        NotificationPreference = 1u << 10,
        LastMessageAt = 1u << 11,
        LastMessagePreview = 1u << 12,
        LastMessageSenderName = 1u << 13,
        OtherMemberId = 1u << 14,
        OtherMemberType = 1u << 15,
        Metadata = 1u << 16,
        LastMessageFields = LastMessageAt | LastMessagePreview | LastMessageSenderName,
    };

    QString id;
    QString name;
    QString channelType;
    QString description;
    QString topic;
    QString createdAt;
    QString creatorName;
    int membershipsCount = 0;
    QString memberRole;
    bool isFavorite = false; // absent counts as false
    QString notificationPreference = QStringLiteral("all_messages"); // absent counts as "all_messages"
    QString lastMessageAt;
    QString lastMessagePreview;
    QString lastMessageSenderName;
    QString otherMemberId;
    QString otherMemberType;
    QJsonObject metadata;
    quint32 present = 0; // Field bits the JSON held (right type, not null)

    static Channel fromJson(const QJsonValue &value);
    // The fields this copy holds, in the keys fromJson reads.
    QJsonObject toJson() const;

    bool has(Field f) const { return (present & f) == quint32(f); }
    // Copies every field that `update` holds, the given value winning.
    void merge(const Channel &update);
    // The three last-message fields of `previous` wherever this copy lacks them.
    void keepLastMessageFrom(const Channel &previous);
    // Setting a field by hand marks it present.
    void mark(Field f) { present |= f; }

    MissionMeta mission() const;
    bool isDirect() const { return channelType == QLatin1String("direct"); }
    bool isMuted() const { return notificationPreference == QLatin1String("muted"); }
    bool otherMemberIsAgent() const { return !otherMemberType.isEmpty() && otherMemberType != QLatin1String("User"); }
    bool operator==(const Channel &) const = default;
};

using ChannelList = QList<Channel>;
