#pragma once

#include <QString>

// Message text -> Qt rich text (the HTML subset Text/TextEdit draw).
// Mention tokens become chips, "md"/"markdown" fences are unwrapped, the rest
// is GitHub Flavored Markdown with single newlines as line breaks, emoticons
// become emoji in plain runs, and only allowed elements are produced.
namespace MessageRenderer {

QString render(const QString &text, bool deleted = false);
// Same result, remembered per text (main thread only).
QString renderCached(const QString &text, bool deleted = false);
void clearCache();

QString deletedHtml();

// Unwraps fenced blocks whose opening line is exactly "```md" or
// "```markdown" so that their content renders as Markdown.
QString unwrapMarkdownFences(const QString &text);

} // namespace MessageRenderer
