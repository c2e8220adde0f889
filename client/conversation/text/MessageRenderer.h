#pragma once

#include <QString>

// Message text -> Qt rich text (the HTML subset Text/TextEdit draw).
// Mention tokens become chips, "md"/"markdown" fences are unwrapped, the rest
// is GitHub Flavored Markdown with single newlines as line breaks, emoticons
// become emoji in plain runs, and only allowed elements are produced.
namespace MessageRenderer {

// Past these sizes parsing or laying out a formatted message grows faster
// than its length (nested link brackets, thousands of chips in one line):
// such a message is first shown in its plain form, with a link that asks for
// the formatting (showFormattedLink).
constexpr qsizetype kMaxFormattedChars = 32 * 1024;
constexpr qsizetype kMaxFormattedChips = 300;

QString render(const QString &text, bool deleted = false);
bool needsPlainForm(const QString &text);
// The narrative form (tokens as prefix and label, the rest as typed) as rich
// text, then the link that asks for the formatting.
QString renderPlain(const QString &text);
QString showFormattedLink();
// render(), or renderPlain() for a text that needs it unless `formatted`;
// remembered per text (main thread only).
QString renderCached(const QString &text, bool deleted = false, bool formatted = false);
void clearCache();

QString deletedHtml();
QString deletedText();

// What a screen reader says for a message: the words a reader sees, without
// Markdown marks. Tokens read as their label, blocks one per line, ordered
// list items keep their number, table cells are separated by commas, code
// reads as typed, raw HTML by its text, images not at all. A text shown in
// its plain form reads as that form.
QString spokenText(const QString &text, bool deleted = false);
// spokenText, remembered by text (as renderCached).
QString spokenCached(const QString &text, bool deleted = false);

// Unwraps fenced blocks whose opening line is exactly "```md" or
// "```markdown" so that their content renders as Markdown.
QString unwrapMarkdownFences(const QString &text);
// A line that closes a code block: a fence and nothing else but blanks (what
// Markdown takes for a closing fence).
bool isBareFence(QStringView line);

} // namespace MessageRenderer
