/*
 * Turns message JSON into records and back. Reading tolerates bad input: a missing key or a value
 * of the wrong type leaves the field at its default, and list items of the wrong type are skipped.
 * Writing leaves out many empty values, which read back as empty. Pending uploads, pending
 * attachment ids and the send error live inside metadata, so they pass through toJson() and
 * fromJson() with it.
 */
#include "Message.h"

#include "JsonRead.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

Attachment Attachment::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Attachment a;
    a.id = text(o, "id"_L1);
    a.name = text(o, "name"_L1);
    a.url = text(o, "url"_L1);
    a.previewUrl = text(o, "previewUrl"_L1);
    a.contentType = text(o, "contentType"_L1);
    // A negative or out-of-range size is ignored and stays -1 (unknown): -5 leaves -1, while 0 is
    // kept as a known size of an empty file.
    if (auto n = optInteger<qint64>(o, "size"_L1); n && *n >= 0)
        a.size = *n;
    a.attachableId = text(o, "attachableId"_L1);
    a.sharedBy = text(o, "sharedBy"_L1);
    return a;
}

QJsonObject Attachment::toJson() const
{
    // id and url are written even when empty; the other texts only when they hold something.
    QJsonObject o{{u"id"_s, id}, {u"url"_s, url}};
    auto put = [&o](const char16_t *key, const QString &v) {
        if (!v.isEmpty())
            o.insert(QString::fromUtf16(key), v);
    };
    put(u"name", name);
    put(u"previewUrl", previewUrl);
    put(u"contentType", contentType);
    put(u"attachableId", attachableId);
    put(u"sharedBy", sharedBy);
    // An unknown size is left out rather than written as -1, while 0 is written. JSON numbers go
    // through double here, exact up to 2^53.
    if (hasSize())
        o.insert(u"size"_s, double(size));
    return o;
}

Reaction Reaction::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Reaction r;
    r.emoji = text(o, "emoji"_L1);
    // The count is taken as given and not checked against actorIds, so the two may disagree.
    r.count = integer(o, "count"_L1);
    r.actorIds = texts(o, "actorIds"_L1);
    return r;
}

QJsonObject Reaction::toJson() const
{
    return QJsonObject{{u"emoji"_s, emoji}, {u"count"_s, count}, {u"actorIds"_s, QJsonArray::fromStringList(actorIds)}};
}

namespace BlockFields {
QString type(const Block &block) { return text(block, "type"_L1); }
// The camelCase key wins only when it holds a non-empty text: {"blockId": "", "block_id": "b7"}
// gives "b7".
QString blockId(const Block &block) { return eitherText(block, "blockId"_L1, "block_id"_L1); }
QString actionId(const Block &block) { return eitherText(block, "actionId"_L1, "action_id"_L1); }
QString actorName(const Block &block) { return eitherText(block, "actorName"_L1, "actor_name"_L1); }
} // namespace BlockFields

namespace {

void putText(QJsonObject &o, const char16_t *key, const QString &v)
{
    if (!v.isEmpty())
        o.insert(QString::fromUtf16(key), v);
}

} // namespace

// A value that is not an object still yields a message, one with an empty id, so callers have to
// check the id themselves.
Message Message::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Message m;
    m.id = text(o, "id"_L1);
    m.channelId = text(o, "channelId"_L1);
    m.senderId = text(o, "senderId"_L1);
    m.senderType = text(o, "senderType"_L1);
    m.senderName = text(o, "senderName"_L1);
    m.content = text(o, "content"_L1);
    m.messageType = text(o, "messageType"_L1);
    m.parentId = text(o, "parentId"_L1);
    // A count beyond the range of int becomes 0 instead of wrapping: 3000000000 gives 0, and 2.7
    // gives 2.
    m.threadRepliesCount = optInteger(o, "threadRepliesCount"_L1).value_or(0);
    m.clientId = text(o, "clientId"_L1);
    m.createdAt = text(o, "createdAt"_L1);
    m.editedAt = text(o, "editedAt"_L1);
    m.deletedAt = text(o, "deletedAt"_L1);
    m.pinned = optBool(o, "pinned"_L1).value_or(false);
    m.attachments = list<Attachment>(o.value("attachments"_L1));
    m.reactions = list<Reaction>(o.value("reactions"_L1));
    // Blocks are kept as raw objects, so keys this code does not know survive a read and a write.
    m.blocks = objects(o.value("blocks"_L1));
    if (const QJsonValue v = o.value("metadata"_L1); v.isObject())
        m.metadata = v.toObject();
    m.mentionedActorIds = texts(o.value("mentionedActorIds"_L1));
    m.mentionedDocumentIds = texts(o.value("mentionedDocumentIds"_L1));
    m.sendState = SendState::fromText(text(o, "sendStatus"_L1));
    // These repeat across a channel's messages.
    m.channelId = shared(m.channelId);
    m.senderId = shared(m.senderId);
    m.senderType = shared(m.senderType);
    m.senderName = shared(m.senderName);
    m.messageType = shared(m.messageType);
    return m;
}

