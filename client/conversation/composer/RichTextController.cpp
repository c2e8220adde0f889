/*
 * Edits a message as rich text in a QTextDocument, shown by a text item or used bare. Most
 * commands take a cursor from caretCursor(), change the document inside an edit block and put the
 * caret back with applyCaret(). Each change comes back through onContentsChange(), which corrects
 * formats, feeds the undo history and refreshes the format and trigger state. The m_pending fields
 * hold marks chosen for the next text at one position. m_quiet, m_programmatic and m_adjusting
 * tell onContentsChange() what to leave out. Undo snapshots hold the written-out message text, so
 * restoring one parses it again.
 */
#include "RichTextController.h"

#include "highlight/CodeHighlighter.h"
#include "SpellChecker.h"

#include "MessageDocument.h"
#include "MessageParser.h"
#include "MessageWriter.h"
#include "PasteCleaner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QHash>
#include <QTextList>

using namespace MessageDocument;

namespace {

bool isCodeBlock(const QTextBlock &block)
{
    return isCodeLine(block);
}

// Plain means no list, code, heading, quote or rule. The typing rules apply only to such blocks,
// and Backspace at a block's start joins only these directly.
bool isPlainBlock(const QTextBlock &block)
{
    const QTextBlockFormat f = block.blockFormat();
    return !block.textList() && !isCodeBlock(block) && f.headingLevel() == 0
        && f.intProperty(QTextFormat::BlockQuoteLevel) == 0
        && !f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// Turns the code block holding `block` back into one paragraph, its lines
// joined by hard line breaks.
void codeBlockToParagraph(const QTextBlock &block)
{
    const QTextBlock first = firstCodeLine(block);
    const QTextBlock last = lastCodeLine(block);
    QList<int> joins; // where each line after the first starts
    // The positions are gathered before any edit, while the blocks can still be walked. For lines
    // "a" and "b" the second starts at 2, and the boundary at 1 becomes the separator.
    for (QTextBlock b = first; b != last;) {
        b = b.next();
        joins.append(b.position());
    }
    QTextCursor edit(first);
    edit.beginEditBlock();
    // A block boundary and a line break take one position each: replacing
    // one by the other moves nothing.
    for (const int at : std::as_const(joins)) {
        QTextCursor join = edit;
        join.setPosition(at);
        join.deletePreviousChar();
        join.insertText(QString(QChar::LineSeparator));
    }
    edit.setBlockFormat(QTextBlockFormat());
    edit.setBlockCharFormat(QTextCharFormat());
    // Now that the lines are one block, this takes in all of them and clears the code look from
    // the text itself.
    QTextCursor whole(edit.block());
    whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    whole.setCharFormat(QTextCharFormat());
    edit.endEditBlock();
}

// chooseSuggestion() tests its `kind` against three of these names and takes anything else as a
// person.
QString triggerName(ComposerRules::TriggerKind kind)
{
    using K = ComposerRules::TriggerKind;
    switch (kind) {
    case K::People:
        return QStringLiteral("people");
    case K::Documents:
        return QStringLiteral("documents");
    case K::Channels:
        return QStringLiteral("channels");
    case K::Commands:
        return QStringLiteral("commands");
    case K::None:
        break;
    }
    return {};
}

} // namespace

// The history asks for text and caret through this function when it needs them, so toText() and
// caret() must give the state of that moment.
RichTextController::RichTextController(QObject *parent)
    : QObject(parent), m_history([this] { return EditHistory::Snapshot{toText(), caret()}; })
{
    connect(&m_history, &EditHistory::changed, this, &RichTextController::historyChanged);
}

RichTextController::~RichTextController() = default;

void RichTextController::setTextItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    // Without this the old item's caret moves would still reach this controller.
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    QTextDocument *doc = nullptr;
    if (m_item) {
        if (auto *quickDoc = m_item->property("textDocument").value<QQuickTextDocument *>())
            doc = quickDoc->textDocument();
        // Connected by name because the signal belongs to the text item's own type, not to
        // QQuickItem.
        connect(m_item, SIGNAL(cursorPositionChanged()), this, SLOT(onCaretMoved()));
        // The text item draws only the blocks in its viewport. It decides so
        // by itself only for text it is given whole (its `text`); a draft
        // restored or pasted through the document would otherwise be drawn
        // whole at every keystroke.
        m_item->setFlag(QQuickItem::ItemObservesViewport, true);
    }
    // Comes after m_item is set, since attaching refreshes the format and trigger from the new
    // item's caret. An item without a text document, or no item, detaches the old document.
    attachDocument(doc);
    Q_EMIT textItemChanged();
}

