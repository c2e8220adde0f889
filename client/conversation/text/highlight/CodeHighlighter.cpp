#include "CodeHighlighter.h"

#include "HighlightService.h"
#include "HighlightTheme.h"
#include "MessageDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

namespace {

using MessageDocument::codeLanguage;
using MessageDocument::isCodeLine;
using MessageDocument::lastCodeLine;

// What a code line last showed and asked for.
class CodeLineState : public QTextBlockUserData
{
public:
    QString text;      // the text the spans belong to
    QString language;
    QList<HighlightSpan> spans; // offsets within the line
    bool exact = false; // spans come from an answer for exactly this text

    quint64 requestId = 0; // in flight, 0 when none
    qsizetype requestLine = 0; // this line's index in that request
    QString requestedText;

    // Kept on a block's first line: the grammar detected for the block while
    // it named `detectedFor` (none, or one the engine does not know), and the
    // code's length then. Later requests name it until the code has grown or
    // shrunk by half: detection tries every common grammar (hundreds of
    // milliseconds on a long block), and every pause in typing asks again.
    QString detected;
    QString detectedFor;
    qsizetype detectedAt = 0;

    bool detectionHolds(const QString &language, qsizetype size) const
    {
        return !detected.isEmpty() && detectedFor == language
            && 2 * qAbs(size - detectedAt) < qMax<qsizetype>(detectedAt, 1);
    }
};

CodeLineState *stateOf(const QTextBlock &block)
{
    return static_cast<CodeLineState *>(block.userData());
}

// Moves spans computed for `before` onto `after`: spans in the common prefix
// stay, spans in the common suffix shift, spans crossing the edit stretch or
// shrink with it. Cheap, and close enough until the fresh answer arrives.
QList<HighlightSpan> carrySpans(const QList<HighlightSpan> &spans, const QString &before, const QString &after)
{
    const qsizetype limit = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype editEndBefore = before.size() - suffix;
    const qsizetype delta = after.size() - before.size();
    QList<HighlightSpan> moved;
    moved.reserve(spans.size());
    for (const HighlightSpan &span : spans) {
        qsizetype start = span.start;
        qsizetype end = span.start + span.length;
        if (start >= editEndBefore)
            start += delta;
        else if (start > prefix)
            start = prefix;
        if (end >= editEndBefore)
            end += delta;
        else if (end > prefix)
            end = prefix;
        if (end > start)
            moved.append({int(start), int(end - start), span.scope});
    }
    return moved;
}

// The spans of a whole block's code cut at line starts, with offsets made
// relative to each line.
QList<QList<HighlightSpan>> spansByLine(const QList<HighlightSpan> &spans, const QList<qsizetype> &offsets,
                                        qsizetype codeSize)
{
    QList<QList<HighlightSpan>> lines(offsets.size());
    for (const HighlightSpan &span : spans) {
        qsizetype start = span.start;
        const qsizetype end = qMin<qsizetype>(span.start + span.length, codeSize);
        auto line = std::upper_bound(offsets.begin(), offsets.end(), start) - offsets.begin() - 1;
        while (line >= 0 && line < offsets.size() && start < end) {
            const qsizetype lineEnd = line + 1 < offsets.size() ? offsets[line + 1] - 1 : codeSize;
            const qsizetype stop = qMin(end, lineEnd);
            if (stop > start)
                lines[line].append({int(start - offsets[line]), int(stop - start), span.scope});
            start = lineEnd + 1;
            ++line;
        }
    }
    return lines;
}

bool sameSpans(const QList<HighlightSpan> &a, const QList<HighlightSpan> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].scope != b[i].scope)
            return false;
    }
    return true;
}

} // namespace

CodeHighlighter::CodeHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    // A document reports edits (contentsChange) only once it has a layout;
    // an editor's has one, a document built in code may not yet.
    document->documentLayout();
    m_timer.setSingleShot(true);
    m_timer.setInterval(150);
    connect(&m_timer, &QTimer::timeout, this, &CodeHighlighter::requestNow);
    connect(HighlightService::instance(), &HighlightService::finished, this, &CodeHighlighter::onFinished);
}

