/*
 * Connects a QML text document to the message format: text is read out through the writer, filled
 * in through the parser, and chips are inserted at a clamped position. With no document set,
 * reading gives an empty string and the other calls change nothing.
 */
#include "MessageTextDocument.h"

#include "MessageDocument.h"
#include "MessageParser.h"
#include "MessageWriter.h"

#include <QTextCursor>
#include <QTextDocument>

MessageTextDocument::MessageTextDocument(QObject *parent) : QObject(parent) {}

void MessageTextDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    if (m_document)
        MessageDocument::install(m_document->textDocument());
    Q_EMIT documentChanged();
}

QString MessageTextDocument::toText() const
{
    return m_document ? MessageWriter::write(*m_document->textDocument()) : QString();
}

void MessageTextDocument::fromText(const QString &text)
{
    if (m_document)
        MessageParser::parse(text, m_document->textDocument());
}

int MessageTextDocument::insertMention(int position, Kind kind, const QString &id, const QString &label,
                                       const QString &actorType)
{
    if (!m_document)
        return position;
    QTextDocument *doc = m_document->textDocument();
    QTextCursor cursor(doc);
    // characterCount() includes the final paragraph separator, so an empty document counts 1 and
    // any position is clamped to 0.
    cursor.setPosition(qBound(0, position, doc->characterCount() - 1));
    // The cast goes by number, so the values of Kind must stay equal to those of MentionKind.
    MessageDocument::insertMention(cursor, MessageDocument::MentionKind(kind), id, label, actorType);
    return cursor.position();
}
