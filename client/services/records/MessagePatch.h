#pragma once

#include "Message.h"

#include <optional>

// A partial update of a message: the fields it holds replace the held
// message's, every other field is left as it is. Read from the JSON of an
// update event, where only the keys given (of the right type, not null) are
// set; a message's id is never changed by one.
struct MessagePatch {
    std::optional<QString> channelId;
    std::optional<QString> senderId;
    std::optional<QString> senderType;
    std::optional<QString> senderName;
    std::optional<QString> content;
    std::optional<QString> messageType;
    std::optional<QString> parentId;
    std::optional<int> threadRepliesCount;
    std::optional<QString> clientId;
    std::optional<QString> createdAt;
    std::optional<QString> editedAt;
    std::optional<QString> deletedAt;
    std::optional<bool> pinned;
    std::optional<QList<Attachment>> attachments;
    std::optional<QList<Reaction>> reactions;
    std::optional<QList<Block>> blocks;
    std::optional<QJsonObject> metadata;
    std::optional<QStringList> mentionedActorIds;
    std::optional<QStringList> mentionedDocumentIds;
    std::optional<SendState::State> sendState;

    static MessagePatch fromJson(const QJsonValue &value);
    void applyTo(Message &message) const;
    bool operator==(const MessagePatch &) const = default;
};
