#pragma once

#include <QList>
#include <QString>

class QTextCursor;
class QTextDocument;

// Message text -> editor document (see MessageDocument.h for the model).
namespace MessageParser {

// One span of a line: plain or with exactly one mark (bold and italic
// together, as "***" writes them, count as one), or a mention.
struct Span
{
    enum Kind { Plain, Bold, Italic, Strike, Code, Underline, Link, Mention, BoldItalic };
    Kind kind = Plain;
    QString text;   // inner text; label for a mention
    QString target; // link target; id for a mention
    QChar prefix;   // mention prefix
};

// Splits one line: mention tokens first, then between them, from left to
// right, the first of bold, italic, strike, code, underline, link at each
// position, each with the shortest inner text.
QList<Span> parseInline(const QString &line);

// Replaces the document's content with the parsed text.
void parse(const QString &text, QTextDocument *document);
// Inserts one line's inline content at the cursor.
void insertInline(QTextCursor &cursor, const QString &line);

} // namespace MessageParser
