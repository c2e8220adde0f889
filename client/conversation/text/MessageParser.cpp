/*
 * Builds the editor's QTextDocument from message text in two stages. parse() cleans the text and
 * splits it into lines, then chooses a block kind from how a line starts, taking runs of lines
 * together for code, quotes and lists. Line content outside code goes through insertInline(),
 * which inserts the spans that parseInline() returns: mention tokens first, with scanMarks()
 * applied to the stretches between them. Marks do not nest, and a sign without its partner stays
 * plain text.
 */
#include "MessageParser.h"

#include "MentionToken.h"
#include "MessageDocument.h"
#include "MessageRenderer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

using MessageParser::Span;

// indexOf with memory: successive searches from growing positions cost one
// pass over the text in total, so unbalanced marks stay linear.
class Finder
{
public:
    Finder(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}
    // The last answer is reused while pos lies between the place it was searched from and the
    // match: after from(2) found 9, from(5) gives 9 without a scan and from(10) scans again. A
    // miss holds for later positions too. A pos below m_searchedFrom needs a new search, as an
    // earlier match may exist there.
    qsizetype from(qsizetype pos)
    {
        if (m_searched && pos >= m_searchedFrom && (m_found < 0 || pos <= m_found))
            return m_found;
        m_searched = true;
        m_searchedFrom = pos;
        m_found = m_text.indexOf(m_needle, pos);
        return m_found;
    }

private:
    // Views, not copies: the text must outlive the Finder.
    QStringView m_text;
    QStringView m_needle;
    bool m_searched = false;
    qsizetype m_searchedFrom = 0;
    qsizetype m_found = -1;
};

// Empty text adds no span, so two marks side by side have nothing between them in the list.
void appendPlain(QList<Span> &spans, QStringView text)
{
    if (text.isEmpty())
        return;
    if (!spans.isEmpty() && spans.last().kind == Span::Plain)
        spans.last().text += text;
    else
        spans.append({Span::Plain, text.toString(), {}, {}});
}

// Text from plainFrom up to i is plain and not yet written out. A mark that closes goes through
// take(); one that does not is stepped over and stays in the plain run. Inner text is copied
// unscanned: "**a *b* c**" gives one Bold span holding "a *b* c".
void scanMarks(QStringView text, QList<Span> &spans)
{
    Finder stars3(text, u"***"), stars2(text, u"**"), star(text, u"*"), tildes(text, u"~~"), grave(text, u"`"), under(text, u"__"),
        closeBracket(text, u"]"), closeParen(text, u")");
    const qsizetype n = text.size();
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    const auto take = [&](Span::Kind kind, qsizetype innerFrom, qsizetype innerTo, qsizetype end,
                          QString target = {}) {
        // i still stands on the opening mark here, so the plain run before it must be written out
        // before i moves past the closing mark.
        appendPlain(spans, text.mid(plainFrom, i - plainFrom));
        spans.append({kind, text.mid(innerFrom, innerTo - innerFrom).toString(), std::move(target), {}});
        i = end;
        plainFrom = end;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'*') {
            // Bold and italic together are written "***" on each side.
            if (i + 2 < n && text[i + 1] == u'*' && text[i + 2] == u'*') {
                // Starting at i + 4 skips the three opening signs and at least one inner
                // character. A closer followed by a fourth asterisk is refused: "***a****" then
                // falls through to bold, with "*a" as its inner text.
                const qsizetype close = stars3.from(i + 4);
                if (close >= 0 && (close + 3 >= n || text[close + 3] != u'*')) {
                    take(Span::BoldItalic, i + 3, close, close + 3);
                    continue;
                }
            }
            if (i + 1 < n && text[i + 1] == u'*') {
                const qsizetype close = stars2.from(i + 3);
                if (close >= 0) {
                    take(Span::Bold, i + 2, close, close + 2);
                    continue;
                }
            }
            // Also reached when a double asterisk finds no partner: "**a*" becomes italic "*a".
            const qsizetype close = star.from(i + 2);
            if (close >= 0) {
                take(Span::Italic, i + 1, close, close + 1);
                continue;
            }
        } else if (c == u'~') {
            if (i + 1 < n && text[i + 1] == u'~') {
                const qsizetype close = tildes.from(i + 3);
                if (close >= 0) {
                    take(Span::Strike, i + 2, close, close + 2);
                    continue;
                }
            }
        } else if (c == u'`') {
            const qsizetype close = grave.from(i + 1);
            // Two grave accents side by side hold no code, so the first stays plain and the second
            // may still open a span: "``a`" gives a plain accent, then code "a".
            if (close > i + 1) {
                take(Span::Code, i + 1, close, close + 1);
                continue;
            }
        } else if (c == u'_') {
            if (i + 1 < n && text[i + 1] == u'_') {
                const qsizetype close = under.from(i + 3);
                if (close >= 0) {
                    take(Span::Underline, i + 2, close, close + 2);
                    continue;
                }
            }
        } else if (c == u'[') {
            // "[" text without "]" "](" target without ")" ")"
            const qsizetype close = closeBracket.from(i + 1);
            // The first "]" must be followed directly by "(", and both label and target need a
            // character. For "[a](b)" close is 2 and end is 5, so the target is the one character
            // at index 4.
            if (close > i + 1 && close + 2 < n && text[close + 1] == u'(') {
                const qsizetype end = closeParen.from(close + 2);
                if (end > close + 2) {
                    take(Span::Link, i + 1, close, end + 1, text.mid(close + 2, end - close - 2).toString());
                    continue;
                }
            }
        }
        ++i;
    }
    appendPlain(spans, text.mid(plainFrom));
}

