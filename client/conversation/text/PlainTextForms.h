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

// The longest cut of at most n UTF-16 units that splits no surrogate pair,
// no character from the marks or joiners that follow it, and no mention token.
qsizetype safeCut(QStringView text, qsizetype n);
// True when the character at `at` belongs with the one before it (the low
// half of a surrogate pair, a mark, either side of a zero-width joiner).
bool joinsPrevious(QStringView text, qsizetype at);
// At most n characters: a longer text is cut (safeCut) to n - 1 and "…" added.
QString bounded(const QString &text, qsizetype n);

} // namespace PlainTextForms
