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
// A text longer than kMaxFormattedChars shows its beginning: this many
// characters at first, kMoreChars more each time the reader asks
// (showMoreLink), so a row lays out a bounded text whatever the message.
constexpr qsizetype kShownChars = 4096;
constexpr qsizetype kMoreChars = 16 * 1024;
// Shown text gets a break opportunity (U+200B) after this many characters
// without one: laying out an unbroken run grows with its length squared.
constexpr qsizetype kSoftBreakRun = 80;

QString render(const QString &text, bool deleted = false);
bool needsPlainForm(const QString &text);
// The narrative form (tokens as prefix and label, the rest as typed) as rich
// text, then the link that asks for the formatting.
QString renderPlain(const QString &text);
QString showFormattedLink();
QString showMoreLink();
// True when only a beginning of the text is shown (see kShownChars).
bool isLong(const QString &text);
// How many characters of the text a row shows for a reader's `shown` (0:
// the first view; else a count reached by nextShown), cut where no
// character or token is split. Formatted, the cut prefers a line end.
qsizetype shownLength(const QString &text, qsizetype shown, bool formatted);
// The count that "Afficher plus" asks for after `shown`.
qsizetype nextShown(qsizetype shown);
// render(), or renderPlain() for a text that needs it unless `formatted`;
// remembered per text (main thread only). A long text renders its shown
// beginning only, then the links that show more or the formatting.
QString renderCached(const QString &text, bool deleted = false, bool formatted = false, qsizetype shown = 0);
void clearCache();
// Characters (source and result) the render and spoken caches hold together.
qsizetype cachedCharacters();

// The text with U+200B after every kSoftBreakRun characters that give no
// break opportunity (white space). `run` carries the count across parts of
// one paragraph. Surrogate pairs and marks stay with their character.
QString withSoftBreaks(QStringView text, qsizetype &run);
// What a copy of a message row's selection holds: the soft breaks and chip
// icons of the drawing removed; a selection of the whole row of a message
// shown in part gives the whole message (tokens as prefix and label).
QString copiedText(const QString &text, const QString &selected, bool wholeRow);

QString deletedHtml();
QString deletedText();

// What a screen reader says for a message: the words a reader sees, without
// Markdown marks. Tokens read as their label, blocks one per line, ordered
// list items keep their number, table cells are separated by commas, code
// reads as typed, raw HTML by its text, images not at all. A text shown in
// its plain form reads as that form.
QString spokenText(const QString &text, bool deleted = false, qsizetype shown = 0);
// spokenText, remembered by text (as renderCached).
QString spokenCached(const QString &text, bool deleted = false, qsizetype shown = 0);

// Unwraps fenced blocks whose opening line is exactly "```md" or
// "```markdown" so that their content renders as Markdown.
QString unwrapMarkdownFences(const QString &text);
// A line that closes a code block: a fence and nothing else but blanks (what
// Markdown takes for a closing fence).
bool isBareFence(QStringView line);

} // namespace MessageRenderer
