/*
 * Works out which words of a line get the misspelled format and has lines highlighted again when
 * the spelling service has news. The highlighter calls back into marks(), which takes the line's
 * words from checkedWords() and asks the service about each. A line with unanswered words is kept
 * in m_waiting until the service's checked signal, while its reset signal redoes the whole
 * document. For readers, marksOf() looks only at formats already laid on the line, whereas
 * wordAt() puts its question to the service.
 */
#include "SpellChecker.h"

#include "MessageDocument.h"
#include "SpellService.h"
#include "highlight/CodeHighlighter.h"

#include <QTextDocument>

#include <algorithm>

namespace {

bool isSkipped(const QTextCharFormat &format)
{
    return MessageDocument::isMention(format) || format.hasProperty(MessageDocument::InlineCodeProperty)
        || format.isAnchor() || format.isImageFormat();
}

QTextCharFormat misspelledFormat()
{
    QTextCharFormat format;
    format.setProperty(SpellChecker::MisspelledProperty, true);
    return format;
}

} // namespace

// The highlighter is also the parent and so owns the checker. The marker given to it captures
// `this`, so the checker must not be deleted on its own before the highlighter.
SpellChecker::SpellChecker(CodeHighlighter *highlighter)
    : QObject(highlighter), m_highlighter(highlighter)
{
    highlighter->setLineMarker([this](const QTextBlock &block, const QString &text) { return marks(block, text); });
    SpellService *service = SpellService::instance();
    connect(service, &SpellService::checked, this, &SpellChecker::onChecked);
    connect(service, &SpellService::reset, this, &SpellChecker::onReset);
}

QList<SpellRules::Word> SpellChecker::checkedWords(const QTextBlock &block, const QString &text)
{
    // Spans of the line that are never read.
    QList<QPair<int, int>> skipped;
    // Fragment positions count from the start of the document and words from the start of the
    // line: with the block at 100, a fragment at 112 of 5 characters becomes the span 12 to 17.
    const int base = block.position();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && isSkipped(fragment.charFormat()))
            skipped.append({fragment.position() - base, fragment.position() - base + fragment.length()});
    }
    QList<SpellRules::Word> words = SpellRules::words(text);
    if (skipped.isEmpty())
        return words;
    QList<SpellRules::Word> kept;
    kept.reserve(words.size());
    for (const SpellRules::Word &word : std::as_const(words)) {
        bool out = false;
        for (const auto &span : std::as_const(skipped)) {
            // Both ranges exclude their end, so touching is not overlapping: a word from 7 to 12
            // stays beside a span from 12 to 17, while one from 7 to 13 is dropped whole.
            if (word.start < span.second && word.end() > span.first) {
                out = true;
                break;
            }
        }
        if (!out)
            kept.append(word);
    }
    return kept;
}

QList<QTextLayout::FormatRange> SpellChecker::marks(const QTextBlock &block, const QString &text)
{
    QList<QTextLayout::FormatRange> ranges;
    SpellService *service = SpellService::instance();
    if (!service->enabled())
        return ranges;
    bool waiting = false;
    for (const SpellRules::Word &word : checkedWords(block, text)) {
        const SpellService::Answer answer = service->check(text.mid(word.start, word.length));
        if (answer == SpellService::Answer::Wrong) {
            static const QTextCharFormat format = misspelledFormat();
            ranges.append({word.start, word.length, format});
        } else if (answer == SpellService::Answer::Unknown) {
            waiting = true;
        }
    }
    // Until the dictionary is ready every answer is Unknown. Such lines need no entry, since a
    // successful load ends in a reset that highlights the whole document.
    if (waiting && service->ready()) {
        // One cursor per line is enough, however many of its words are unanswered.
        const bool held = std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                      [&](const QTextCursor &c) { return c.block() == block; });
        if (!held) {
            QTextCursor cursor(block);
            m_waiting.append(cursor);
        }
    }
    Q_EMIT marksChanged();
    return ranges;
}

QList<SpellRules::Word> SpellChecker::marksOf(const QTextBlock &block)
{
    QList<SpellRules::Word> found;
    if (!block.layout())
        return found;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.hasProperty(MisspelledProperty))
            found.append({range.start, range.length});
    }
    return found;
}

SpellChecker::Found SpellChecker::wordAt(int position) const
{
    Found found;
    QTextDocument *doc = m_highlighter ? m_highlighter->document() : nullptr;
    if (!doc)
        return found;
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid() || MessageDocument::isCodeLine(block))
        return found;
    const QString text = block.text();
    const int offset = position - block.position();
    for (const SpellRules::Word &word : checkedWords(block, text)) {
        if (offset >= word.start && offset <= word.end()) {
            found.start = block.position() + word.start;
            found.word = text.mid(word.start, word.length);
            // Unknown counts as not misspelled here, so a word still being checked may be reported
            // differently a moment later.
            found.misspelled = SpellService::instance()->check(found.word) == SpellService::Answer::Wrong;
            return found;
        }
        if (word.start > offset)
            break;
    }
    return found;
}

void SpellChecker::onChecked()
{
    if (!m_highlighter)
        return;
    // The list is emptied before the loop because rehighlighting leads back into marks(), which
    // may append to m_waiting again.
    const QList<QTextCursor> lines = std::exchange(m_waiting, {});
    for (const QTextCursor &cursor : lines) {
        if (!cursor.isNull())
            m_highlighter->rehighlightBlock(cursor.block());
    }
}

void SpellChecker::onReset()
{
    // Highlighting everything collects the waiting lines anew, so the old entries would only
    // repeat work.
    m_waiting.clear();
    if (m_highlighter && m_highlighter->document())
        m_highlighter->rehighlight();
}
