#pragma once

#include "HighlightEngine.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTimer>

// Colours the code blocks of a message editor's document: blocks carrying a
// code fence, lines split by U+2028, the language in the block format
// (none or an unknown one: detected among the common grammars).
//
//     new CodeHighlighter(document);   // owned by the document
//
// Colouring never runs on the keystroke path: an edited block keeps its
// previous colours, moved along with the edit, and is sent to the shared
// highlight thread once typing has paused; an answer is applied only if the
// block still holds the text and language it was asked for.
class CodeHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit CodeHighlighter(QTextDocument *document);

    // Quiet time after the last edit before a block is coloured again.
    void setDelay(int milliseconds) { m_timer.setInterval(milliseconds); }
    // Sends the edited blocks now, without waiting for the pause.
    void requestNow();
    // Requests sent and not answered yet (tests and benchmarks wait on it).
    int pendingRequests() const { return int(m_requests.size()); }

Q_SIGNALS:
    // A block got its colours from a fresh answer.
    void blockColoured(int blockNumber);

protected:
    void highlightBlock(const QString &text) override;

private:
    void onFinished(quint64 id, const HighlightResult &result);

    QTimer m_timer;
    QSet<quint64> m_requests;
};

// QML form: `CodeColouring { document: editor.textDocument }`.
class CodeColouring : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)

public:
    using QObject::QObject;
    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);

Q_SIGNALS:
    void documentChanged();

private:
    QPointer<QQuickTextDocument> m_document;
    QPointer<CodeHighlighter> m_highlighter;
};