// Follows the ownership attachDocument() sets up: document, highlighter, checker. Null when there
// is no document or either object is missing.
SpellChecker *RichTextController::spellChecker() const
{
    auto *highlighter = m_doc ? m_doc->findChild<CodeHighlighter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return highlighter ? highlighter->findChild<SpellChecker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void RichTextController::setTextDocument(QTextDocument *document)
{
    attachDocument(document);
}

void RichTextController::attachDocument(QTextDocument *document)
{
    if (m_doc == document)
        return;
    // Stops the previous document's changes from reaching this history and state.
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = document;
    if (!m_doc)
        return;
    // The document tells of changes only once it has a layout (a text item's
    // always has one; a bare document gets it here).
    m_doc->documentLayout();
    MessageDocument::install(m_doc);
    // Our own history groups changes by time; the document's would interleave with it.
    m_doc->setUndoRedoEnabled(false);
    // Code blocks are coloured off the keystroke path; one highlighter per document.
    // Spelling marks ride on the same highlighter, outside code blocks.
    if (!m_doc->findChild<CodeHighlighter *>(QString(), Qt::FindDirectChildrenOnly))
        new SpellChecker(new CodeHighlighter(m_doc));
    connect(m_doc, &QTextDocument::contentsChange, this, &RichTextController::onContentsChange);
    // Steps recorded for the previous document would restore its text here, so the history starts
    // again from the new content.
    m_history.reset();
    refreshFormat();
    refreshTrigger();
}

bool RichTextController::isEmpty() const
{
    // The count includes the final paragraph separator, so an empty document has 1. An empty list
    // item, heading or code block does not count as empty, because its format is content to lose.
    return !m_doc || (m_doc->characterCount() <= 1 && isPlainBlock(m_doc->begin()));
}

bool RichTextController::isBlank() const
{
    // Looks at characters only: a lone rule or empty list item is blank, while a chip is not,
    // since its placeholder is no white space.
    return !m_doc || m_doc->toRawText().trimmed().isEmpty();
}

QStringList RichTextController::commands() const
{
    QStringList out;
    if (!m_doc)
        return out;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (!isMention(f) || MentionKind(f.intProperty(MentionKindProperty)) != MentionKind::SlashCommand)
                continue;
            // Neighbouring chips with the same format share one fragment, so each placeholder
            // character in it stands for one command.
            const qsizetype count = frag.text().count(QChar::ObjectReplacementCharacter);
            for (qsizetype i = 0; i < count; ++i)
                out << f.stringProperty(MentionLabelProperty);
        }
    }
    return out;
}

QString RichTextController::triggerKind() const
{
    return triggerName(m_trigger.kind);
}

// ---- caret ------------------------------------------------------------------

int RichTextController::caret() const
{
    // The item is the source of truth for the caret; m_caret and m_anchor are used only for a bare
    // document.
    if (m_item)
        return m_item->property("cursorPosition").toInt();
    return m_caret;
}

void RichTextController::setCaret(int position)
{
    if (!m_doc)
        return;
    // The last valid position is one less than the character count: an empty document has count 1
    // and only position 0.
    position = qBound(0, position, m_doc->characterCount() - 1);
    if (m_item) {
        m_item->setProperty("cursorPosition", position);
    } else {
        m_caret = m_anchor = position;
        // A bare document has nothing to signal a caret move, so the handler is called directly;
        // with an item it runs through cursorPositionChanged.
        onCaretMoved();
    }
}

void RichTextController::select(int start, int end)
{
    if (!m_doc)
        return;
    const int last = m_doc->characterCount() - 1;
    start = qBound(0, start, last);
    end = qBound(0, end, last);
    if (m_item) {
        QMetaObject::invokeMethod(m_item, "select", Q_ARG(int, start), Q_ARG(int, end));
    } else {
        m_anchor = start;
        m_caret = end;
        onCaretMoved();
    }
}

// Builds a cursor with the selection's direction kept. The item gives only the ordered ends, so
// the anchor is the end where the caret is not: for a selection from 3 to 8 with the caret at 3,
// the anchor is 8.
QTextCursor RichTextController::caretCursor() const
{
    QTextCursor cursor(m_doc);
    if (!m_doc)
        return cursor;
    const int last = m_doc->characterCount() - 1;
    int pos = caret();
    int anchor = pos;
    if (m_item) {
        const int s = m_item->property("selectionStart").toInt();
        const int e = m_item->property("selectionEnd").toInt();
        if (s != e)
            anchor = pos == s ? e : s;
    } else {
        anchor = m_anchor;
    }
    // Clamped because setPosition() refuses a position outside the document, and the caret read
    // from outside may lag behind a change.
    cursor.setPosition(qBound(0, anchor, last));
    cursor.setPosition(qBound(0, pos, last), QTextCursor::KeepAnchor);
    return cursor;
}

// Passes the anchor first, so a selection made backwards stays so.
void RichTextController::applyCaret(const QTextCursor &cursor)
{
    if (cursor.hasSelection())
        select(cursor.anchor(), cursor.position());
    else
        setCaret(cursor.position());
}

void RichTextController::onCaretMoved()
{
    const int pos = caret();
    // Chosen marks lapse when the caret goes elsewhere. One place further is allowed because the
    // character typed at m_pendingAt moves the caret there itself.
    if (m_pendingMarks >= 0 && pos != m_pendingAt && pos != m_pendingAt + 1)
        m_pendingMarks = -1;
    refreshFormat();
    refreshTrigger();
}

// Works out the state at the caret and signals only on a difference, as it runs on every change
// and caret move. `list` is 0 for none, 1 for bullets and 2 for numbers.
void RichTextController::refreshFormat()
{
    int marks = 0;
    bool code = false;
    int list = 0;
    bool quote = false;
    if (m_doc) {
        const QTextCursor cursor = caretCursor();
        const QTextBlock block = cursor.block();
        code = isCodeBlock(block);
        if (QTextList *l = block.textList())
            list = l->format().style() == QTextListFormat::ListDecimal ? 2 : 1;
        quote = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
        if (!code) {
            // Marks chosen but not yet typed win over the text's own, so the state shows what the
            // next character will get.
            if (m_pendingMarks >= 0 && cursor.position() == m_pendingAt)
                marks = m_pendingMarks;
            else if (const QTextCharFormat f = cursor.charFormat(); !isMention(f))
                marks = marksOf(f);
        }
    }
    if (marks == m_marks && code == m_inCode && list == m_list && quote == m_inQuote)
        return;
    m_marks = marks;
    m_inCode = code;
    m_list = list;
    m_inQuote = quote;
    Q_EMIT formatChanged();
}