void CodeHighlighter::highlightBlock(const QString &text)
{
    const QTextBlock block = currentBlock();
    if (!isCodeLine(block)) {
        if (currentBlockUserData())
            setCurrentBlockUserData(nullptr);
        if (m_marker) {
            for (const QTextLayout::FormatRange &range : m_marker(block, text))
                setFormat(range.start, range.length, range.format);
        }
        return;
    }
    auto *state = static_cast<CodeLineState *>(currentBlockUserData());
    if (!state) {
        state = new CodeLineState;
        setCurrentBlockUserData(state);
    }
    const QString language = codeLanguage(block);
    if (state->text != text || state->language != language) {
        state->spans = carrySpans(state->spans, state->text, text);
        state->text = text;
        state->language = language;
        state->exact = false;
    }
    if (!state->exact)
        m_timer.start(); // restarts: waits for a pause in typing
    for (const HighlightSpan &span : std::as_const(state->spans))
        setFormat(span.start, span.length, HighlightTheme::format(span.scope));
}

void CodeHighlighter::requestNow()
{
    QTextDocument *doc = document();
    if (!doc)
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!isCodeLine(block))
            continue;
        const QTextBlock last = lastCodeLine(block);
        // One request per code block at a time (a stale answer asks again),
        // and only when one of its lines is not coloured for its text.
        bool inFlight = false;
        bool stale = false;
        for (QTextBlock b = block;; b = b.next()) {
            const CodeLineState *state = stateOf(b);
            inFlight = inFlight || (state && state->requestId);
            stale = stale || !state || !state->exact;
            if (b == last)
                break;
        }
        if (stale && !inFlight)
            requestBlock(block, last);
        block = last;
    }
}

void CodeHighlighter::requestBlock(const QTextBlock &first, const QTextBlock &last)
{
    Request request;
    request.language = codeLanguage(first);
    QString code;
    QList<CodeLineState *> lines;
    for (QTextBlock b = first;; b = b.next()) {
        auto *state = stateOf(b);
        if (!state) {
            state = new CodeLineState;
            b.setUserData(state);
        }
        if (b != first)
            code += QLatin1Char('\n');
        request.offsets.append(code.size());
        state->requestedText = b.text();
        state->requestLine = lines.size();
        code += state->requestedText;
        lines.append(state);
        if (b == last)
            break;
    }
    // Hard line breaks inside a line (older drafts) are line ends too; the
    // length is the same, so offsets hold.
    code.replace(QChar::LineSeparator, QLatin1Char('\n'));
    request.codeSize = code.size();
    CodeLineState *head = lines.first();
    request.detecting = !head->detectionHolds(request.language, code.size());
    const quint64 id = HighlightService::instance()->request(code, request.detecting ? request.language : head->detected);
    for (CodeLineState *state : std::as_const(lines))
        state->requestId = id;
    m_requests.insert(id, request);
}

void CodeHighlighter::onFinished(quint64 id, const HighlightResult &result)
{
    QTextDocument *doc = document();
    const auto it = m_requests.constFind(id);
    if (it == m_requests.cend())
        return; // another highlighter's
    const Request request = *it;
    m_requests.erase(it);
    if (!doc)
        return;
    const QList<QList<HighlightSpan>> byLine =
        result.ok ? spansByLine(result.spans, request.offsets, request.codeSize) : QList<QList<HighlightSpan>>();
    int firstNumber = -1;
    bool again = false;
    qsizetype found = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && found < request.offsets.size(); block = block.next()) {
        auto *state = stateOf(block);
        if (!state || state->requestId != id)
            continue;
        ++found;
        state->requestId = 0;
        const bool current = isCodeLine(block) && block.text() == state->requestedText
            && codeLanguage(block) == request.language;
        if (!current) {
            again = true;
            continue;
        }
        if (firstNumber < 0) {
            firstNumber = block.blockNumber();
            if (request.detecting && result.ok && !result.language.isEmpty() && result.language != request.language) {
                state->detected = result.language;
                state->detectedFor = request.language;
                state->detectedAt = request.codeSize;
            }
        }
        const QList<HighlightSpan> spans = byLine.value(state->requestLine);
        const bool changed = !sameSpans(spans, state->spans);
        state->text = state->requestedText;
        state->language = request.language;
        state->spans = spans;
        state->exact = true;
        if (changed) {
            rehighlightBlock(block); // only lines whose colours changed are laid out again
            Q_EMIT lineColoured(block.blockNumber());
        }
    }
    if (again || found < request.offsets.size())
        m_timer.start();
    if (firstNumber >= 0)
        Q_EMIT blockColoured(firstNumber);
}

void CodeColouring::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    delete m_highlighter;
    m_document = document;
    if (document && document->textDocument())
        m_highlighter = new CodeHighlighter(document->textDocument());
    Q_EMIT documentChanged();
}