QTextCharFormat formatFor(Span::Kind kind, const QString &target)
{
    using namespace MessageDocument;
    switch (kind) {
    case Span::Bold:
        return markFormat(Bold);
    case Span::BoldItalic:
        return markFormat(Bold | Italic);
    case Span::Italic:
        return markFormat(Italic);
    case Span::Strike:
        return markFormat(Strike);
    case Span::Code:
        return markFormat(Code);
    case Span::Underline:
        return markFormat(Underline);
    case Span::Link:
        return markFormat(Link, target);
    case Span::Plain:
    case Span::Mention:
        break;
    }
    return {};
}

// For "12. ab" the digits end at 2 and the content starts at 4. Something blank must follow the
// dot, so "1." alone is no item while "1. " is an empty one. isDigit() also accepts digits of
// other scripts, hence the limit of 128.
bool isNumberedLine(QStringView line, qsizetype *contentAt)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isDigit() && line[i].unicode() < 128)
        ++i;
    if (i == 0 || i + 1 >= line.size() || line[i] != u'.' || !line[i + 1].isSpace())
        return false;
    *contentAt = i + 2;
    return true;
}

// Grave accents of a bare fence line, after its indentation.
qsizetype fenceRun(QStringView line)
{
    // Skips any number of spaces; parse() calls it after isBareFence(), which allows at most
    // three.
    qsizetype i = 0;
    while (i < line.size() && line[i] == u' ')
        ++i;
    const qsizetype from = i;
    while (i < line.size() && line[i] == u'`')
        ++i;
    return i - from;
}

// One to six signs, a blank, then at least one more character: "# " alone is an ordinary line. For
// "## x" the level is 2 and the text starts at level + 1, index 3.
bool isHeadingLine(QStringView line, int *level)
{
    qsizetype i = 0;
    while (i < line.size() && line[i] == u'#')
        ++i;
    if (i < 1 || i > 6 || i + 1 >= line.size() || !line[i].isSpace())
        return false;
    *level = int(i);
    return true;
}

} // namespace

namespace MessageParser {

// Tokens must come in order and apart, since `at` moves from the end of one to the start of the
// next. Each stretch is scanned alone, so a mark opened before a mention cannot close after it.
QList<Span> parseInline(const QString &line)
{
    QList<Span> spans;
    qsizetype at = 0;
    for (const MentionToken &token : MentionTokens::find(line)) {
        scanMarks(QStringView(line).mid(at, token.start - at), spans);
        spans.append({Span::Mention, token.label, token.id, token.prefix});
        at = token.start + token.length;
    }
    scanMarks(QStringView(line).mid(at), spans);
    return spans;
}

// Text goes in with its own format each time, an empty one for plain spans; without it the text
// would take on the mark of the span before.
void insertInline(QTextCursor &cursor, const QString &line)
{
    for (const Span &span : parseInline(line)) {
        if (span.kind == Span::Mention)
            MessageDocument::insertMention(cursor, MessageDocument::kindForPrefix(span.prefix), span.target, span.text);
        else
            cursor.insertText(span.text, formatFor(span.kind, span.target));
    }
}

void parse(const QString &text, QTextDocument *document)
{
    using MessageDocument::codeCharFormat;
    using MessageDocument::codeLineFormat;
    using MessageDocument::insertCodeLines;
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    // A cleared document still has one empty block. The first call formats that block instead of
    // adding another, which would leave a blank line on top. Later calls pass both formats,
    // because a bare insertBlock() would carry over the previous block's, such as its heading
    // level or ruler.
    const auto newBlock = [&](const QTextBlockFormat &format) {
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat({});
            first = false;
        } else {
            cursor.insertBlock(format, QTextCharFormat());
        }
    };

