#pragma once

#include <QString>

class QTextDocument;
class QTextBlock;

// Editor document -> message text (see MessageDocument.h for the model).
namespace MessageWriter {

QString write(const QTextDocument &document);
// One block's inline content: marks, links and mention tokens.
QString writeInline(const QTextBlock &block);

} // namespace MessageWriter