// Looks for a suggestion trigger before the caret. With a selection, in code or without a
// document, `next` stays at its default, which means none.
void RichTextController::refreshTrigger()
{
    ComposerRules::Trigger next;
    if (m_doc) {
        const QTextCursor cursor = caretCursor();
        if (!cursor.hasSelection()) {
            const QTextBlock block = cursor.block();
            if (!isCodeBlock(block)) {
                next = ComposerRules::findTrigger(block.text(), cursor.position() - block.position());
                if (next.kind != ComposerRules::TriggerKind::None) {
                    // findTrigger() counts from the block's start and m_dismissedAt from the
                    // document's: in a block at 10, a trigger at 4 is at 14. A dismissed trigger
                    // thus stays hidden while more is typed after it, and is forgotten once
                    // another trigger or none is found.
                    const int at = block.position() + next.start;
                    if (at == m_dismissedAt)
                        next = {};
                    else
                        m_dismissedAt = -1;
                } else {
                    m_dismissedAt = -1;
                }
            }
        }
    }
    if (next == m_trigger)
        return;
    m_trigger = next;
    Q_EMIT triggerChanged();
}

// ---- content ----------------------------------------------------------------

QString RichTextController::toText() const
{
    return m_doc ? MessageWriter::write(*m_doc) : QString();
}

void RichTextController::setText(const QString &text)
{
    if (!m_doc)
        return;
    // m_quiet keeps the load out of the undo history and m_programmatic holds back userEdited;
    // contentChanged is still sent.
    m_quiet = m_programmatic = true;
    MessageParser::parse(text, m_doc);
    m_quiet = m_programmatic = false;
    m_pendingMarks = -1;
    setCaret(m_doc->characterCount() - 1);
    // Done after the caret is placed, so the history's starting point has the loaded text with the
    // caret at its end.
    m_history.reset();
    Q_EMIT contentChanged();
    refreshFormat();
    refreshTrigger();
}

// Every change of the document arrives here, whether from the text item, a command or a parse.
// Formats are corrected first, so that the history and the signals see the finished content.
void RichTextController::onContentsChange(int position, int removed, int added)
{
    // The corrections below change the document and so call this again; the flag ends that inner
    // call at once.
    if (m_adjusting)
        return;
    // A change of format alone reports as many characters added as removed and needs no
    // correction.
    if (added > 0 && added != removed) {
        m_adjusting = true;
        // Text typed right after a chip would take the chip's format: give it
        // the plain one, or it would be written out as mentions.
        QTextCursor fix(m_doc);
        const QTextBlock first = m_doc->findBlock(position);
        for (QTextBlock b = first; b.isValid() && b.position() <= position + added; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                // A block at the edge of the change also has older fragments, which are left as
                // they are.
                if (frag.position() + frag.length() <= position || frag.position() >= position + added)
                    continue;
                if (!isMention(frag.charFormat()))
                    continue;
                const QString t = frag.text();
                for (int i = 0; i < t.size(); ++i) {
                    if (t[i] == QChar::ObjectReplacementCharacter)
                        continue;
                    fix.setPosition(frag.position() + i);
                    fix.setPosition(frag.position() + i + 1, QTextCursor::KeepAnchor);
                    fix.setCharFormat(QTextCharFormat());
                }
            }
        }
        // Covers text the item inserts itself and commands that leave the marks pending.
        // typeText() clears them before inserting, so they are not applied twice.
        if (m_pendingMarks >= 0) {
            if (position == m_pendingAt && !isCodeBlock(first)) {
                fix.setPosition(position);
                fix.setPosition(position + added, QTextCursor::KeepAnchor);
                // A chip's format carries its mention data, which new marks would overwrite.
                if (!fix.selectedText().contains(QChar::ObjectReplacementCharacter))
                    fix.setCharFormat(markFormat(m_pendingMarks, m_pendingHref));
            }
            // Used up by any insertion, even one elsewhere, so old marks cannot turn up later.
            m_pendingMarks = -1;
        }
        m_adjusting = false;
    }
    if (!m_quiet)
        m_history.recordChange();
    Q_EMIT contentChanged();
    if (!m_programmatic)
        Q_EMIT userEdited();
    if (!m_item) {
        // A bare document has no caret of its own to follow the change.
        if (m_caret > position)
            m_caret = qMax(position, m_caret + added - removed);
        if (m_anchor > position)
            m_anchor = qMax(position, m_anchor + added - removed);
    }
    refreshFormat();
    refreshTrigger();
}

// ---- typing -----------------------------------------------------------------

bool RichTextController::startsRule(const QString &text)
{
    static const QString ruleChars = QStringLiteral(" *`~_-");
    return text.size() == 1 && ruleChars.contains(text[0]);
}

// Works character by character, because a rule may fire and reshape the document in the middle of
// the text; the cursor is taken afresh each time for the same reason.
void RichTextController::typeText(const QString &text)
{
    if (!m_doc)
        return;
    for (const QChar c : text) {
        QTextCursor cursor = caretCursor();
        cursor.beginEditBlock();
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        // Read after the selection is gone, so it is the format of the text now before the caret.
        // Chosen marks come first, and a chip's format is not carried on.
        QTextCharFormat format = cursor.charFormat();
        if (m_pendingMarks >= 0 && cursor.position() == m_pendingAt)
            format = markFormat(m_pendingMarks, m_pendingHref);
        else if (isMention(format))
            format = QTextCharFormat();
        m_pendingMarks = -1;
        cursor.insertText(QString(c), format);
        // The insertion is closed before any rule runs, so the rule works on a document that
        // already holds the character.
        cursor.endEditBlock();
        applyCaret(cursor);
        // Code is taken literally: no rules and no links.
        if (isCodeBlock(cursor.block()))
            continue;
        bool applied = false;
        if (c == u' ') {
            applied = applyBlockRule(cursor);
            // The space ends a word, so the word before it may become a link, unless the space has
            // just completed a block rule.
            if (!applied)
                linkifyBefore(cursor);
        } else if (c == u'-') {
            applied = applyRuleOnDash(cursor);
        } else if (c == u'*' || c == u'`' || c == u'~' || c == u'_') {
            applied = applyInlineRule(cursor);
        }
        if (applied)
            applyCaret(cursor);
    }
}