    // Unpaired surrogates become U+FFFD: laying out thousands of them costs
    // seconds of font fallback and they cannot come from a valid text.
    QString clean = text;
    for (qsizetype k = 0; k < clean.size(); ++k) {
        const QChar c = clean.at(k);
        // Steps over the low half of a valid pair, which would otherwise be taken for a lone
        // surrogate on the next turn.
        if (c.isHighSurrogate() && k + 1 < clean.size() && clean.at(k + 1).isLowSurrogate())
            ++k;
        else if (c.isSurrogate())
            clean[k] = QChar(QChar::ReplacementCharacter);
    }
    // Empty text splits into one empty line, so the loop below runs at least once and the document
    // gets one plain block.
    QStringList lines = clean.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    const qsizetype n = lines.size();
    qsizetype i = 0;
    while (i < n) {
        const QString &line = lines[i];
        // Tested before the other kinds, so that lines of code starting with "> " or "- " are
        // never read as quotes or lists.
        if (line.startsWith(QLatin1String("```"))) {
            qsizetype fence = 3;
            while (fence < line.size() && line[fence] == u'`')
                ++fence;
            const QTextBlockFormat format = codeLineFormat(line.mid(fence).trimmed());
            QStringList code;
            ++i;
            // Only a bare fence ends the block, as when it is rendered: a
            // line such as "```js" inside is code.
            // A fence at least as long as the opening one closes it (a longer
            // opening fence keeps "```" lines inside as code).
            while (i < n && !(MessageRenderer::isBareFence(lines[i]) && fenceRun(lines[i]) >= fence))
                code << lines[i++];
            // With no closing fence the code runs to the end of the text, and there is no line to
            // skip.
            if (i < n)
                ++i; // closing fence
            // The block must carry the code format before insertCodeLines(), which expects the
            // cursor in a code line, and newBlock() clears the char format, so the code's is set
            // after it.
            newBlock(format);
            cursor.setBlockCharFormat(codeCharFormat());
            insertCodeLines(cursor, code.join(QLatin1Char('\n')));
            continue;
        }
        if (line.startsWith(QLatin1String("> "))) {
            // A list written inside a quote comes back as a list in it.
            QTextList *list = nullptr;
            bool listBullet = false;
            while (i < n && lines[i].startsWith(QLatin1String("> "))) {
                const QString inner = lines[i].mid(2);
                QTextBlockFormat format;
                format.setProperty(QTextFormat::BlockQuoteLevel, 1);
                format.setLeftMargin(12);
                newBlock(format);
                qsizetype at = 0;
                const bool bullet = inner.startsWith(QLatin1String("- "));
                if (bullet || isNumberedLine(inner, &at)) {
                    // A change between bullets and numbers starts a new list, as does an item
                    // after a plain quoted line, which sets list to null.
                    if (!list || listBullet != bullet) {
                        QTextListFormat listFormat;
                        listFormat.setStyle(bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                        list = cursor.createList(listFormat);
                        listBullet = bullet;
                    } else {
                        list->add(cursor.block());
                    }
                    // createList gives the block the list's indent: keep the quote's margin.
                    QTextBlockFormat quoted = cursor.blockFormat();
                    // Starting from the block's present format rather than a new one keeps its
                    // place in the list.
                    quoted.setProperty(QTextFormat::BlockQuoteLevel, 1);
                    cursor.setBlockFormat(quoted);
                    insertInline(cursor, inner.mid(bullet ? 2 : at));
                } else {
                    list = nullptr;
                    insertInline(cursor, inner);
                }
                ++i;
            }
            continue;
        }
        qsizetype contentAt = 0;
        const bool bullet = line.startsWith(QLatin1String("- "));
        if (bullet || isNumberedLine(line, &contentAt)) {
            QTextList *list = nullptr;
            // Takes the run of items of one kind. The first line has already passed the same test,
            // so i moves on at least once; a line of the other kind ends the run and opens its own
            // list on the next outer turn.
            while (i < n) {
                qsizetype at = 0;
                if (bullet ? !lines[i].startsWith(QLatin1String("- ")) : !isNumberedLine(lines[i], &at))
                    break;
                newBlock(QTextBlockFormat());
                if (!list) {
                    QTextListFormat listFormat;
                    listFormat.setStyle(bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                    list = cursor.createList(listFormat);
                } else {
                    list->add(cursor.block());
                }
                insertInline(cursor, lines[i].mid(bullet ? 2 : at));
                ++i;
            }
            continue;
        }
        int level = 0;
        if (isHeadingLine(line, &level)) {
            QTextBlockFormat format;
            format.setHeadingLevel(level);
            newBlock(format);
            insertInline(cursor, line.mid(level + 1));
            ++i;
            continue;
        }
        // Exact match only: "--- " or "----" is ordinary text.
        if (line == QLatin1String("---")) {
            QTextBlockFormat format;
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            newBlock(format);
            ++i;
            continue;
        }
        // Anything else, a blank line included, becomes a block of its own.
        newBlock(QTextBlockFormat());
        insertInline(cursor, line);
        ++i;
    }
    cursor.endEditBlock();
    // Installed once the content is in, so that building it lays nothing out.
    MessageDocument::install(document);
}

} // namespace MessageParser
