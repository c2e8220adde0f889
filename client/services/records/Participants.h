#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

// The signed-in user's profile as the server sends it.
struct CurrentUser {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString firstName MEMBER firstName)
    Q_PROPERTY(QString lastName MEMBER lastName)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
public:
    QString id;
    QString firstName;
    QString lastName;
    QString displayName;
    QString email;
    QString avatarUrl; // empty: none

    static CurrentUser fromJson(const QJsonValue &value);
    // The record views show: displayName falls back to email, then "Utilisateur".
    CurrentUser derived() const;
    QJsonObject toJson() const;
    bool isValid() const { return !id.isEmpty(); }
    bool operator==(const CurrentUser &) const = default;
};

// One hit of the actor search; `type` is "User" or "Agent".
struct ActorSearchHit {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
    Q_PROPERTY(bool isAgent READ isAgent)
public:
    QString id;
    QString displayName;
    QString type;
    QString avatarUrl;

    static ActorSearchHit fromJson(const QJsonValue &value);
    bool isAgent() const { return type == QLatin1String("Agent"); }
    bool operator==(const ActorSearchHit &) const = default;
};

// An actor that can be mentioned in a channel.
struct MentionableActor {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(bool isMember MEMBER isMember)
    Q_PROPERTY(bool isAgent READ isAgent)
public:
    QString id;
    QString label; // first present of name, displayName, label
    QString type;
    bool isMember = true; // only an explicit false means "not in channel"

    static MentionableActor fromJson(const QJsonValue &value);
    bool isAgent() const { return type == QLatin1String("Agents::Agent"); }
    bool operator==(const MentionableActor &) const = default;
};

// A channel member; agents always count as online.
struct Member {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(bool isAgent READ isAgent)
    Q_PROPERTY(bool shownOnline READ shownOnline)
public:
    QString id;
    QString name;
    QString type;
    QString role;
    bool online = false;

    static Member fromJson(const QJsonValue &value);
    bool isAgent() const { return type != QLatin1String("User"); }
    bool shownOnline() const { return online || isAgent(); }
    bool operator==(const Member &) const = default;
};

// An item of the agents list; only the length of `tools` is ever shown.
struct Agent {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(QString model MEMBER model)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(int toolCount MEMBER toolCount)
public:
    QString id;
    QString displayName;
    QString model;
    QString description;
    int toolCount = 0;

    static Agent fromJson(const QJsonValue &value);
    bool operator==(const Agent &) const = default;
};
