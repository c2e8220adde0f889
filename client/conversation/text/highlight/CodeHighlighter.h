#pragma once

#include "HighlightEngine.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>

// Colours the code blocks of a message editor's document: runs of text
// blocks carrying a code fence, one block per line, the language in the
// block format (none or an unknown one: detected among the common grammars).
//
//     new CodeHighlighter(document);   // owned by the document
//
// Colouring never runs on the keystroke path: an edited line keeps its
// previous colours, moved along with the edit, and its whole code block is
// sent to the shared highlight thread once typing has paused. The answer is
// split by line and applied to the lines that still hold the text they were
// asked with; a line whose colours did not change is left alone, so a
// keystroke costs the layout of one line, whatever the block's size.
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

    // Formats laid over lines outside code blocks (spelling marks), asked
    // for each such line as it is highlighted.
    using LineMarker = std::function<QList<QTextLayout::FormatRange>(const QTextBlock &, const QString &)>;
    void setLineMarker(LineMarker marker) { m_marker = std::move(marker); }

Q_SIGNALS:
    // A code block got its colours from a fresh answer (the number of its
    // first line).
    void blockColoured(int blockNumber);
    // A line's colours changed with a fresh answer, and it was drawn again.
    void lineColoured(int blockNumber);

protected:
    void highlightBlock(const QString &text) override;

private:
    struct Request
    {
        QString language;         // as the lines named it
        bool detecting = false;   // the request names no grammar
        qsizetype codeSize = 0;
        QList<qsizetype> offsets; // where each requested line starts in the code
    };

    void requestBlock(const QTextBlock &first, const QTextBlock &last);
    void onFinished(quint64 id, const HighlightResult &result);

    QTimer m_timer;
    QHash<quint64, Request> m_requests;
    LineMarker m_marker;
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