// Every field that holds something: an absent key reads back as the empty
// value it stood for.
QJsonObject Message::toJson() const
{
    QJsonObject o;
    putText(o, u"id", id);
    putText(o, u"channelId", channelId);
    putText(o, u"senderId", senderId);
    putText(o, u"senderType", senderType);
    putText(o, u"senderName", senderName);
    putText(o, u"content", content);
    putText(o, u"messageType", messageType);
    putText(o, u"parentId", parentId);
    // Written even at 0, as pinned is when false and the attachment and reaction lists are when
    // empty; blocks, metadata and mentions are left out when empty.
    o.insert(u"threadRepliesCount"_s, threadRepliesCount);
    putText(o, u"clientId", clientId);
    putText(o, u"createdAt", createdAt.text());
    putText(o, u"editedAt", editedAt);
    putText(o, u"deletedAt", deletedAt);
    o.insert(u"pinned"_s, pinned);
    QJsonArray atts;
    for (const Attachment &a : attachments)
        atts.append(a.toJson());
    o.insert(u"attachments"_s, atts);
    QJsonArray reacts;
    for (const Reaction &r : reactions)
        reacts.append(r.toJson());
    o.insert(u"reactions"_s, reacts);
    if (!blocks.isEmpty()) {
        QJsonArray bs;
        for (const Block &b : blocks)
            bs.append(b);
        o.insert(u"blocks"_s, bs);
    }
    if (!metadata.isEmpty())
        o.insert(u"metadata"_s, metadata);
    if (!mentionedActorIds.isEmpty())
        o.insert(u"mentionedActorIds"_s, QJsonArray::fromStringList(mentionedActorIds));
    if (!mentionedDocumentIds.isEmpty())
        o.insert(u"mentionedDocumentIds"_s, QJsonArray::fromStringList(mentionedDocumentIds));
    putText(o, u"sendStatus", SendState::text(sendState));
    return o;
}

// Looked up in metadata on each call, so a change to metadata shows at once. An empty result means
// no user is named.
QString Message::visibleTo() const { return eitherText(metadata, "visibleTo"_L1, "visible_to"_L1); }

QStringList Message::pendingAttachmentIds() const { return texts(metadata, "pendingAttachmentIds"_L1); }

// Replaces the whole list; ids set earlier are not kept.
void Message::setPendingAttachmentIds(const QStringList &ids)
{
    // Removing the key, rather than storing an empty list, lets metadata become empty again.
    // toJson() then omits it, and the message compares equal to one that never had pending ids.
    if (ids.isEmpty())
        metadata.remove(u"pendingAttachmentIds"_s);
    else
        metadata.insert(u"pendingAttachmentIds"_s, QJsonArray::fromStringList(ids));
}

// A missing key or a value that is not an array gives an empty array.
QJsonArray Message::pendingUploads() const { return metadata.value("pendingUploads"_L1).toArray(); }

void Message::setPendingUploads(const QJsonArray &files)
{
    if (files.isEmpty())
        metadata.remove(u"pendingUploads"_s);
    else
        metadata.insert(u"pendingUploads"_s, files);
}

QString Message::sendError() const { return metadata.value("sendError"_L1).toString(); }

void Message::setSendError(const QString &text)
{
    // An empty text clears the error, so no separate reset is needed.
    if (text.isEmpty())
        metadata.remove(u"sendError"_s);
    else
        metadata.insert(u"sendError"_s, text);
}

// Each item is boxed as a copy, so changing the returned list does not touch the message.
QVariantList Message::attachmentsVariant() const
{
    QVariantList out;
    out.reserve(attachments.size());
    for (const Attachment &a : attachments)
        out.append(QVariant::fromValue(a));
    return out;
}

QVariantList Message::reactionsVariant() const
{
    QVariantList out;
    out.reserve(reactions.size());
    for (const Reaction &r : reactions)
        out.append(QVariant::fromValue(r));
    return out;
}

QVariantList Message::blocksVariant() const
{
    QVariantList out;
    out.reserve(blocks.size());
    // Blocks have no record type of their own, so each becomes a map keyed by its JSON names, with
    // nested objects and arrays converted too.
    for (const Block &b : blocks)
        out.append(b.toVariantMap());
    return out;
}

// The pin's id is separate from the id of its message. When "message" is missing, the pin still
// comes back, holding a message with an empty id.
Pin Pin::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Pin pin;
    pin.id = text(o, "id"_L1);
    pin.message = Message::fromJson(o.value("message"_L1));
    return pin;
}