// The double delimiters must be tried before the single star: text ending in "**" also ends in
// "*". The first rule that applies ends the chain.
bool RichTextController::applyInlineRule(QTextCursor &cursor)
{
    return tryInlineRule(cursor, QStringLiteral("**"), Bold) || tryInlineRule(cursor, QStringLiteral("~~"), Strike)
        || tryInlineRule(cursor, QStringLiteral("__"), Underline) || tryInlineRule(cursor, QStringLiteral("*"), Italic)
        || tryInlineRule(cursor, QStringLiteral("`"), Code);
}

// Turns delimited text into marked text once the closing delimiter is typed. For "a *b*" with the
// caret at the end, innerEnd is 4, the search starts at 2 and finds the opening star there, and
// the inner text is "b".
bool RichTextController::tryInlineRule(QTextCursor &cursor, const QString &delimiter, int mark)
{
    const QTextBlock block = cursor.block();
    const int blockPos = block.position();
    const QString text = block.text().left(cursor.position() - blockPos);
    const int size = int(text.size());
    const int len = int(delimiter.size());
    if (!text.endsWith(delimiter))
        return false;
    const int innerEnd = size - len;
    // The search starts where at least one character still fits between the delimiters; below 0
    // the text is too short.
    if (innerEnd - len - 1 < 0)
        return false;
    const int open = int(text.lastIndexOf(delimiter, innerEnd - len - 1));
    if (open < 0)
        return false;
    const QChar d = delimiter[0];
    // A single star next to another belongs to a pair.
    if (len == 1 && ((innerEnd > 0 && text[innerEnd - 1] == d) || (open > 0 && text[open - 1] == d)
                     || text[open + 1] == d))
        return false;
    const QString inner = text.mid(open + len, innerEnd - open - len);
    // A pair does not reach across a chip or a hard line break.
    if (inner.isEmpty() || inner.contains(QChar::ObjectReplacementCharacter) || inner.contains(QChar::LineSeparator))
        return false;
    // Stars with white space just inside stay as typed, as in "2 * 3 *"; code may begin or end
    // with a space.
    if (mark != Code && (inner.front().isSpace() || inner.back().isSpace()))
        return false;
    QTextCursor edit(m_doc);
    edit.beginEditBlock();
    // The closing delimiter goes first, so the opening one's position is still right when its turn
    // comes.
    edit.setPosition(blockPos + innerEnd);
    edit.setPosition(blockPos + size, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.setPosition(blockPos + open);
    edit.setPosition(blockPos + open + len, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    // With both delimiters gone the inner text starts where the opening one stood: for "a *b*" it
    // runs from 2 to 3.
    const int from = blockPos + open;
    const int to = from + int(inner.size());
    rewriteMarks(from, to, [mark](int m) { return m | mark; });
    cursor.setPosition(to);
    // Without this the next character would take the new mark from the text before it.
    exitMarks(mark, to);
    return true;
}

// Runs after a space is typed and looks at everything from the block's start to the caret, so the
// marker must be all there is before it. Text after the caret stays and takes the new block
// format. Only plain blocks qualify, so "# " in a list item stays text.
bool RichTextController::applyBlockRule(QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    if (!isPlainBlock(block))
        return false;
    const int blockPos = block.position();
    const QString prefix = block.text().left(cursor.position() - blockPos);
    QTextCursor edit(m_doc);
    // Leaves `edit` at the block's start, so the block format set next lands on this block.
    const auto dropPrefix = [&] {
        edit.setPosition(blockPos);
        edit.setPosition(blockPos + int(prefix.size()), QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    };
    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) $"));
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\. $"));
    // A language name ends at white space, hard line breaks included
    // (\S alone takes U+2028, which Shift+Enter inserts).
    static const QRegularExpression fence(QStringLiteral("^```([^\\s\\x{2028}\\x{2029}]*) $"));
    edit.beginEditBlock();
    bool done = true;
    if (const auto m = heading.match(prefix); m.hasMatch()) {
        dropPrefix();
        QTextBlockFormat f = block.blockFormat();
        // The level is the number of signs captured: "## " gives 2.
        f.setHeadingLevel(int(m.capturedLength(1)));
        edit.setBlockFormat(f);
    } else if (prefix == u"- " || prefix == u"* " || numbered.match(prefix).hasMatch()) {
        // The branch admits a bullet sign or digits, so the first character tells which list it
        // is.
        const bool ordered = prefix[0].isDigit();
        dropPrefix();
        QTextListFormat lf;
        lf.setStyle(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        edit.createList(lf);
    } else if (prefix == u"> ") {
        dropPrefix();
        QTextBlockFormat f = block.blockFormat();
        f.setProperty(QTextFormat::BlockQuoteLevel, 1);
        f.setLeftMargin(12);
        edit.setBlockFormat(f);
    } else if (const auto m = fence.match(prefix); m.hasMatch()) {
        dropPrefix();
        makeCodeBlock(edit, m.captured(1));
    } else {
        done = false;
    }
    edit.endEditBlock();
    if (done)
        cursor.setPosition(blockPos);
    return done;
}

// Fires when the third dash makes the block exactly "---". The dashes are removed, the block
// becomes the rule, and a fresh paragraph after it takes the caret, as typing goes on below the
// rule.
bool RichTextController::applyRuleOnDash(QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    if (!isPlainBlock(block) || block.text() != u"---")
        return false;
    QTextCursor edit(m_doc);
    edit.beginEditBlock();
    edit.setPosition(block.position());
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    QTextBlockFormat rule;
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    edit.setBlockFormat(rule);
    edit.insertBlock(QTextBlockFormat(), QTextCharFormat());
    edit.endEditBlock();
    cursor.setPosition(edit.position());
    return true;
}

// Makes the cursor's block a code line and leaves the caller's cursor position alone. The block's
// character format serves an empty line, and the format set over `whole` serves text already
// there.
void RichTextController::makeCodeBlock(QTextCursor &cursor, const QString &language)
{
    const QTextBlockFormat f = codeLineFormat(language);
    if (QTextList *list = cursor.block().textList())
        list->remove(cursor.block());
    cursor.setBlockFormat(f);
    cursor.setBlockCharFormat(codeCharFormat());
    QTextCursor whole(cursor.block());
    whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    whole.setCharFormat(codeCharFormat());
}

// Finds the word before the space just typed by walking back to white space, a chip or the block's
// start, and leaves the rest to linkifyRange().
void RichTextController::linkifyBefore(const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    const int end = cursor.position() - 1; // before the typed space
    const QString text = block.text();
    int start = end - block.position();
    while (start > 0 && !text[start - 1].isSpace() && text[start - 1] != QChar::ObjectReplacementCharacter)
        --start;
    linkifyRange(block.position() + start, end);
}

// Turns addresses in the range into links, word by word. The selected text has one character per
// document position, block ends included, so index `i` is always at `from + i`.
void RichTextController::linkifyRange(int from, int to)
{
    if (!m_doc || to <= from)
        return;
    QTextCursor range(m_doc);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    const QString text = range.selectedText();
    int i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i].isSpace() || text[i] == QChar::ParagraphSeparator))
            ++i;
        int j = i;
        while (j < text.size() && !text[j].isSpace() && text[j] != QChar::ParagraphSeparator
               && text[j] != QChar::ObjectReplacementCharacter)
            ++j;
        const QStringView word = QStringView(text).mid(i, j - i);
        const QString target = ComposerRules::linkTarget(word);
        // An address in inline code stays text; its first character decides.
        if (!target.isEmpty() && !rangeHasMark(from + i, from + i + 1, Code)) {
            int length = int(target.size());
            if (!word.startsWith(u"http", Qt::CaseInsensitive))
                length -= 8; // "https://" added to a www. address
            rewriteMarks(from + i, from + i + length, [](int m) { return m | Link; }, target);
        }
        // Steps over the character that ended the word, so the loop moves on even when a chip
        // leaves the word empty.
        i = j + 1;
    }
}

