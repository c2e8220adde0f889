#pragma once

#include <QString>

// Plain texts derived from message text, for places that draw no Markdown.
namespace PlainTextForms {

// Sidebar preview: tokens as their label, Markdown marks removed, white space
// collapsed, at most 80 characters (79 and "…" when cut).
QString channelPreview(const QString &text);
// Desktop notification body: tokens as "@" + label, marks and brackets
// removed, white space collapsed, cut to 120 characters.
QString notificationBody(const QString &text);
// True when the text holds a mention of that user id ("](" id ")").
bool mentionsUser(const QString &text, const QString &userId);
// Mission narrative: tokens as prefix + label, the rest as typed.
QString narrativeForm(const QString &text);
// Tokens as their label, the rest as typed.
QString labelForm(const QString &text);

} // namespace PlainTextForms
