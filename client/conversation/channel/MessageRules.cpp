/*
 * Turns message data into the strings, flags and maps that message rows show. Several answers
 * forward to ChannelRules; the others are small decisions made here from the arguments alone. No
 * method keeps state, so calls may come in any order. The map built by attachmentView is what
 * previewImage reads back, so the key names in both must agree.
 */
#include "MessageRules.h"

#include "ChannelRules.h"
#include "records/Message.h"

using namespace Qt::Literals::StringLiterals;

QString MessageRules::rowSizeText(qint64 bytes) const
{
    return ChannelRules::rowSizeText(bytes);
}

QString MessageRules::resolveServerUrl(const QString &baseUrl, const QString &address) const
{
    return ChannelRules::resolveServerUrl(baseUrl, address);
}

QVariantMap MessageRules::attachmentView(const QVariant &attachment, const QString &baseUrl) const
{
    // A variant that holds no Attachment gives a default-constructed one, so the map below still
    // has all its keys.
    const Attachment a = attachment.value<Attachment>();
    const QString url = ChannelRules::resolveServerUrl(baseUrl, a.url);
    const ChannelRules::FileIcon icon = ChannelRules::rowFileIcon(a.contentType);
    // "size" passes the raw number on even when the size is unknown; only "sizeText" turns empty
    // then.
    return {
        {u"name"_s, a.name},
        {u"url"_s, url},
        {u"previewUrl"_s, ChannelRules::resolveServerUrl(baseUrl, a.previewUrl)},
        {u"contentType"_s, a.contentType},
        {u"size"_s, a.size},
        {u"sizeText"_s, a.hasSize() ? ChannelRules::rowSizeText(a.size) : QString()},
        {u"attachableId"_s, a.attachableId},
        // The instance the addresses belong to (what images may load, ImageGate).
        {u"baseUrl"_s, baseUrl},
        // An image without a file address is drawn as a file row.
        {u"isImage"_s, a.contentType.startsWith("image/"_L1) && !url.isEmpty()},
        {u"iconName"_s, icon.name},
        {u"iconColor"_s, icon.color},
    };
}

QString MessageRules::replyCountText(int count) const
{
    return ChannelRules::replyCountText(count);
}

QString MessageRules::presenceWords(const QString &status) const
{
    return ChannelRules::presenceWords(status);
}

QString MessageRules::initial(const QString &name) const
{
    // at(0) needs a non-empty string, so an empty name takes "?" first; "ana" gives "A".
    return name.isEmpty() ? u"?"_s : QString(name.at(0)).toUpper();
}

QVariantList MessageRules::emoji(const QString &query) const
{
    QVariantList out;
    for (const auto &e : ChannelRules::filterEmoji(query))
        out.append(QVariantMap{{u"emoji"_s, e.emoji}, {u"name"_s, e.name}});
    return out;
}

bool MessageRules::reacted(const QVariant &reaction, const QString &userId) const
{
    // Without a user id nobody has reacted, whatever the actor list holds.
    return !userId.isEmpty() && reaction.value<Reaction>().actorIds.contains(userId);
}

QString MessageRules::previewImage(const QVariantMap &view) const
{
    const QString url = view.value(u"url"_s).toString();
    const QString preview = view.value(u"previewUrl"_s).toString();
    if (view.value(u"contentType"_s).toString().startsWith("image/"_L1))
        return url.isEmpty() ? preview : url;
    return preview;
}

QString MessageRules::editOutcome(const QString &before, const QString &after) const
{
    // Blankness is judged on the trimmed text but the comparison below on the exact one: "hi"
    // changed to "hi " is still "save".
    if (after.trimmed().isEmpty())
        return u"cancel"_s;
    return after == before ? u"unchanged"_s : u"save"_s;
}