// Sets the next text typed at `at` to the marks in force there less `mark`. After bold typed
// inside italic, the text goes on in italic only.
void RichTextController::exitMarks(int mark, int at)
{
    QTextCursor c(m_doc);
    c.setPosition(at);
    const QTextCharFormat f = c.charFormat();
    m_pendingMarks = marksOf(f) & ~mark;
    m_pendingHref = (m_pendingMarks & Link) ? f.anchorHref() : QString();
    m_pendingAt = at;
}

// Applies `change` to the mark bits of each piece of text in the range, so other marks survive.
// Code lines and chips are passed over. An empty `href` lets pieces that remain links keep their
// own address.
void RichTextController::rewriteMarks(int from, int to, const std::function<int(int)> &change, const QString &href)
{
    if (to <= from)
        return;
    struct Piece
    {
        int from;
        int to;
        QTextCharFormat format;
    };
    // Collected first and applied afterwards, because setting a format splits and merges the
    // fragments being walked.
    QList<Piece> pieces;
    for (QTextBlock b = m_doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        if (isCodeBlock(b))
            continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Fragments are cut to the range: for 2 to 6 over fragments 0 to 4 and 4 to 9, the
            // pieces are 2 to 4 and 4 to 6.
            const int s = qMax(from, frag.position());
            const int e = qMin(to, frag.position() + frag.length());
            if (s >= e || isMention(frag.charFormat()))
                continue;
            const QTextCharFormat old = frag.charFormat();
            const int marks = change(marksOf(old));
            const QString h = (marks & Link) ? (href.isEmpty() ? old.anchorHref() : href) : QString();
            pieces.append({s, e, markFormat(marks, h)});
        }
    }
    QTextCursor c(m_doc);
    c.beginEditBlock();
    for (const Piece &p : pieces) {
        c.setPosition(p.from);
        c.setPosition(p.to, QTextCursor::KeepAnchor);
        c.setCharFormat(p.format);
    }
    c.endEditBlock();
}

// True when all the text in the range has the mark. Chips are not counted, and a range with
// nothing else gives false, so toggleMark() then adds the mark.
bool RichTextController::rangeHasMark(int from, int to, int mark) const
{
    bool any = false;
    for (QTextBlock b = m_doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const int s = qMax(from, frag.position());
            const int e = qMin(to, frag.position() + frag.length());
            if (s >= e || isMention(frag.charFormat()))
                continue;
            if (!(marksOf(frag.charFormat()) & mark))
                return false;
            any = true;
        }
    }
    return any;
}

