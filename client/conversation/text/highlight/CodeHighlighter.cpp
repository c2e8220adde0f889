#include "CodeHighlighter.h"

#include "HighlightService.h"
#include "HighlightTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// What a code block last showed and asked for.
class CodeBlockState : public QTextBlockUserData
{
public:
    QString text;      // the text the spans belong to
    QString language;
    QList<HighlightSpan> spans;
    bool exact = false; // spans come from an answer for exactly this text

    quint64 requestId = 0; // in flight, 0 when none
    QString requestedText;
    QString requestedLanguage;
    bool detecting = false; // the request names no grammar: the engine detects one

    // The grammar detected for this block while it named `detectedFor` (none,
    // or one the engine does not know), and the code's length then. Later
    // requests name it until the code has grown or shrunk by half: detection
    // tries every common grammar (hundreds of milliseconds on a long block),
    // and every pause in typing asks again.
    QString detected;
    QString detectedFor;
    qsizetype detectedAt = 0;

    bool detectionHolds() const
    {
        return !detected.isEmpty() && detectedFor == requestedLanguage
            && 2 * qAbs(requestedText.size() - detectedAt) < qMax<qsizetype>(detectedAt, 1);
    }
};

bool isCodeBlock(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}

QString languageOf(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage).trimmed();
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

QString codeOf(const QString &blockText)
{
    QString code = blockText;
    code.replace(QChar::LineSeparator, QLatin1Char('\n')); // same length: offsets hold
    return code;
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
    if (!isCodeBlock(block)) {
        if (currentBlockUserData())
            setCurrentBlockUserData(nullptr);
        return;
    }
    auto *state = static_cast<CodeBlockState *>(currentBlockUserData());
    if (!state) {
        state = new CodeBlockState;
        setCurrentBlockUserData(state);
    }
    const QString language = languageOf(block);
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
        auto *state = static_cast<CodeBlockState *>(block.userData());
        // One request per block at a time: a stale answer asks again.
        if (!state || state->exact || state->requestId || !isCodeBlock(block))
            continue;
        state->requestedText = block.text();
        state->requestedLanguage = languageOf(block);
        state->detecting = !state->detectionHolds();
        state->requestId = HighlightService::instance()->request(
            codeOf(state->requestedText), state->detecting ? state->requestedLanguage : state->detected);
        m_requests.insert(state->requestId);
    }
}

void CodeHighlighter::onFinished(quint64 id, const HighlightResult &result)
{
    QTextDocument *doc = document();
    if (!m_requests.remove(id) || !doc)
        return; // another highlighter's, or its block is gone
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        auto *state = static_cast<CodeBlockState *>(block.userData());
        if (!state || state->requestId != id)
            continue;
        state->requestId = 0;
        const bool current = isCodeBlock(block) && block.text() == state->requestedText
            && languageOf(block) == state->requestedLanguage;
        if (!current) {
            m_timer.start();
            return;
        }
        if (state->detecting && result.ok && !result.language.isEmpty() && result.language != state->requestedLanguage) {
            state->detected = result.language;
            state->detectedFor = state->requestedLanguage;
            state->detectedAt = state->requestedText.size();
        }
        state->text = state->requestedText;
        state->language = state->requestedLanguage;
        state->spans = result.ok ? result.spans : QList<HighlightSpan>{};
        state->exact = true;
        rehighlightBlock(block);
        Q_EMIT blockColoured(block.blockNumber());
        return;
    }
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
