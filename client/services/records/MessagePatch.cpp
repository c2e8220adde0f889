/*
 * Turns the JSON of a message update into a set of optional fields, then writes the fields that
 * are set onto a held message. Reading decides what counts as given: a key that is missing, null
 * or of another type leaves its optional empty, and applying skips empty optionals. The two halves
 * list the same fields, so a new field has to be added to both.
 */
#include "MessagePatch.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

namespace {

// An empty string is still a string, so it sets the field and later blanks the held one; only a
// missing key, null or another type leaves `out` untouched.
void readText(const QJsonObject &o, QLatin1String key, std::optional<QString> &out)
{
    if (const QJsonValue v = o.value(key); v.isString())
        out = v.toString();
}

template <typename T>
void put(const std::optional<T> &from, T &to)
{
    if (from)
        to = *from;
}

} // namespace

MessagePatch MessagePatch::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MessagePatch p;
    readText(o, "channelId"_L1, p.channelId);
    readText(o, "senderId"_L1, p.senderId);
    readText(o, "senderType"_L1, p.senderType);
    readText(o, "senderName"_L1, p.senderName);
    readText(o, "content"_L1, p.content);
    readText(o, "messageType"_L1, p.messageType);
    readText(o, "parentId"_L1, p.parentId);
    if (auto n = optInteger(o, "threadRepliesCount"_L1))
        p.threadRepliesCount = *n;
    readText(o, "clientId"_L1, p.clientId);
    readText(o, "createdAt"_L1, p.createdAt);
    readText(o, "editedAt"_L1, p.editedAt);
    readText(o, "deletedAt"_L1, p.deletedAt);
    if (auto b = optBool(o, "pinned"_L1))
        p.pinned = *b;
    // The type is tested first so that an empty array counts as given and clears the held list,
    // while a missing key keeps it.
    if (const QJsonValue v = o.value("attachments"_L1); v.isArray())
        p.attachments = list<Attachment>(v);
    if (const QJsonValue v = o.value("reactions"_L1); v.isArray())
        p.reactions = list<Reaction>(v);
    if (const QJsonValue v = o.value("blocks"_L1); v.isArray())
        p.blocks = objects(v);
    if (const QJsonValue v = o.value("metadata"_L1); v.isObject())
        p.metadata = v.toObject();
    if (const QJsonValue v = o.value("mentionedActorIds"_L1); v.isArray())
        p.mentionedActorIds = texts(v);
    if (const QJsonValue v = o.value("mentionedDocumentIds"_L1); v.isArray())
        p.mentionedDocumentIds = texts(v);
    // An empty string reads as Delivered and an unknown word as Failed.
    if (const QJsonValue v = o.value("sendStatus"_L1); v.isString())
        p.sendState = SendState::fromText(v.toString());
    return p;
}

void MessagePatch::applyTo(Message &m) const
{
    put(channelId, m.channelId);
    put(senderId, m.senderId);
    put(senderType, m.senderType);
    put(senderName, m.senderName);
    put(content, m.content);
    put(messageType, m.messageType);
    put(parentId, m.parentId);
    put(threadRepliesCount, m.threadRepliesCount);
    put(clientId, m.clientId);
    // `put` needs one type on both sides; here the patch holds text and the message its own time
    // type, so the assignment converts.
    if (createdAt)
        m.createdAt = *createdAt;
    put(editedAt, m.editedAt);
    put(deletedAt, m.deletedAt);
    put(pinned, m.pinned);
    put(attachments, m.attachments);
    put(reactions, m.reactions);
    put(blocks, m.blocks);
    put(metadata, m.metadata);
    put(mentionedActorIds, m.mentionedActorIds);
    put(mentionedDocumentIds, m.mentionedDocumentIds);
    put(sendState, m.sendState);
}
