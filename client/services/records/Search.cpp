/*
 * Reads search hits, mentionable channels, slash commands and the answer of an upload from JSON.
 * Each record is built on its own from one JSON value and shares nothing with the others.
 */
#include "Search.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

MessageSearchHit MessageSearchHit::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MessageSearchHit h;
    h.id = text(o, "id"_L1);
    h.content = text(o, "content"_L1);
    h.senderName = text(o, "senderName"_L1);
    h.channelId = text(o, "channelId"_L1);
    h.channelName = text(o, "channelName"_L1);
    return h;
}

MentionableChannel MentionableChannel::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MentionableChannel c;
    c.id = text(o, "id"_L1);
    // The keys are tried in this order, so `name` wins when both are given.
    c.label = firstText(o, {"name"_L1, "label"_L1});
    c.channelType = text(o, "channelType"_L1);
    return c;
}

SlashCommand SlashCommand::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    SlashCommand c;
    c.id = text(o, "id"_L1);
    c.label = text(o, "label"_L1);
    c.description = text(o, "description"_L1);
    return c;
}

UploadResult UploadResult::fromJson(const QJsonValue &value)
{
    // Fills the only field by position; a field added before `id` would take this value instead.
    return UploadResult{text(object(value), "id"_L1)};
}
