#pragma once

#include <QString>

class QTextDocument;
class QTextBlock;

// Editor document -> message text (see MessageDocument.h for the model).
namespace MessageWriter {

QString write(const QTextDocument &document);
// One block's inline content: marks, links and mention tokens.
QString writeInline(const QTextBlock &block);
// A fence longer than every run of grave accents in the code, so that a
// "```" line inside stays code (three at least).
QString fenceFor(QStringView code);
// A link target as written: parentheses and white space percent-encoded, so
// that the first ")" ends the link as readers expect.
QString linkTarget(const QString &href);

} // namespace MessageWriter
