#pragma once

#include <QString>
#include <QStringView>

class QMimeData;
class QTextDocument;

// What a paste brings into the editor, reduced to what a message can hold.
//
// Pasted HTML comes from any web page. It is read by a small tokenizer of
// our own straight into the editor's model (see MessageDocument.h), never by
// the toolkit's HTML reader: that one opens the style sheets, imports and
// images the HTML names, local files and devices included, on the interface
// thread. Here nothing is loaded; images, scripts, styles and unsafe links
// are dropped. HTML larger or deeper than the bounds is pasted as plain text.
namespace PasteCleaner {

// Past these, HTML is pasted as plain text (the work and the resulting
// document both grow with them).
inline constexpr qsizetype MaxHtmlChars = 512 * 1024;
inline constexpr int MaxDepth = 64;

// Size and nesting of elements (a linear scan, before any parsing).
bool withinBounds(QStringView html);

// Replaces the document's content with the HTML in the editor's model:
// paragraphs, headings, quotes, lists (flat), code blocks from <pre> (with a
// language from a "language-" or "lang-" class), rules, hard line breaks,
// bold, italic, underline, strike-through, inline code from <code>, and links
// whose scheme is http, https, mailto or tel.
void importHtml(QStringView html, QTextDocument *document);

// The text of HTML, one line per block, for HTML past the bounds when the
// paste offers no plain text.
QString plainText(QStringView html);

// The language a code editor names in the JSON format it adds to a copy;
// empty when there is none.
QString codeLanguage(const QMimeData *mime);

} // namespace PasteCleaner