void RichTextController::lineBreak()
{
    if (!m_doc)
        return;
    QTextCursor cursor = caretCursor();
    static const QRegularExpression fence(QStringLiteral("^```([^\\s\\x{2028}\\x{2029}]*)$"));
    const QTextBlock block = cursor.block();
    const QString prefix = block.text().left(cursor.position() - block.position());
    cursor.beginEditBlock();
    if (isCodeBlock(block)) {
        // A new code line at the caret; an empty last line leaves the block
        // and becomes the paragraph after it.
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        // Looked up again because removing a selection may have joined blocks.
        const QTextBlock line = cursor.block();
        // The first line is excepted, so an empty code block of one line grows instead of ending.
        // After a last line with text, one break adds an empty line and the next leaves the block.
        if (line.text().isEmpty() && line == lastCodeLine(line) && line != firstCodeLine(line)) {
            cursor.setBlockFormat(QTextBlockFormat());
            cursor.setBlockCharFormat(QTextCharFormat());
        } else {
            // The same block format keeps the new line in the same code block.
            cursor.insertBlock(line.blockFormat(), codeCharFormat());
        }
    } else if (const auto m = fence.match(prefix); !cursor.hasSelection() && isPlainBlock(block) && m.hasMatch()) {
        // A fence, then Shift+Enter: the line becomes a code block, as with a space.
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + int(prefix.size()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        makeCodeBlock(cursor, m.captured(1));
    } else {
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        QTextCharFormat f = cursor.charFormat();
        if (isMention(f))
            f = QTextCharFormat();
        cursor.insertText(QString(QChar::LineSeparator), f);
    }
    cursor.endEditBlock();
    applyCaret(cursor);
}

// At the start of a formatted block the format goes first and the text is joined only by the next
// press; elsewhere one character or the selection is deleted.
void RichTextController::backspace()
{
    if (!m_doc)
        return;
    QTextCursor cursor = caretCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    } else if (cursor.atBlockStart() && isCodeBlock(cursor.block())) {
        // Inside a code block Backspace joins two lines; at its first line
        // the block turns back into a paragraph.
        if (firstCodeLine(cursor.block()) == cursor.block()) {
            // The position still holds afterwards, because the conversion swaps each line boundary
            // for one separator.
            const int at = cursor.position();
            codeBlockToParagraph(cursor.block());
            cursor.setPosition(at);
        } else {
            cursor.deletePreviousChar();
        }
    } else if (cursor.atBlockStart() && !isPlainBlock(cursor.block())) {
        // At the start of a heading, quote, list item or rule the block turns
        // back into a paragraph before anything is joined.
        cursor.beginEditBlock();
        // Taken out of its list explicitly before the format is reset.
        if (QTextList *list = cursor.block().textList())
            list->remove(cursor.block());
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.endEditBlock();
    } else {
        cursor.deletePreviousChar();
    }
    applyCaret(cursor);
}

// The text takes the format at the caret, but not a chip's. Marks still pending at this position
// are put on by onContentsChange().
void RichTextController::insertText(const QString &text)
{
    if (!m_doc || text.isEmpty())
        return;
    QTextCursor cursor = caretCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    QTextCharFormat f = cursor.charFormat();
    if (isMention(f))
        f = QTextCharFormat();
    cursor.insertText(text, f);
    cursor.endEditBlock();
    applyCaret(cursor);
}

void RichTextController::replaceRange(int start, int length, const QString &text)
{
    // Refuses a range that reaches the document's final separator, which cannot be selected or
    // replaced.
    if (!m_doc || start < 0 || start + length >= m_doc->characterCount())
        return;
    // Closed before and after, so the replacement is one undo step, apart from typing on either
    // side of it.
    m_history.closeStep();
    QTextCursor cursor(m_doc);
    // A cursor reports the format of the character before it, so one place past the start gives
    // that of the first character replaced.
    cursor.setPosition(start + 1);
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text, format);
    m_history.closeStep();
    setCaret(start + int(text.size()));
}

// ---- marks and blocks -----------------------------------------------------------

void RichTextController::toggleMark(int mark)
{
    if (!m_doc || m_inCode)
        return;
    QTextCursor cursor = caretCursor();
    if (cursor.hasSelection()) {
        const int from = cursor.selectionStart();
        const int to = cursor.selectionEnd();
        // Partly marked text is marked throughout first; only when all of it has the mark does the
        // toggle remove it.
        if (rangeHasMark(from, to, mark))
            rewriteMarks(from, to, [mark](int m) { return m & ~mark; });
        else
            rewriteMarks(from, to, [mark](int m) { return m | mark; });
        refreshFormat();
        return;
    }
    const QTextCharFormat f = cursor.charFormat();
    m_pendingMarks = (isMention(f) ? 0 : marksOf(f)) ^ mark;
    m_pendingHref = (m_pendingMarks & Link) ? f.anchorHref() : QString();
    m_pendingAt = cursor.position();
    refreshFormat();
}

// An empty address removes the link. With a selection the link goes onto that text; without one
// the address is inserted as its own text.
void RichTextController::setLink(const QString &href)
{
    if (!m_doc)
        return;
    const QString target = href.trimmed();
    QTextCursor cursor = caretCursor();
    if (target.isEmpty()) {
        if (cursor.hasSelection())
            rewriteMarks(cursor.selectionStart(), cursor.selectionEnd(), [](int m) { return m & ~Link; });
        else
            removeLink();
        refreshFormat();
        return;
    }
    if (cursor.hasSelection()) {
        rewriteMarks(cursor.selectionStart(), cursor.selectionEnd(), [](int m) { return m | Link; }, target);
    } else {
        const int at = cursor.position();
        cursor.insertText(target, markFormat(Link, target));
        // Ends the link at its last character, so what is typed next is not part of it.
        exitMarks(Link, at + int(target.size()));
        applyCaret(cursor);
    }
    refreshFormat();
}

void RichTextController::removeLink()
{
    if (!m_doc)
        return;
    const QTextCursor cursor = caretCursor();
    const QTextBlock block = cursor.block();
    const int pos = cursor.position();
    // Empty when the caret is not in a link; no fragment then matches below and nothing is
    // removed.
    QString href = cursor.charFormat().anchorHref();
    // The link's run around the caret: contiguous fragments with that address.
    int from = -1;
    int to = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        const bool linked = frag.charFormat().isAnchor() && frag.charFormat().anchorHref() == href && !href.isEmpty();
        if (!linked) {
            // A link can be several fragments, for example when part of it is bold. A run that
            // ended before the caret is forgotten, and one that reaches it ends the search.
            if (from >= 0 && to >= pos)
                break;
            from = to = -1;
            continue;
        }
        if (from < 0)
            from = frag.position();
        to = frag.position() + frag.length();
    }
    // The run found may lie wholly after the caret, so its bounds are tested before the link is
    // taken off.
    if (from >= 0 && from <= pos && pos <= to)
        rewriteMarks(from, to, [](int m) { return m & ~Link; });
    m_pendingMarks = -1;
    refreshFormat();
}

