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
    if (auto n = optInteger<qint64>(o, "size"_L1); n && *n >= 0)
        a.size = *n;
    a.attachableId = text(o, "attachableId"_L1);
    a.sharedBy = text(o, "sharedBy"_L1);
    return a;
}

QJsonObject Attachment::toJson() const
{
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
    if (hasSize())
        o.insert(u"size"_s, double(size));
    return o;
}

Reaction Reaction::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Reaction r;
    r.emoji = text(o, "emoji"_L1);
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
QString blockId(const Block &block) { return eitherText(block, "blockId"_L1, "block_id"_L1); }
QString actionId(const Block &block) { return eitherText(block, "actionId"_L1, "action_id"_L1); }
QString actorName(const Block &block) { return eitherText(block, "actorName"_L1, "actor_name"_L1); }
} // namespace BlockFields

namespace {

void putText(QJsonObject &o, const char16_t *key, const QString &v, bool present)
{
    if (present)
        o.insert(QString::fromUtf16(key), v);
}

} // namespace

Message Message::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Message m;
    quint32 &p = m.present;
    readText(o, "id"_L1, m.id, p, Id);
    readText(o, "channelId"_L1, m.channelId, p, ChannelId);
    readText(o, "senderId"_L1, m.senderId, p, SenderId);
    readText(o, "senderType"_L1, m.senderType, p, SenderType);
    readText(o, "senderName"_L1, m.senderName, p, SenderName);
    readText(o, "content"_L1, m.content, p, Content);
    readText(o, "messageType"_L1, m.messageType, p, MessageType);
    readText(o, "parentId"_L1, m.parentId, p, ParentId);
    if (auto n = optInteger(o, "threadRepliesCount"_L1)) {
        m.threadRepliesCount = *n;
        p |= ThreadRepliesCount;
    }
    readText(o, "clientId"_L1, m.clientId, p, ClientId);
    QString createdAt;
    readText(o, "createdAt"_L1, createdAt, p, CreatedAt);
    m.createdAt = createdAt;
    readText(o, "editedAt"_L1, m.editedAt, p, EditedAt);
    readText(o, "deletedAt"_L1, m.deletedAt, p, DeletedAt);
    if (auto b = optBool(o, "pinned"_L1)) {
        m.pinned = *b;
        p |= Pinned;
    }
    if (const QJsonValue v = o.value("attachments"_L1); v.isArray()) {
        m.attachments = list<Attachment>(v);
        p |= Attachments;
    }
    if (const QJsonValue v = o.value("reactions"_L1); v.isArray()) {
        m.reactions = list<Reaction>(v);
        p |= Reactions;
    }
    if (const QJsonValue v = o.value("blocks"_L1); v.isArray()) {
        m.blocks = objects(v);
        p |= Blocks;
    }
    if (const QJsonValue v = o.value("metadata"_L1); v.isObject()) {
        m.metadata = v.toObject();
        p |= Metadata;
    }
    if (const QJsonValue v = o.value("mentionedActorIds"_L1); v.isArray()) {
        m.mentionedActorIds = texts(v);
        p |= MentionedActorIds;
    }
    if (const QJsonValue v = o.value("mentionedDocumentIds"_L1); v.isArray()) {
        m.mentionedDocumentIds = texts(v);
        p |= MentionedDocumentIds;
    }
    readText(o, "sendStatus"_L1, m.sendStatus, p, SendStatus);
    // These repeat across a channel's messages.
    m.channelId = shared(m.channelId);
    m.senderId = shared(m.senderId);
    m.senderType = shared(m.senderType);
    m.senderName = shared(m.senderName);
    m.messageType = shared(m.messageType);
    return m;
}

