/*
 * Small value records for what the composer and the search show, plus the answer of an upload.
 * Those with properties can be read from QML, and all compare by value, so two are equal when
 * every field is.
 */
#pragma once

#include <QJsonValue>
#include <QString>

// A message found by search, carrying its channel's id and name so that it can be shown without
// looking the channel up.
struct MessageSearchHit {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString senderName MEMBER senderName)
    Q_PROPERTY(QString channelId MEMBER channelId)
    Q_PROPERTY(QString channelName MEMBER channelName)
public:
    QString id;
    QString content;
    QString senderName;
    QString channelId;
    QString channelName;

    static MessageSearchHit fromJson(const QJsonValue &value);
    bool operator==(const MessageSearchHit &) const = default;
};

// A channel offered for mentioning, with a single text to show whichever key the server used.
struct MentionableChannel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString channelType MEMBER channelType)
public:
    QString id;
    QString label; // name, else label
    QString channelType;

    static MentionableChannel fromJson(const QJsonValue &value);
    bool operator==(const MentionableChannel &) const = default;
};

// A command to offer in the composer, with its label held apart from its description.
struct SlashCommand {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString description MEMBER description)
public:
    QString id;
    QString label; // typed after "/"
    QString description;

    static SlashCommand fromJson(const QJsonValue &value);
    bool operator==(const SlashCommand &) const = default;
};

// Answer of a file upload: the attachment id to send with a message.
struct UploadResult {
    QString id;

    static UploadResult fromJson(const QJsonValue &value);
    bool operator==(const UploadResult &) const = default;
};
