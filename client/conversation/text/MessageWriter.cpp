/*
 * Turns a rich text document back into message text with Markdown marks and mention tokens. The
 * document is walked block by block: a block becomes a fenced code block, a rule, or a line of
 * inline text with its list or heading prefix. Quote prefixes are added last, so they also cover
 * the inner lines of code blocks and soft-wrapped paragraphs.
 */
#include "MessageWriter.h"

#include "MentionToken.h"
#include "MessageDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace {

using namespace MessageDocument;

// Qt keeps a soft line break inside a block as U+2028, which must become a plain newline in
// message text.
QString normalizeBreaks(QString text)
{
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Each mark wraps what the marks before it produced: code innermost, link outermost.
QString wrap(QString text, int marks, const QString &href)
{
    // Marks around nothing would come out as bare characters, such as "****" for bold.
    if (text.isEmpty())
        return text;
    if (marks & Code)
        text = QLatin1Char('`') + text + QLatin1Char('`');
    if (marks & Bold)
        text = QLatin1String("**") + text + QLatin1String("**");
    if (marks & Italic)
        text = QLatin1Char('*') + text + QLatin1Char('*');
    if (marks & Strike)
        text = QLatin1String("~~") + text + QLatin1String("~~");
    if (marks & Underline)
        text = QLatin1String("__") + text + QLatin1String("__");
    if ((marks & Link) && !href.isEmpty())
        text = QLatin1Char('[') + text + QLatin1String("](") + MessageWriter::linkTarget(href) + QLatin1Char(')');
    return text;
}

bool isCodeBlock(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}

bool isRule(const QTextBlock &block)
{
    return block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// Writes `block`; a code block's lines are written from its first one, and
// `block` is moved to its last.
QString writeBlock(QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    // Code is tested first and read with block.text(), so character formats inside it add no
    // marks.
    if (isCodeBlock(block)) {
        const QString language = format.stringProperty(QTextFormat::BlockCodeLanguage);
        const QTextBlock last = lastCodeLine(block);
        QString code = block.text();
        // Moving the caller's block forward makes the loop in write() continue after the code
        // instead of writing its lines again.
        while (block != last) {
            block = block.next();
            code += QLatin1Char('\n') + block.text();
        }
        code = normalizeBreaks(code);
        const QString fence = MessageWriter::fenceFor(code);
        return fence + language + QLatin1Char('\n') + code + QLatin1Char('\n') + fence;
    }
    if (isRule(block))
        return QStringLiteral("---");
    QString line = MessageWriter::writeInline(block);
    if (QTextList *list = block.textList()) {
        const auto style = list->format().style();
        const bool numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha
            || style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman
            || style == QTextListFormat::ListUpperRoman;
        // itemNumber() counts from 0, so the third item gets "3. "; letter and roman lists are
        // written with decimal numbers too.
        line = (numbered ? QString::number(list->itemNumber(block) + 1) + QLatin1String(". ")
                         : QStringLiteral("- "))
            + line;
    } else if (const int level = format.headingLevel(); level >= 1 && level <= 6) {
        // Reached only outside lists, so a list item gets no heading marks. Level 2 gives "## ".
        line = QString(level, u'#') + QLatin1Char(' ') + line;
    }
    return line;
}

} // namespace

namespace MessageWriter {

QString fenceFor(QStringView code)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : code) {
        // The fence must be longer than any backtick run in the code, or the code would close it
        // early: a run of 3 gives a fence of 4, while runs up to 2 keep the minimum of 3.
        run = c == u'`' ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    return QString(qMax<qsizetype>(3, longest + 1), u'`');
}

QString linkTarget(const QString &href)
{
    QString out;
    out.reserve(href.size());
    for (const QChar c : href) {
        // A parenthesis or blank could end the link target early, so "a (b)" becomes
        // "a%20%28b%29".
        if (c == u'(')
            out += QLatin1String("%28");
        else if (c == u')')
            out += QLatin1String("%29");
        else if (c.isSpace())
            out += QLatin1String("%20");
        else
            out += c;
    }
    return out;
}

QString writeInline(const QTextBlock &block)
{
    QString out;
    QString run;
    int runMarks = 0;
    QString runHref;
    const auto flush = [&] {
        out += wrap(normalizeBreaks(run), runMarks, runHref);
        run.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (isMention(format)) {
            // Text collected so far must go out before the token to keep the order; text after the
            // chip starts a new run with its own marks.
            flush();
            const auto kind = MentionKind(format.intProperty(MentionKindProperty));
            // One chip per U+FFFC; a fragment may hold several identical ones.
            const int count = int(fragment.text().count(QChar::ObjectReplacementCharacter));
            // A slash command chip writes nothing, but it has still ended the run.
            if (kind != MentionKind::SlashCommand) {
                const QString token = MentionTokens::write(prefixFor(kind), format.stringProperty(MentionLabelProperty),
                                                           format.stringProperty(MentionIdProperty));
                for (int i = 0; i < count; ++i)
                    out += token;
            }
            continue;
        }
        const int marks = marksOf(format);
        const QString href = (marks & Link) ? format.anchorHref() : QString();
        // Neighbouring fragments can differ in formatting that has no mark here. Joining them
        // while marks and target agree gives "**ab**" rather than "**a****b**".
        if (marks != runMarks || href != runHref) {
            flush();
            runMarks = marks;
            runHref = href;
        }
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter); // stray objects (images) write nothing
        run += text;
    }
    // The last run has no following change to push it out.
    flush();
    return out;
}

QString write(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text = writeBlock(block);
        // For a code block this reads the level of its last line, because writeBlock() has moved
        // the block there.
        if (const int level = block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel); level > 0) {
            const QString prefix = QStringLiteral("> ").repeated(level);
            // At level 2, "a" and "b" on two lines become "> > a" and "> > b".
            text = prefix + text.replace(QLatin1Char('\n'), QLatin1Char('\n') + prefix);
        }
        lines << text;
    }
    // Empty blocks in the middle stay as blank lines; those at either end are trimmed away, so a
    // document of blanks gives an empty string.
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace MessageWriter