QJsonObject Message::toJson() const
{
    QJsonObject o;
    const quint32 p = present;
    putText(o, u"id", id, p & Id);
    putText(o, u"channelId", channelId, p & ChannelId);
    putText(o, u"senderId", senderId, p & SenderId);
    putText(o, u"senderType", senderType, p & SenderType);
    putText(o, u"senderName", senderName, p & SenderName);
    putText(o, u"content", content, p & Content);
    putText(o, u"messageType", messageType, p & MessageType);
    putText(o, u"parentId", parentId, p & ParentId);
    if (p & ThreadRepliesCount)
        o.insert(u"threadRepliesCount"_s, threadRepliesCount);
    putText(o, u"clientId", clientId, p & ClientId);
    putText(o, u"createdAt", createdAt.text(), p & CreatedAt);
    putText(o, u"editedAt", editedAt, p & EditedAt);
    putText(o, u"deletedAt", deletedAt, p & DeletedAt);
    if (p & Pinned)
        o.insert(u"pinned"_s, pinned);
    QJsonArray atts;
    for (const Attachment &a : attachments)
        atts.append(a.toJson());
    o.insert(u"attachments"_s, atts);
    QJsonArray reacts;
    for (const Reaction &r : reactions)
        reacts.append(r.toJson());
    o.insert(u"reactions"_s, reacts);
    if (p & Blocks) {
        QJsonArray bs;
        for (const Block &b : blocks)
            bs.append(b);
        o.insert(u"blocks"_s, bs);
    }
    if (p & Metadata)
        o.insert(u"metadata"_s, metadata);
    if (p & MentionedActorIds)
        o.insert(u"mentionedActorIds"_s, QJsonArray::fromStringList(mentionedActorIds));
    if (p & MentionedDocumentIds)
        o.insert(u"mentionedDocumentIds"_s, QJsonArray::fromStringList(mentionedDocumentIds));
    putText(o, u"sendStatus", sendStatus, (p & SendStatus) || !sendStatus.isEmpty());
    return o;
}

void Message::merge(const Message &u)
{
    const quint32 f = u.present;
    if (f & Id) id = u.id;
    if (f & ChannelId) channelId = u.channelId;
    if (f & SenderId) senderId = u.senderId;
    if (f & SenderType) senderType = u.senderType;
    if (f & SenderName) senderName = u.senderName;
    if (f & Content) content = u.content;
    if (f & MessageType) messageType = u.messageType;
    if (f & ParentId) parentId = u.parentId;
    if (f & ThreadRepliesCount) threadRepliesCount = u.threadRepliesCount;
    if (f & ClientId) clientId = u.clientId;
    if (f & CreatedAt) createdAt = u.createdAt;
    if (f & EditedAt) editedAt = u.editedAt;
    if (f & DeletedAt) deletedAt = u.deletedAt;
    if (f & Pinned) pinned = u.pinned;
    if (f & Attachments) attachments = u.attachments;
    if (f & Reactions) reactions = u.reactions;
    if (f & Blocks) blocks = u.blocks;
    if (f & Metadata) metadata = u.metadata;
    if (f & MentionedActorIds) mentionedActorIds = u.mentionedActorIds;
    if (f & MentionedDocumentIds) mentionedDocumentIds = u.mentionedDocumentIds;
    if (f & SendStatus) sendStatus = u.sendStatus;
    present |= f;
}

QString Message::visibleTo() const { return eitherText(metadata, "visibleTo"_L1, "visible_to"_L1); }

QStringList Message::pendingAttachmentIds() const { return texts(metadata, "pendingAttachmentIds"_L1); }

void Message::setPendingAttachmentIds(const QStringList &ids)
{
    if (ids.isEmpty())
        metadata.remove(u"pendingAttachmentIds"_s);
    else
        metadata.insert(u"pendingAttachmentIds"_s, QJsonArray::fromStringList(ids));
    present |= Metadata;
}

QJsonArray Message::pendingUploads() const { return metadata.value("pendingUploads"_L1).toArray(); }

void Message::setPendingUploads(const QJsonArray &files)
{
    if (files.isEmpty())
        metadata.remove(u"pendingUploads"_s);
    else
        metadata.insert(u"pendingUploads"_s, files);
    present |= Metadata;
}

QString Message::sendError() const { return metadata.value("sendError"_L1).toString(); }

void Message::setSendError(const QString &text)
{
    if (text.isEmpty())
        metadata.remove(u"sendError"_s);
    else
        metadata.insert(u"sendError"_s, text);
    present |= Metadata;
}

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
    for (const Block &b : blocks)
        out.append(b.toVariantMap());
    return out;
}

Pin Pin::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Pin pin;
    pin.id = text(o, "id"_L1);
    pin.message = Message::fromJson(o.value("message"_L1));
    return pin;
}
