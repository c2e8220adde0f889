/*
 * Reads pasted HTML in one pass of the tokenizer and rebuilds it as blocks and character formats
 * of a text document. The tokenizer hands text and tags in source order to an Importer, whose
 * fields hold the context between them: open marks, lists, quote depth, heading and pending white
 * space. Block tags only note that a block is due, and the next visible character starts it.
 * importHtml() does not check size or nesting, so withinBounds() has to be asked first, with
 * plainText() for input past the bounds. codeLanguage() stands apart and looks only at the other
 * formats of the clipboard data.
 */
#include "PasteCleaner.h"

#include "HtmlTokens.h"
#include "MessageDocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace MessageDocument;

namespace {

// ---- tokens -------------------------------------------------------------------

using HtmlTokens::attribute;
using HtmlTokens::decodeEntities;
using HtmlTokens::dropsContent;
using HtmlTokens::isVoid;
using HtmlTokens::Tag;
using HtmlTokens::tokenize;

// Elements a browser closes by itself when the next one opens: not counted
// as nesting.
bool closesItself(const QString &name)
{
    static const QStringList names{"p", "li", "dt", "dd", "tr", "td", "th", "option", "thead", "tbody", "tfoot"};
    return names.contains(name);
}

bool isBlock(const QString &name)
{
    static const QStringList names{"p",       "div",   "section",    "article", "header", "footer", "aside",
                                   "nav",     "main",  "figure",     "figcaption", "dl", "dt",     "dd",
                                   "table",   "tr",    "address",    "details", "summary", "center", "form",
                                   "fieldset", "legend", "ul",       "ol",      "li",     "blockquote",
                                   "h1",      "h2",    "h3",         "h4",      "h5",     "h6",     "body",
                                   "html",    "caption", "hgroup"};
    return names.contains(name);
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

using MessageDocument::codeCharFormat;

// Gives the address to link to, or an empty string, which inlineTag() takes as "no link". Entities
// are decoded first, so the scheme is tested on the address as a browser would read it, not on its
// escaped spelling.
QString safeHref(const QString &raw)
{
    const QString href = decodeEntities(raw).trimmed();
    // White space at the ends is already trimmed; a control character left inside, such as a tab
    // or newline, refuses the whole address.
    for (const QChar c : href) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    static const QRegularExpression allowed(QStringLiteral("^(https?://[^/\\s]|mailto:|tel:)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return allowed.match(href).hasMatch() ? href : QString();
}

// Finds marks by searching the style text, not by parsing it. `normalWeight` is only ever set to
// true, so the caller must start it at false; it may be null.
int styleMarks(const QString &style, bool *normalWeight)
{
    int marks = 0;
    const QString s = style.toLower();
    static const QRegularExpression weight(QStringLiteral("font-weight\\s*:\\s*([a-z0-9]+)"));
    if (const auto m = weight.match(s); m.hasMatch()) {
        const QString w = m.captured(1);
        // toInt() gives 0 for words, so "normal" and "400" count as normal weight, while "600" and
        // "bold" count as bold.
        const bool bold = w == u"bold" || w == u"bolder" || w.toInt() >= 600;
        if (bold)
            marks |= Bold;
        else if (normalWeight)
            *normalWeight = true;
    }
    if (s.contains(QRegularExpression(QStringLiteral("font-style\\s*:\\s*italic"))))
        marks |= Italic;
    if (s.contains(QLatin1String("underline")))
        marks |= Underline;
    if (s.contains(QLatin1String("line-through")))
        marks |= Strike;
    return marks;
}

// Takes the language from a class list: "hljs language-Cpp" gives "cpp". The prefix must start the
// class value or follow white space, so "xlang-c" gives nothing.
QString languageOf(QStringView attributes)
{
    static const QRegularExpression lang(QStringLiteral("(?:^|\\s)(?:language|lang)-([A-Za-z0-9_+#.-]+)"));
    const auto m = lang.match(attribute(attributes, u"class"));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// ---- import -------------------------------------------------------------------

class Importer
{
public:
    explicit Importer(QTextDocument *document) : m_cursor(document) {}

    // Adds text with white space collapsed as a browser does. One run of white space can span
    // several calls when tags cut it, so m_space lives in the object. In "a <b> b</b>" the first
    // space is noted without marks, the second is swallowed, and "b" then writes one plain space
    // before itself.
    void text(QStringView raw)
    {
        if (!m_dropUntil.isEmpty())
            return;
        const QString decoded = decodeEntities(raw);
        // Text inside <pre> keeps its white space and is only collected here; endPre() writes it
        // out.
        if (m_pre > 0) {
            m_preText += decoded;
            return;
        }
        QString run;
        for (const QChar c : decoded) {
            if (isHtmlSpace(c)) {
                if (!m_space) {
                    m_space = true;
                    m_spaceMarks = currentMarks(&m_spaceHref);
                }
                continue;
            }
            // The block starts at the first visible character, so empty elements and white space
            // between tags leave no empty paragraphs.
            if (m_needBlock) {
                flushRun(run);
                startBlock();
            }
            // Pending white space is written only between two pieces of text on one line, so it
            // vanishes at the start of a block and after a line break.
            if (m_space && m_blockHasText && !m_afterBreak) {
                // Collapsed white space carries only the marks of both its
                // sides: "a <code>b</code>" keeps its space out of the code.
                flushRun(run);
                QString href;
                const int marks = m_spaceMarks & currentMarks(&href);
                m_cursor.insertText(QStringLiteral(" "), markFormat(marks, href == m_spaceHref ? href : QString()));
            }
            m_space = false;
            m_afterBreak = false;
            // A no-break space is not HTML white space, so it gets here uncollapsed: three in a
            // row become three ordinary spaces.
            run += c == QChar(0xA0) ? QChar(u' ') : c;
            m_blockHasText = true;
        }
        flushRun(run);
    }

    void tag(const Tag &t)
    {
        // Inside an element whose content is dropped, nothing counts but the closing tag of the
        // same name; if it never comes, the rest of the input is dropped.
        if (!m_dropUntil.isEmpty()) {
            if (t.closing && t.name == m_dropUntil)
                m_dropUntil.clear();
            return;
        }
        if (!t.closing && !t.selfClosing && dropsContent(t.name)) {
            m_dropUntil = t.name;
            return;
        }
        if (m_pre > 0) {
            preTag(t);
            return;
        }
        const QString &name = t.name;
        if (name == u"pre") {
            if (!t.closing && !t.selfClosing) {
                m_pre = 1;
                m_preText.clear();
                m_preLanguage = languageOf(t.attributes);
            }
            return;
        }
        if (name == u"br") {
            if (t.closing)
                return;
            // A break can be the first thing in a block, so the block due must exist before the
            // separator goes in.
            if (m_needBlock)
                startBlock();
            m_cursor.insertText(QString(QChar::LineSeparator), format());
            // Counts as content, so that startBlock() does not reuse a block holding only a break.
            m_blockHasText = true;
            m_space = false;
            m_afterBreak = true;
            return;
        }
        if (name == u"hr") {
            if (t.closing)
                return;
            QTextBlockFormat rule;
            rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                             QTextLength(QTextLength::PercentageLength, 100));
            startBlock(rule, false);
            m_blockHasText = true; // a rule is never reused for text
            m_needBlock = true;
            return;
        }
        // For "h3" the digit gives u'3' - u'0' = 3. The level stays in force for every block
        // started until a heading tag closes.
        if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
            m_heading = t.closing ? 0 : name[1].unicode() - u'0';
            m_needBlock = true;
            return;
        }
        if (name == u"blockquote") {
            // Stops at 0, so a stray closing tag cannot cancel a quote opened later.
            m_quote = qMax(0, m_quote + (t.closing ? -1 : 1));
            m_needBlock = true;
            return;
        }
        if (name == u"ul" || name == u"ol") {
            if (t.closing) {
                if (!m_lists.isEmpty())
                    m_lists.removeLast();
            } else if (!t.selfClosing) {
                // The QTextList is made only when the first item gets text, in startBlock(); until
                // then the entry only remembers whether the list is numbered.
                m_lists.append({name == u"ol", nullptr});
            }
            m_needBlock = true;
            m_item = false;
            return;
        }
        if (name == u"li") {
            m_needBlock = true;
            // An <li> outside a list makes an ordinary block. startBlock() uses the flag up, so
            // only the first block of an item becomes a list entry and further paragraphs in it do
            // not.
            m_item = !t.closing && !m_lists.isEmpty();
            return;
        }
        if (name == u"td" || name == u"th") {
            // Cells of a row share one block; the pending space keeps their texts apart.
            if (!t.closing)
                m_space = true;
            return;
        }
        // Opening and closing tags both ask for a new block, so text after a closed element does
        // not run on in that element's block.
        if (isBlock(name)) {
            m_needBlock = true;
            return;
        }
        inlineTag(t);
    }

    // Must run after the last token: a <pre> still open at the end of the input is written only
    // here.
    void finish()
    {
        if (m_pre > 0)
            endPre();
    }

private:
    struct Mark
    {
        QString tag;
        int marks;
        QString href;
    };
    struct List
    {
        bool ordered;
        QTextList *list;
    };

    // Keeps m_marks as the open inline elements, outermost first. A closing tag removes the
    // innermost entry of its name wherever it stands, so "<b><i>x</b>y</i>" leaves "y" italic
    // only.
    void inlineTag(const Tag &t)
    {
        const QString &name = t.name;
        if (t.closing) {
            for (qsizetype i = m_marks.size() - 1; i >= 0; --i) {
                if (m_marks[i].tag == name) {
                    m_marks.removeAt(i);
                    break;
                }
            }
            return;
        }
        if (t.selfClosing || isVoid(name))
            return;
        static const QStringList known{"b",   "strong", "i",   "em",  "u",    "ins",  "s",   "strike", "del",
                                       "code", "kbd",   "samp", "tt", "a",    "span", "font", "cite", "var", "mark"};
        if (!known.contains(name))
            return;
        bool normalWeight = false;
        int marks = styleMarks(attribute(t.attributes, u"style"), &normalWeight);
        QString href;
        if (name == u"b" || name == u"strong") {
            // A <b> styled with normal weight adds no bold itself.
            if (!normalWeight)
                marks |= Bold;
        } else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var") {
            marks |= Italic;
        } else if (name == u"u" || name == u"ins") {
            marks |= Underline;
        } else if (name == u"s" || name == u"strike" || name == u"del") {
            marks |= Strike;
        } else if (name == u"code" || name == u"kbd" || name == u"samp" || name == u"tt") {
            marks |= Code;
        } else if (name == u"a") {
            // When the address is refused the element still goes on the stack without Link, so its
            // text is kept and its closing tag finds its entry.
            href = safeHref(attribute(t.attributes, u"href"));
            if (!href.isEmpty())
                marks |= Link;
            // Looks a link gets from the page are not the person's marks.
            marks &= ~Underline;
        }
        // An element set to normal weight inside a bold one ends the bold
        // (pages wrap whole copies in such elements).
        m_marks.append({name, marks, href});
        if (normalWeight)
            m_marks.last().marks |= NormalWeight;
    }

    // Handles tags while <pre> is open. Nested <pre> elements are counted in m_pre, so only the
    // outermost closing tag writes the code.
    void preTag(const Tag &t)
    {
        const QString &name = t.name;
        if (name == u"pre") {
            if (t.closing && --m_pre == 0)
                endPre();
            else if (!t.closing && !t.selfClosing)
                ++m_pre;
            return;
        }
        if (name == u"br" && !t.closing) {
            m_preText += u'\n';
        } else if (name == u"code" && !t.closing && m_preLanguage.isEmpty()) {
            // For <pre><code class="language-x"> the language is on the inner element; one already
            // found on <pre> wins.
            m_preLanguage = languageOf(t.attributes);
        } else if (t.closing && (name == u"div" || name == u"p" || name == u"li" || name == u"tr")) {
            // Pages that draw one element per line of code.
            if (!m_preText.isEmpty() && !m_preText.endsWith(u'\n'))
                m_preText += u'\n';
        }
    }

    // Writes the collected code as a block of its own. It loses one line break at the start, which
    // HTML ignores after <pre>, and all those at the end.
    void endPre()
    {
        m_pre = 0;
        QString code = m_preText;
        // The pair is replaced before the lone carriage return; the other way round each "\r\n"
        // would become two line breaks.
        code.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        code.replace(u'\r', u'\n');
        if (code.startsWith(u'\n'))
            code.remove(0, 1);
        while (code.endsWith(u'\n'))
            code.chop(1);
        code.replace(QChar(0xA0), u' ');
        // Passing false keeps code out of a list even inside an <li>.
        startBlock(MessageDocument::codeLineFormat(m_preLanguage), false);
        m_cursor.setBlockCharFormat(codeCharFormat());
        MessageDocument::insertCodeLines(m_cursor, code);
        m_blockHasText = true;
        m_needBlock = true;
        m_space = false;
        m_preText.clear();
        m_preLanguage.clear();
    }

    // Merges the open elements from the outermost in, so inner ones win: bold from <b> is cleared
    // by a <span> of normal weight inside it and set again by a <strong> inside that. The
    // innermost address is the one returned.
    int currentMarks(QString *href) const
    {
        int marks = 0;
        href->clear();
        for (const Mark &m : m_marks) {
            if (m.marks & NormalWeight)
                marks &= ~Bold;
            marks |= m.marks & ~NormalWeight;
            if (!m.href.isEmpty())
                *href = m.href;
        }
        if (!(marks & Link))
            href->clear();
        return marks;
    }

    QTextCharFormat format() const
    {
        QString href;
        const int marks = currentMarks(&href);
        return markFormat(marks, href);
    }

    void flushRun(QString &run)
    {
        if (run.isEmpty())
            return;
        m_cursor.insertText(run, format());
        run.clear();
    }

    void startBlock() { startBlock(contextFormat(), true); }

    QTextBlockFormat contextFormat() const
    {
        QTextBlockFormat f;
        if (m_heading > 0)
            f.setHeadingLevel(m_heading);
        return f;
    }

    // A new block (an empty one in place is reused) with the quote and list
    // the context gives.
    void startBlock(QTextBlockFormat f, bool inList)
    {
        if (m_quote > 0) {
            // The level is 1 at any depth, so nested quotes become one flat quote.
            f.setProperty(QTextFormat::BlockQuoteLevel, 1);
            f.setLeftMargin(12);
        }
        // The cleared document already has one empty block, which the first start takes over. A
        // block's length counts its separator, so 1 means empty.
        const bool reuse = !m_started || (!m_blockHasText && m_cursor.block().length() <= 1);
        if (reuse) {
            if (QTextList *list = m_cursor.block().textList())
                list->remove(m_cursor.block());
            m_cursor.setBlockFormat(f);
            m_cursor.setBlockCharFormat(QTextCharFormat());
        } else {
            m_cursor.insertBlock(f, QTextCharFormat());
        }
        m_started = true;
        m_needBlock = false;
        m_blockHasText = false;
        m_space = false;
        // Items of the same <ul> or <ol> join the list its first item made; a nested list has its
        // own entry and so its own QTextList.
        if (inList && m_item && !m_lists.isEmpty()) {
            List &list = m_lists.last();
            if (!list.list) {
                QTextListFormat lf;
                lf.setStyle(list.ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
                list.list = m_cursor.createList(lf);
            } else {
                list.list->add(m_cursor.block());
            }
            if (m_quote > 0) {
                // The format is read back from the cursor because joining the list has changed it;
                // setting `f` again would take the block out of the list.
                QTextBlockFormat quoted = m_cursor.blockFormat();
                quoted.setProperty(QTextFormat::BlockQuoteLevel, 1);
                m_cursor.setBlockFormat(quoted);
            }
        }
        m_item = false;
    }

    // A flag kept beside the mark bits in Mark::marks. currentMarks() strips it, so it must not
    // share a bit with a real mark.
    static constexpr int NormalWeight = 1 << 12;

    QTextCursor m_cursor;
    bool m_started = false;
    // True from the start, so the first text goes through startBlock() and gets its quote, heading
    // or list.
    bool m_needBlock = true;
    bool m_blockHasText = false;
    bool m_space = false;
    int m_spaceMarks = 0;
    QString m_spaceHref;
    bool m_afterBreak = false;
    bool m_item = false;
    int m_heading = 0;
    int m_quote = 0;
    int m_pre = 0;
    QString m_preText;
    QString m_preLanguage;
    // Name of the element whose content is being dropped; empty when none is.
    QString m_dropUntil;
    QList<Mark> m_marks;
    QList<List> m_lists;
};

} // namespace

namespace PasteCleaner {

// The length is tested before anything is scanned. Depth then goes up and down with the tags: 64
// open elements pass and the 65th fails. Void, self-closing and self-ended elements are left out,
// since they may have no closing tag and long flat lists would look deep.
bool withinBounds(QStringView html)
{
    if (html.size() > MaxHtmlChars)
        return false;
    int depth = 0;
    bool deep = false;
    tokenize(
        html, [](QStringView) {},
        [&](const Tag &t) {
            if (deep || t.selfClosing || isVoid(t.name) || closesItself(t.name))
                return;
            depth = qMax(0, depth + (t.closing ? -1 : 1));
            if (depth > MaxDepth)
                deep = true;
        });
    return !deep;
}

void importHtml(QStringView html, QTextDocument *document)
{
    // Must come before the Importer, whose cursor relies on an empty document with one block.
    document->clear();
    Importer importer(document);
    QTextCursor batch(document);
    // Groups all the insertions into one edit, so the document reports and lays out the change
    // once.
    batch.beginEditBlock();
    tokenize(
        html, [&](QStringView text) { importer.text(text); }, [&](const Tag &t) { importer.tag(t); });
    importer.finish();
    batch.endEditBlock();
}

// Collapses white space like the Importer but has no special case for code, so the inside of <pre>
// is collapsed too. "<p>a</p><p> b</p>" gives "a", a line break and "b".
QString plainText(QStringView html)
{
    QString out;
    QString dropUntil;
    bool space = false;
    tokenize(
        html,
        [&](QStringView raw) {
            if (!dropUntil.isEmpty())
                return;
            for (const QChar c : decodeEntities(raw)) {
                if (isHtmlSpace(c)) {
                    space = true;
                    continue;
                }
                if (space && !out.isEmpty() && !out.endsWith(u'\n'))
                    out += u' ';
                space = false;
                out += c;
            }
        },
        [&](const Tag &t) {
            if (!dropUntil.isEmpty()) {
                if (t.closing && t.name == dropUntil)
                    dropUntil.clear();
                return;
            }
            if (!t.closing && !t.selfClosing && dropsContent(t.name)) {
                dropUntil = t.name;
                return;
            }
            // A break is added only when the last line has text, so adjacent tags and repeated
            // <br> leave no blank lines.
            if ((isBlock(t.name) || t.name == u"br" || t.name == u"pre") && !out.isEmpty() && !out.endsWith(u'\n')) {
                out += u'\n';
                space = false;
            }
        });
    return out.trimmed();
}

// Without plain text there is no code to insert, so the answer is then empty whatever the other
// formats say.
QString codeLanguage(const QMimeData *mime)
{
    if (!mime || !mime->hasText())
        return {};
    for (const QString &format : mime->formats()) {
        if (format.startsWith(QLatin1String("text/")))
            continue;
        const QByteArray data = mime->data(format);
        // The size and first-brace tests keep large or binary formats away from the JSON parser.
        if (data.size() > 4096 || !data.trimmed().startsWith('{'))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(data).object();
        // "language" is read only when "mode" is missing or not a string.
        const QString language = o.value(QLatin1String("mode")).toString(o.value(QLatin1String("language")).toString());
        if (!language.isEmpty())
            return language;
    }
    return {};
}

} // namespace PasteCleaner
