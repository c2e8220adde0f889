#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "IsoTime.h"
#include "SendState.h"

// A file attached to a message, or an item of a channel's file list.
struct Attachment {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString previewUrl MEMBER previewUrl)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(bool hasSize READ hasSize)
    Q_PROPERTY(QString attachableId MEMBER attachableId)
    Q_PROPERTY(QString sharedBy MEMBER sharedBy)
public:
    QString id;
    QString name;
    QString url;
    QString previewUrl;
    QString contentType;
    qint64 size = -1; // -1: unknown
    QString attachableId;
    QString sharedBy;

    static Attachment fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool hasSize() const { return size >= 0; }
    bool operator==(const Attachment &) const = default;
};

// A reaction tally on one message.
struct Reaction {
    Q_GADGET
    Q_PROPERTY(QString emoji MEMBER emoji)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QStringList actorIds MEMBER actorIds)
public:
    QString emoji;
    int count = 0;
    QStringList actorIds;

    static Reaction fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const Reaction &) const = default;
};

// Interactive blocks stay JSON objects; their fields come in both key forms.
using Block = QJsonObject;
namespace BlockFields {
QString type(const Block &block);
QString blockId(const Block &block);   // blockId / block_id
QString actionId(const Block &block);  // actionId / action_id
QString actorName(const Block &block); // actorName / actor_name
} // namespace BlockFields

// A channel message, thread reply, or the message of an event. Partial
// updates come as a MessagePatch (MessagePatch.h).
struct Message {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString channelId MEMBER channelId)
    Q_PROPERTY(QString senderId MEMBER senderId)
    Q_PROPERTY(QString senderType MEMBER senderType)
    Q_PROPERTY(QString senderName MEMBER senderName)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString messageType MEMBER messageType)
    Q_PROPERTY(QString parentId MEMBER parentId)
    Q_PROPERTY(int threadRepliesCount MEMBER threadRepliesCount)
    Q_PROPERTY(QString clientId MEMBER clientId)
    Q_PROPERTY(QString createdAt READ createdAtText)
    Q_PROPERTY(QString editedAt MEMBER editedAt)
    Q_PROPERTY(QString deletedAt MEMBER deletedAt)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(QVariantList attachments READ attachmentsVariant)
    Q_PROPERTY(QVariantList reactions READ reactionsVariant)
    Q_PROPERTY(QVariantList blocks READ blocksVariant)
    Q_PROPERTY(QJsonObject metadata MEMBER metadata)
    Q_PROPERTY(SendState::State sendState MEMBER sendState)
    Q_PROPERTY(QString visibleTo READ visibleTo)
    Q_PROPERTY(bool isAgent READ isAgent)
    Q_PROPERTY(bool isSystem READ isSystem)
    Q_PROPERTY(bool isDeleted READ isDeleted)
    Q_PROPERTY(bool isTemporary READ isTemporary)
public:
    QString id;
    QString channelId;
    QString senderId;
    QString senderType;
    QString senderName;
    QString content;
    QString messageType;
    QString parentId; // empty: top-level
    int threadRepliesCount = 0;
    QString clientId;
    Instant createdAt; // read once: rows, grouping and ordering use its time
    QString editedAt;
    QString deletedAt;
    bool pinned = false;
    QList<Attachment> attachments;
    QList<Reaction> reactions;
    QList<Block> blocks;
    QJsonObject metadata;
    QStringList mentionedActorIds;
    QStringList mentionedDocumentIds;
    SendState::State sendState = SendState::Delivered; // client only

    static Message fromJson(const QJsonValue &value);
    QJsonObject toJson() const;


    // The only user allowed to see the message (metadata visibleTo / visible_to).
    QString visibleTo() const;
    // Client only: attachment ids to send again when a failed send is retried.
    QStringList pendingAttachmentIds() const;
    void setPendingAttachmentIds(const QStringList &ids);
    // Client only: local files still to upload before the message is sent
    // ({path, name, contentType} each), kept while the server is out of reach.
    QJsonArray pendingUploads() const;
    void setPendingUploads(const QJsonArray &files);
    // Client only: why a send failed, when it is not the server's refusal.
    QString sendError() const;
    void setSendError(const QString &text);

    // An agent's answer, or a message an agent sent; no sender type is a person.
    bool isAgent() const
    {
        return messageType == QLatin1String("agent_response") || senderType == QLatin1String("Agents::Agent");
    }
    bool isSystem() const { return messageType == QLatin1String("system"); }
    bool isDeleted() const { return !deletedAt.isEmpty(); }
    bool isTemporary() const { return id.startsWith(QLatin1String("temp-")); }
    // Not one of the person's messages still on its way (or refused).
    bool isDelivered() const { return sendState == SendState::Delivered; }
    bool isTopLevel() const { return parentId.isEmpty(); }

    QString createdAtText() const { return createdAt.text(); }
    QVariantList attachmentsVariant() const;
    QVariantList reactionsVariant() const;
    QVariantList blocksVariant() const;
    bool operator==(const Message &) const = default;
};

// A pinned message.
struct Pin {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(Message message MEMBER message)
public:
    QString id;
    Message message;

    static Pin fromJson(const QJsonValue &value);
    bool operator==(const Pin &) const = default;
};