// The block at the caret decides: in a list of the same kind the selected blocks leave their
// lists, in one of the other kind the list changes its kind, and outside a list a new one is made.
void RichTextController::toggleList(bool ordered)
{
    if (!m_doc)
        return;
    QTextCursor cursor = caretCursor();
    if (isCodeBlock(cursor.block()))
        return;
    const auto style = ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    cursor.beginEditBlock();
    if (QTextList *list = cursor.block().textList()) {
        if (list->format().style() == style) {
            QTextCursor c(m_doc);
            for (QTextBlock b = m_doc->findBlock(cursor.selectionStart());
                 b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next()) {
                if (QTextList *l = b.textList())
                    l->remove(b);
                c.setPosition(b.position());
                QTextBlockFormat f = b.blockFormat();
                // Clears any indent left on the block, so that it lines up with ordinary
                // paragraphs.
                f.setIndent(0);
                c.setBlockFormat(f);
            }
        } else {
            // The format belongs to the list, so this changes all its items, selected or not.
            QTextListFormat f = list->format();
            f.setStyle(style);
            list->setFormat(f);
        }
    } else {
        QTextListFormat f;
        f.setStyle(style);
        cursor.createList(f);
    }
    cursor.endEditBlock();
    refreshFormat();
}

void RichTextController::toggleQuote()
{
    if (!m_doc)
        return;
    QTextCursor cursor = caretCursor();
    // Read once from the caret's block and applied to each selected block, so a mixed selection
    // ends up all quoted or all unquoted.
    const bool quoted = cursor.block().blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0;
    cursor.beginEditBlock();
    QTextCursor c(m_doc);
    for (QTextBlock b = m_doc->findBlock(cursor.selectionStart()); b.isValid() && b.position() <= cursor.selectionEnd();
         b = b.next()) {
        c.setPosition(b.position());
        QTextBlockFormat f = b.blockFormat();
        f.setProperty(QTextFormat::BlockQuoteLevel, quoted ? 0 : 1);
        // The same margin applyBlockRule() sets for "> ", so both ways give the same quote.
        f.setLeftMargin(quoted ? 0 : 12);
        c.setBlockFormat(f);
    }
    cursor.endEditBlock();
    refreshFormat();
}

void RichTextController::toggleCodeBlock()
{
    if (!m_doc)
        return;
    QTextCursor cursor = caretCursor();
    cursor.beginEditBlock();
    if (isCodeBlock(cursor.block())) {
        const int at = cursor.position();
        codeBlockToParagraph(cursor.block());
        cursor.setPosition(at);
    } else {
        QString selected;
        if (cursor.hasSelection()) {
            selected = cursor.selectedText();
            // A chip's placeholder means nothing without its mention format, which code text does
            // not have.
            selected.remove(QChar::ObjectReplacementCharacter);
            cursor.removeSelectedText();
        }
        const QTextBlock block = cursor.block();
        if (block.text().isEmpty()) {
            makeCodeBlock(cursor, {});
        } else {
            // Both are read before insertBlock() moves the cursor into the new block.
            const bool atEnd = cursor.atBlockEnd();
            const QTextBlockFormat rest = block.blockFormat();
            cursor.insertBlock(QTextBlockFormat(), codeCharFormat());
            makeCodeBlock(cursor, {});
            // With the caret inside "abcd" after "ab", the first insertion took "cd" along into
            // the code block. A second one moves it on to a block with the old block format, and
            // the caret returns to the empty code line between.
            if (!atEnd) {
                const int codeAt = cursor.position();
                cursor.insertBlock(rest, QTextCharFormat());
                cursor.setPosition(codeAt);
            }
        }
        if (!selected.isEmpty())
            insertCodeLines(cursor, selected);
    }
    cursor.endEditBlock();
    applyCaret(cursor);
    refreshFormat();
}

// ---- suggestions ----------------------------------------------------------------

void RichTextController::chooseSuggestion(const QString &kind, const QString &id, const QString &label,
                                          const QString &type)
{
    // The list may be clicked after its trigger has gone; there is then no range to replace.
    if (!m_doc || m_trigger.kind == ComposerRules::TriggerKind::None)
        return;
    MentionKind mention = MentionKind::Actor;
    if (kind == u"documents")
        mention = MentionKind::Document;
    else if (kind == u"channels")
        mention = MentionKind::Channel;
    else if (kind == u"commands")
        mention = MentionKind::SlashCommand;
    QTextCursor cursor = caretCursor();
    cursor.clearSelection();
    const int end = cursor.position();
    // Taken before the edits, since each change refreshes m_trigger. Everything from the trigger's
    // start to the caret gives way to the chip.
    const int start = cursor.block().position() + m_trigger.start;
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Read before the removal, while the typed text still shows which marks were in force.
    const QTextCharFormat before = cursor.charFormat();
    cursor.removeSelectedText();
    MessageDocument::insertMention(cursor, mention, id, label, type);
    // A space already there is stepped over instead of doubled. A new one keeps the earlier marks
    // but not the link, so typing goes on outside both chip and link.
    if (m_doc->characterAt(cursor.position()) == u' ')
        cursor.movePosition(QTextCursor::NextCharacter);
    else
        cursor.insertText(QStringLiteral(" "), isMention(before) ? QTextCharFormat() : markFormat(marksOf(before) & ~Link));
    cursor.endEditBlock();
    applyCaret(cursor);
    refreshTrigger();
}

void RichTextController::dismissSuggestion()
{
    if (m_trigger.kind == ComposerRules::TriggerKind::None)
        return;
    // Stored as a document position, which refreshTrigger() compares to keep this trigger hidden.
    m_dismissedAt = caretCursor().block().position() + m_trigger.start;
    refreshTrigger();
}

// ---- paste ------------------------------------------------------------------

void RichTextController::paste()
{
    if (const QClipboard *clipboard = QGuiApplication::clipboard())
        pasteMime(clipboard->mimeData());
}

