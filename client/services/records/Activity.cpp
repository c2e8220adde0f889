/*
 * Builds a feed item by copying eight text fields out of a JSON object; neither the kind nor the
 * time format is checked here.
 */
#include "Activity.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

ActivityItem ActivityItem::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    ActivityItem a;
    a.id = text(o, "id"_L1);
    a.kind = text(o, "kind"_L1);
    a.emoji = text(o, "emoji"_L1);
    a.actorName = text(o, "actorName"_L1);
    a.channelId = text(o, "channelId"_L1);
    a.channelName = text(o, "channelName"_L1);
    a.preview = text(o, "preview"_L1);
    a.createdAt = text(o, "createdAt"_L1);
    return a;
}