void RichTextController::pasteSelection(int position)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_doc || !clipboard || !clipboard->supportsSelection())
        return;
    // pasteMime() inserts at the caret, so the caret goes to the given position first; a negative
    // one pastes where the caret already is.
    if (position >= 0)
        setCaret(position);
    pasteMime(clipboard->mimeData(QClipboard::Selection));
}

void RichTextController::dropContent(int position, const QString &html, const QString &text)
{
    if (!m_doc)
        return;
    // Wraps the drop as clipboard data, so it goes the same way as a paste. Only parts with
    // content are set, as pasteMime() chooses by which formats are present.
    QMimeData mime;
    if (!html.isEmpty())
        mime.setHtml(html);
    if (!text.isEmpty())
        mime.setText(text);
    if (position >= 0)
        setCaret(position);
    pasteMime(&mime);
}

// Inserts the best form on offer: code with a named language, then HTML, then plain text. Inside a
// code block the first two are skipped, and HTML alone is reduced to its text.
void RichTextController::pasteMime(const QMimeData *mime)
{
    if (!m_doc || !mime)
        return;
    QTextCursor cursor = caretCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    // Asked before HTML, because data that names a language may hold HTML too, and the plain text
    // is then what goes into the code block.
    const QString language = PasteCleaner::codeLanguage(mime);
    if (!language.isEmpty() && !isCodeBlock(cursor.block())) {
        QString code = mime->text();
        code.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // A block with text is not split: the code starts a new block after it. An empty block
        // becomes the code block itself.
        if (!cursor.block().text().isEmpty()) {
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.insertBlock(QTextBlockFormat(), codeCharFormat());
        }
        makeCodeBlock(cursor, language.toLower());
        insertCodeLines(cursor, code);
    } else if (mime->hasHtml() && !isCodeBlock(cursor.block())) {
        const QString html = mime->html();
        if (PasteCleaner::withinBounds(html)) {
            // Built in a document of its own because importHtml() clears its target; the blocks
            // are then copied to the cursor.
            QTextDocument imported;
            PasteCleaner::importHtml(html, &imported);
            insertDocument(cursor, imported);
        } else {
            // HTML past the bounds: the copy's own plain text is preferred to text drawn from the
            // HTML.
            insertPlain(cursor, mime->hasText() ? mime->text() : PasteCleaner::plainText(html));
        }
    } else if (mime->hasText()) {
        insertPlain(cursor, mime->text());
    } else if (mime->hasHtml()) {
        insertPlain(cursor, PasteCleaner::plainText(mime->html()));
    }
    cursor.endEditBlock();
    applyCaret(cursor);
}

void RichTextController::insertPlain(QTextCursor &cursor, const QString &text)
{
    QString clean = text;
    clean.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Kept so that the finished text can be searched for addresses; code returns earlier and gets
    // no links.
    const int from = cursor.position();
    QTextCharFormat f = cursor.charFormat();
    if (isMention(f))
        f = QTextCharFormat();
    if (isCodeBlock(cursor.block())) {
        insertCodeLines(cursor, clean);
        return;
    }
    const QStringList lines = clean.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Takes over the current block's format, so lines pasted into a list item or quote stay in
        // it.
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines[i], f);
    }
    linkifyRange(from, cursor.position());
}

// Copies an imported document to the cursor and leaves the cursor after it.
void RichTextController::insertDocument(QTextCursor &cursor, QTextDocument &content)
{
    // Block by block, so that every block keeps its format and lists are
    // rebuilt here: the first plain block joins the one at the cursor, the
    // others start blocks of their own.
    const int from = cursor.position();
    // Maps each list of the source to the one made here, so its items end up in a single list
    // again.
    QHash<QTextList *, QTextList *> lists;
    bool first = true;
    for (QTextBlock b = content.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat format = b.blockFormat();
        format.clearProperty(QTextFormat::ObjectIndex); // the list it had over there
        const bool plain = isPlainBlock(b);
        // A formatted first block starts a new block only if the current one has text; an empty
        // one is reformatted instead, so no blank line stays above the paste.
        if (!first || (!plain && !cursor.block().text().isEmpty())) {
            cursor.insertBlock(format, b.charFormat());
        } else if (!plain) {
            if (QTextList *list = cursor.block().textList())
                list->remove(cursor.block());
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(b.charFormat());
        }
        first = false;
        if (QTextList *source = b.textList()) {
            if (QTextList *made = lists.value(source))
                made->add(cursor.block());
            else
                lists.insert(source, cursor.createList(source->format()));
        }
        // Run by run: a fragment copied from a block start would bring
        // the block (and its list) along once more.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (run.isValid())
                cursor.insertText(run.text(), run.charFormat());
        }
    }
    // Addresses that were plain text in the source become links here, as they do when typed.
    linkifyRange(from, cursor.position());
}

// ---- history ----------------------------------------------------------------

void RichTextController::restoreSnapshot(const std::optional<EditHistory::Snapshot> &snapshot)
{
    if (!m_doc || !snapshot)
        return;
    // Only the history is kept out: m_programmatic stays false, so undo and redo still send
    // userEdited.
    m_quiet = true;
    MessageParser::parse(snapshot->text, m_doc);
    m_quiet = false;
    // Told after the parse, when the document holds this content, so that the next step starts
    // from it.
    m_history.restored(*snapshot);
    m_pendingMarks = -1;
    // setCaret() limits the position, should the parsed text be shorter than the one the caret was
    // stored for.
    setCaret(snapshot->caret);
}

// With nothing to undo the history gives no snapshot, and restoreSnapshot() leaves the document
// alone; redo() works the same way.
void RichTextController::undo()
{
    if (m_doc)
        restoreSnapshot(m_history.undo());
}

void RichTextController::redo()
{
    if (m_doc)
        restoreSnapshot(m_history.redo());
}
