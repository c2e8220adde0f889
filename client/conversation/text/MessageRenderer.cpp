/*
 * Turns message text into the HTML that Qt's rich text draws, and into the words a screen reader
 * speaks, by walking a cmark-gfm syntax tree. A drawing request enters at renderCached(), which
 * settles deleted and long messages first, then looks in the cache, then picks the plain or the
 * formatted form. For the formatted form, Renderer swaps mention tokens for numbered placeholders
 * before Markdown is parsed and writes chips in their place during the walk. Speaker walks the
 * same kind of tree but keeps words and line breaks. The caches are shared by all callers, and the
 * drawn forms are dropped when the look changes.
 */
#include "MessageRenderer.h"

#include "Emoticons.h"
#include "HtmlFilter.h"
#include "MentionToken.h"
#include "PlainTextForms.h"
#include "RichTextColours.h"
#include "TextCatalogue.h"

#include <QCache>
#include <QList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace {

// Private-use characters frame a chip's index inside the Markdown source.
constexpr char16_t kChipOpen = 0xE000;
constexpr char16_t kChipClose = 0xE001;
// Deeper nesting than this is drawn flat: Qt's rich text gains nothing from it.
constexpr int kMaxDepth = 24;
// Tables wider or larger than this are drawn as plain text: every missing
// cell of a short row is filled in, and laying out the cells grows with
// columns times rows.
constexpr int kMaxTableColumns = 64;
constexpr qsizetype kMaxTableCells = 2000;

const QString kParagraph = QStringLiteral("<p style=\"margin-top:2px;margin-bottom:2px;\">");
const QString kList = QStringLiteral(" style=\"margin-top:2px;margin-bottom:2px;\">");

// One mention lifted out of the source. Its index in m_chips is the number written in its
// placeholder, so entries must not be removed or reordered during a run.
struct Chip
{
    QChar prefix;
    QString label;
    QString id;
    QString source; // the token as typed
};

// Label and id come from the message, so they are escaped on their way into the HTML. A person
// chip has no link; document and channel chips are links.
QString chipHtml(const Chip &chip, bool insideLink)
{
    const QString label = HtmlFilter::escape(chip.label);
    const RichTextColours &c = RichTextColours::current();
    if (chip.prefix == u'@') {
        return QStringLiteral("<span style=\"color:") + c.personText + QStringLiteral(";background-color:")
            + c.personBack + QStringLiteral(";font-weight:500;\">&nbsp;<img src=\"image://elventicon/user/")
            + RichTextColours::bare(c.personText)
            + QStringLiteral("\" width=\"12\" height=\"12\" align=\"middle\"/>&nbsp;") + label + QStringLiteral("&nbsp;</span>");
    }
    const bool document = chip.prefix == u'+';
    const QString style = QStringLiteral("color:") + (document ? c.documentText : c.channelText)
        + QStringLiteral(";background-color:") + (document ? c.documentBack : c.channelBack)
        + QStringLiteral(";font-weight:500;text-decoration:none;");
    const QString icon = document ? QStringLiteral("<img src=\"image://elventicon/file/") + RichTextColours::bare(c.documentText)
            + QStringLiteral("\" width=\"12\" height=\"12\" align=\"middle\"/>")
                                  : QStringLiteral("#");
    const QString body = QStringLiteral("&nbsp;") + icon + QStringLiteral("&nbsp;") + label + QStringLiteral("&nbsp;");
    // HTML anchors do not nest, so inside a link the chip keeps its look and gives up its own
    // target.
    if (insideLink)
        return QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + body + QStringLiteral("</span>");
    const QString href = (document ? QStringLiteral("/documents/files/") : QStringLiteral("/channels/")) + chip.id;
    return QStringLiteral("<a href=\"") + HtmlFilter::escape(href) + QStringLiteral("\" style=\"") + style
        + QStringLiteral("\">") + body + QStringLiteral("</a>");
}

// Renders one text: run() does not clear the output, the chips or the counters, so each text needs
// a new object. enter() and leave() work in pairs, and the counters tell what is open around the
// node being visited.
class Renderer
{
public:
    QString run(const QString &text);

private:
    QString takeTokens(QString text);
    void walk(cmark_node *root);
    void enter(cmark_node *node, cmark_iter *iter);
    void leave(cmark_node *node);
    void leaf(cmark_node *node);
    QString open(cmark_node *node, QString &close);

    // Plain text with chips; emoticons only outside code and raw HTML.
    void appendText(QStringView text, bool emoticons);
    // Code text: chips are shown as the tokens were typed.
    QString restoreTokens(QStringView text) const;
    // Calls segment(part, nullptr) for the runs between chips and
    // segment({}, &chip) for each chip, in order.
    template <typename Fn>
    void forEachChipSegment(QStringView text, Fn &&segment) const;

    QList<Chip> m_chips;
    QString m_out;
    // One entry for each node entered and not yet left, empty where there is nothing to close.
    QStringList m_closes;
    HtmlFilter m_html;
    int m_depth = 0;
    int m_linkDepth = 0;
    int m_tableDepth = 0;
    int m_quoteDepth = 0;
    // Characters since the last break opportunity in the paragraph drawn.
    qsizetype m_run = 0;
    // A table drawn as plain text: one line per row, cells between " | ",
    // the empty cells that end a row left out.
    bool m_flatTable = false;
    // m_cell counts the cells begun in the current row; m_lastCell is the index of the last cell
    // with content, or -1 in a row of empty cells.
    qsizetype m_cell = 0;
    qsizetype m_lastCell = 0;
};

// The table extension registers its node types at run time, so there is no enum constant to switch
// on and the type's name is compared instead.
bool isTablePart(cmark_node *node, const char *kind)
{
    return qstrcmp(cmark_node_get_type_string(node), kind) == 0;
}

// The header row counts too, and counting stops at the first row over the limit. With 40 columns,
// 50 rows make 2000 cells and stay a table; a 51st makes 2040 and the table is drawn flat.
bool tooLargeForTable(cmark_node *table)
{
    const int columns = int(cmark_gfm_extensions_get_table_columns(table));
    if (columns > kMaxTableColumns)
        return true;
    qsizetype rows = 0;
    for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        if (++rows * columns > kMaxTableCells)
            return true;
    }
    return false;
}

// Returns the text with each token replaced by its chip's index between the two frame characters.
// Indexes follow the three passes, not the order in the text: where a channel token stands before
// a person token, the person gets 0 and the channel 1.
QString Renderer::takeTokens(QString text)
{
    // Person tokens, then document, then channel: each becomes a placeholder.
    for (const char16_t prefix : {u'@', u'+', u'#'}) {
        const QChar p(prefix);
        const auto tokens = MentionTokens::find(text, QStringView(&prefix, 1));
        if (tokens.isEmpty())
            continue;
        QString next;
        next.reserve(text.size());
        qsizetype at = 0;
        for (const MentionToken &t : tokens) {
            // `at` does not move, so the skipped token is copied as typed with the next piece.
            // Chip labels are not searched for placeholders again, so one inside a label would be
            // drawn as raw characters.
            if (t.label.contains(QChar(kChipOpen)))
                continue; // a label may not hold another token's placeholder
            next += QStringView(text).mid(at, t.start - at);
            next += QChar(kChipOpen) + QString::number(m_chips.size()) + QChar(kChipClose);
            m_chips.append({p, t.label, t.id, text.mid(t.start, t.length)});
            at = t.start + t.length;
        }
        next += QStringView(text).mid(at);
        text = std::move(next);
    }
    return text;
}

// Parts may be empty: a text that starts with a chip gives an empty part first, and the last call
// is made even when nothing is left. "hi ", chip 0 and "!" give three calls in that order. The
// chip pointer leads into m_chips and must not be kept.
template <typename Fn>
void Renderer::forEachChipSegment(QStringView text, Fn &&segment) const
{
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QChar(kChipOpen), at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QChar(kChipClose), open + 1);
        if (close < 0)
            break;
        bool ok = false;
        const qsizetype index = text.mid(open + 1, close - open - 1).toLongLong(&ok);
        if (!ok || index < 0 || index >= m_chips.size()) {
            // Not one of ours (cannot happen: input placeholders are scrubbed).
            segment(text.mid(at, close + 1 - at), nullptr);
            at = close + 1;
            continue;
        }
        segment(text.mid(at, open - at), nullptr);
        segment(QStringView(), &m_chips[index]);
        at = close + 1;
    }
    segment(text.mid(at), nullptr);
}

// takeTokens() runs before Markdown is parsed and so takes tokens out of code as well; this puts
// the typed form back.
QString Renderer::restoreTokens(QStringView text) const
{
    QString out;
    forEachChipSegment(
        text,
        [&](QStringView part, const Chip *chip) { out += chip ? QStringView(chip->source) : part; });
    return out;
}

void Renderer::appendText(QStringView text, bool emoticons)
{
    if (m_html.droppingContent())
        return;
    forEachChipSegment(
        text,
        [&](QStringView part, const Chip *chip) {
            if (chip) {
                m_out += chipHtml(*chip, m_linkDepth > 0);
                m_run = 0;
                return;
            }
            if (part.isEmpty())
                return;
            const QString shown = emoticons ? Emoticons::replace(part.toString()) : part.toString();
            // Soft breaks go in before escaping, so the run counts characters as the reader sees
            // them and a break cannot land inside an HTML entity.
            m_out += HtmlFilter::escape(MessageRenderer::withSoftBreaks(shown, m_run));
        });
}

// Returns the opening tag and sets `close` to its end. Where both stay empty the node adds nothing
// itself, but its children are still drawn. It also moves the quote, link and cell counters, so it
// may be called just once per node, on the way in.
QString Renderer::open(cmark_node *node, QString &close)
{
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_PARAGRAPH: {
        cmark_node *parent = cmark_node_parent(node);
        cmark_node *list = parent ? cmark_node_parent(parent) : nullptr;
        if (parent && cmark_node_get_type(parent) == CMARK_NODE_ITEM && list && cmark_node_get_list_tight(list))
            return {};
        close = QStringLiteral("</p>");
        return kParagraph;
    }
    case CMARK_NODE_HEADING: {
        // The bound keeps level - 1 inside the six sizes: level 2 takes sizes[1], 16px.
        const int level = qBound(1, cmark_node_get_heading_level(node), 6);
        static const char *sizes[] = {"18px", "16px", "15px", "14px", "14px", "13px"};
        close = QStringLiteral("</h%1>").arg(level);
        return QStringLiteral("<h%1 style=\"margin-top:4px;margin-bottom:4px;font-size:%2;\">")
            .arg(level)
            .arg(QLatin1String(sizes[level - 1]));
    }
    case CMARK_NODE_BLOCK_QUOTE:
        // The outermost quote finds 0 here and gets the bar; one inside it finds 1 or more and is
        // indented. leave() takes the count back.
        if (m_quoteDepth++ > 0) {
            // Inside a quote: indented only (nested tables cost layout time).
            close = QStringLiteral("</blockquote>");
            return QStringLiteral("<blockquote style=\"margin-top:2px;margin-bottom:2px;margin-left:10px;\">");
        }
        // Qt's rich text draws no border on one side: the quote's bar is a
        // narrow filled cell beside it.
        close = QStringLiteral("</blockquote></td></tr></table>");
        return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:4px;margin-bottom:4px;\">"
                              "<tr><td width=\"3\" bgcolor=\"")
            + RichTextColours::current().quoteBar
            + QStringLiteral("\"></td><td style=\"padding-left:10px;\"><blockquote style=\"margin:0px;color:")
            + RichTextColours::current().quoteText + QStringLiteral(";\">");
    case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        close = ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
        return (ordered ? QStringLiteral("<ol") : QStringLiteral("<ul")) + kList;
    }
    case CMARK_NODE_ITEM:
        // Task-list items draw their text only: no check box.
        close = QStringLiteral("</li>");
        return QStringLiteral("<li style=\"margin-top:0px;margin-bottom:0px;\">");
    case CMARK_NODE_EMPH:
        close = QStringLiteral("</em>");
        return QStringLiteral("<em>");
    case CMARK_NODE_STRONG:
        close = QStringLiteral("</strong>");
        return QStringLiteral("<strong>");
    case CMARK_NODE_LINK: {
        const QString url = QString::fromUtf8(cmark_node_get_url(node));
        // `close` stays empty for a refused link, which is how leave() knows that m_linkDepth was
        // not raised.
        if (!HtmlFilter::isAllowedLink(url) || m_linkDepth > 0)
            return {}; // the text stays, the link goes
        ++m_linkDepth;
        close = QStringLiteral("</a>");
        return QStringLiteral("<a href=\"") + HtmlFilter::escape(url.trimmed())
            + QStringLiteral("\" style=\"color:") + RichTextColours::current().link + QStringLiteral(";\">");
    }
    default:
        break;
    }
    const char *kind = cmark_node_get_type_string(node);
    if (qstrcmp(kind, "strikethrough") == 0) {
        // Qt's rich text strikes out <s>, not <del>.
        close = QStringLiteral("</s>");
        return QStringLiteral("<s>");
    }
    if (m_flatTable && qstrcmp(kind, "table") == 0) {
        close = QStringLiteral("</p>");
        return kParagraph;
    }
    // The header row is a row whose kind reads "table_header".
    if (m_flatTable && (qstrcmp(kind, "table_row") == 0 || qstrcmp(kind, "table_header") == 0)) {
        const bool first = cmark_node_previous(node) == nullptr;
        m_cell = 0;
        m_lastCell = -1;
        qsizetype index = 0;
        for (cmark_node *cell = cmark_node_first_child(node); cell; cell = cmark_node_next(cell), ++index) {
            if (cmark_node_first_child(cell))
                m_lastCell = index;
        }
        return first ? QString() : QStringLiteral("<br/>");
    }
    // The separator goes before a cell, not after it, so a row that ends early at its last filled
    // cell has none trailing.
    if (m_flatTable && qstrcmp(kind, "table_cell") == 0)
        return m_cell++ > 0 ? QStringLiteral(" | ") : QString();
    if (qstrcmp(kind, "table") == 0) {
        close = QStringLiteral("</table>");
        return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                              "style=\"border-color:")
            + RichTextColours::current().rule
            + QStringLiteral(";border-style:solid;margin-top:4px;margin-bottom:4px;\">");
    }
    if (qstrcmp(kind, "table_row") == 0) {
        close = QStringLiteral("</tr>");
        return QStringLiteral("<tr>");
    }
    if (qstrcmp(kind, "table_cell") == 0) {
        cmark_node *row = cmark_node_parent(node);
        const bool header = row && cmark_gfm_extensions_get_table_row_is_header(row);
        close = header ? QStringLiteral("</th>") : QStringLiteral("</td>");
        return header ? QStringLiteral("<th>") : QStringLiteral("<td>");
    }
    return {};
}

void Renderer::enter(cmark_node *node, cmark_iter *iter)
{
    if (cmark_node_get_type(node) == CMARK_NODE_IMAGE) {
        // Images render nothing, not even their description.
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        // The reset has moved the iterator past the image's exit event, so leave() is not called
        // for it. Nothing has been counted or pushed for the image either.
        return;
    }
    // For the cells "a", "", "b", "", "" m_lastCell is 2: the first three are written with
    // separators between them, and at the fourth m_cell is 3, so the row ends there.
    if (m_flatTable && m_cell > m_lastCell && isTablePart(node, "table_cell")) {
        // Only empty cells are left in this row. The reset takes the row's
        // exit event itself, so the row is left here.
        cmark_node *row = cmark_node_parent(node);
        cmark_iter_reset(iter, row, CMARK_EVENT_EXIT);
        // Pops the entry pushed for the row and lowers the depth; the cell itself has not been
        // pushed yet.
        leave(row);
        return;
    }
    if (isTablePart(node, "table")) {
        // Must be settled before open() is called below, which writes the table, its rows and its
        // cells by this flag.
        m_flatTable = tooLargeForTable(node);
        m_cell = m_lastCell = 0;
        m_html.setInsideTable(++m_tableDepth > 0);
    }
    QString close;
    // A node beyond the depth limit still counts and still pushes an empty closing tag, so that
    // leave() stays in step. Its children are visited as usual.
    const QString openTag = ++m_depth <= kMaxDepth ? open(node, close) : QString();
    m_out += openTag;
    m_closes.append(close);
}

// Raw HTML left open in the block is closed first, so that its tags end inside the block's own;
// the block's closing tag is written after that.
void Renderer::leave(cmark_node *node)
{
    const cmark_node_type type = cmark_node_get_type(node);
    const bool isBlock = (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
    if (isBlock && type != CMARK_NODE_DOCUMENT)
        m_html.closeAll(m_out);
    if (isBlock)
        m_run = 0;
    if (type != CMARK_NODE_IMAGE)
        --m_depth;
    const QString close = m_closes.isEmpty() ? QString() : m_closes.takeLast();
    if (type == CMARK_NODE_LINK && !close.isEmpty())
        --m_linkDepth;
    // m_depth is already lowered here, so the test picks the quotes that open() counted: one
    // entered at depth 24 is now at 23 and is taken back, one entered at 25 is at 24 and was not
    // counted.
    if (type == CMARK_NODE_BLOCK_QUOTE && m_depth < kMaxDepth && m_quoteDepth > 0)
        --m_quoteDepth;
    m_out += close;
    if (isTablePart(node, "table")) {
        m_flatTable = false;
        m_html.setInsideTable(--m_tableDepth > 0);
    }
}

void Renderer::leaf(cmark_node *node)
{
    const QString literal = QString::fromUtf8(cmark_node_get_literal(node));
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
        appendText(literal, true);
        break;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        if (!m_html.droppingContent())
            m_out += QStringLiteral("<br/>");
        m_run = 0;
        break;
    case CMARK_NODE_CODE:
        if (!m_html.droppingContent())
            m_out += QStringLiteral("<code style=\"color:") + RichTextColours::current().inlineCodeText
                + QStringLiteral(";background-color:") + RichTextColours::current().inlineCodeBack
                + QStringLiteral(";font-size:12px;\">&nbsp;")
                + HtmlFilter::escape(MessageRenderer::withSoftBreaks(restoreTokens(literal), m_run))
                + QStringLiteral("&nbsp;</code>");
        break;
    case CMARK_NODE_CODE_BLOCK: {
        QString code = restoreTokens(literal);
        // cmark ends the content of a code block with a newline, which would show as an empty last
        // line.
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        // In a filled cell: the cell's padding keeps the code off the edges.
        m_out += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\" bgcolor=\"")
            + RichTextColours::current().codeBack
            + QStringLiteral("\" style=\"margin-top:4px;margin-bottom:4px;\"><tr><td><pre style=\"color:")
            + RichTextColours::current().codeText + QStringLiteral(";font-size:12px;margin:0px;\">")
            + HtmlFilter::escape(code) + QStringLiteral("</pre></td></tr></table>");
        break;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        m_out += QStringLiteral("<hr/>");
        break;
    case CMARK_NODE_HTML_BLOCK:
        // What a block of raw HTML leaves open is closed with it, so it cannot run on into the
        // next block. Its text comes back through appendText(), which draws chips but leaves
        // emoticons as typed.
        m_html.feed(literal, m_out, [this](QStringView text, QString &) { appendText(text, false); });
        m_html.closeAll(m_out);
        break;
    case CMARK_NODE_HTML_INLINE:
        // Nothing is closed here: a tag and its end tag are separate inline nodes with the text
        // between them. leave() closes what is still open when the block ends.
        m_html.feed(literal, m_out, [this](QStringView text, QString &) { appendText(text, false); });
        break;
    default:
        break;
    }
}

void Renderer::walk(cmark_node *root)
{
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        // For these kinds cmark's iterator gives an enter event and no exit event. Sent to
        // enter(), such a node would push an entry that no leave() pops, and later closing tags
        // would go to the wrong nodes.
        const bool isLeaf = type == CMARK_NODE_TEXT || type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK
            || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_THEMATIC_BREAK
            || type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE;
        if (isLeaf)
            leaf(node);
        else if (event == CMARK_EVENT_ENTER)
            enter(node, iter);
        else
            leave(node);
    }
    cmark_iter_free(iter);
    m_html.closeAll(m_out);
}

QString Renderer::run(const QString &input)
{
    QString text = input;
    // Input placeholders would be taken for ours: scrub them first.
    for (QChar &c : text) {
        // Replaced one for one. Otherwise a typed U+E000, "0", U+E001 would be drawn as the first
        // chip.
        if (c.unicode() == kChipOpen || c.unicode() == kChipClose || c.unicode() == 0)
            c = QChar(QChar::ReplacementCharacter);
    }
    // Tokens are taken out before parsing, so Markdown sees an index where a label stood and
    // cannot read underscores or asterisks in a name as marks.
    text = MessageRenderer::unwrapMarkdownFences(takeTokens(std::move(text)));

    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);

    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        // An extension that is not found is passed over, and its syntax then stays ordinary text.
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    // Joins neighbouring text nodes, so that a placeholder or an emoticon is not spread over two
    // calls of leaf().
    cmark_consolidate_text_nodes(document);
    m_out.reserve(utf8.size() * 2);
    walk(document);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return m_out;
}

// Walks the parsed text for spokenText().
class Speaker
{
public:
    QString run(const QString &text);

private:
    void enter(cmark_node *node);
    void newLine();
    void appendHtml(QStringView html);

    QString m_out;
    // Raw HTML reads as the text the renderer keeps.
    HtmlFilter m_html;
};

// Ends the current line unless the output is empty or a line has just ended, so a list, its item
// and a paragraph opening together make one break. Spaces before the break are removed.
void Speaker::newLine()
{
    while (m_out.endsWith(QLatin1Char(' ')))
        m_out.chop(1);
    if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
        m_out += QLatin1Char('\n');
}

// The tags that the filter writes land in a string that is thrown away; the words reach m_out
// through the callback.
void Speaker::appendHtml(QStringView html)
{
    QString tags;
    m_html.feed(html, tags, [this](QStringView text, QString &) { m_out += text; });
}

void Speaker::enter(cmark_node *node)
{
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
    case CMARK_NODE_PARAGRAPH:
        // A list item's first paragraph goes on with its number.
        if (cmark_node *parent = cmark_node_parent(node);
            parent && cmark_node_get_type(parent) == CMARK_NODE_ITEM && !cmark_node_previous(node))
            return;
        newLine();
        return;
    case CMARK_NODE_HEADING:
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
        newLine();
        return;
    case CMARK_NODE_ITEM: {
        newLine();
        cmark_node *list = cmark_node_parent(node);
        if (list && cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
            // The number is the list's start plus the items before this one: in a list that starts
            // at 3, the third item is read as 5.
            int number = cmark_node_get_list_start(list);
            for (cmark_node *n = cmark_node_previous(node); n; n = cmark_node_previous(n))
                ++number;
            m_out += QString::number(number) + QStringLiteral(". ");
        }
        return;
    }
    default:
        break;
    }
    const char *kind = cmark_node_get_type_string(node);
    // A table is read one line per row with a comma between cells: "a" and "b" give "a, b".
    if (qstrcmp(kind, "table_row") == 0 || qstrcmp(kind, "table_header") == 0)
        newLine();
    else if (qstrcmp(kind, "table_cell") == 0 && cmark_node_previous(node))
        m_out += QStringLiteral(", ");
}

QString Speaker::run(const QString &input)
{
    QString text = PlainTextForms::labelForm(input);
    for (QChar &c : text) {
        // Speech uses no placeholders, so private-use characters may stay and NUL alone is
        // replaced.
        if (c.unicode() == 0)
            c = QChar(QChar::ReplacementCharacter);
    }
    text = MessageRenderer::unwrapMarkdownFences(text);
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = text.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    cmark_consolidate_text_nodes(document);

    cmark_iter *iter = cmark_iter_new(document);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        const QString literal = QString::fromUtf8(cmark_node_get_literal(node));
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            if (!m_html.droppingContent())
                m_out += Emoticons::replace(literal);
            break;
        case CMARK_NODE_CODE:
            if (!m_html.droppingContent())
                m_out += literal;
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            newLine();
            break;
        case CMARK_NODE_CODE_BLOCK:
            newLine();
            m_out += literal.endsWith(QLatin1Char('\n')) ? literal.chopped(1) : literal;
            break;
        case CMARK_NODE_HTML_BLOCK: {
            newLine();
            appendHtml(literal);
            QString tags;
            m_html.closeAll(tags);
            break;
        }
        case CMARK_NODE_HTML_INLINE:
            appendHtml(literal);
            break;
        case CMARK_NODE_IMAGE:
            // Jumps over the image's children, so its description is not spoken, just as it is not
            // drawn.
            if (event == CMARK_EVENT_ENTER)
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            newLine();
            break;
        default:
            // Exit events are ignored, since a block that follows starts its own line.
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            break;
        }
    }
    cmark_iter_free(iter);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return m_out.trimmed();
}

} // namespace

namespace MessageRenderer {

// deletedText() goes in unescaped, so it must hold no character that has a meaning in HTML.
QString deletedHtml()
{
    return QStringLiteral("<p style=\"margin-top:2px;margin-bottom:2px;\"><i><span style=\"color:")
        + RichTextColours::current().deletedText + QStringLiteral(";\">")
        + deletedText() + QStringLiteral("</span></i></p>");
}

QString deletedText()
{
    return QStringLiteral("Ce message a été supprimé.");
}

// A long message is spoken as far as the plain form would show it, even when the row is drawn
// formatted.
QString spokenText(const QString &text, bool deleted, qsizetype shown)
{
    if (deleted)
        return deletedText();
    if (isLong(text))
        return PlainTextForms::narrativeForm(text.left(shownLength(text, shown, false)));
    // Length was settled above, so here it is the number of mentions that can call for the plain
    // form.
    if (needsPlainForm(text))
        return PlainTextForms::narrativeForm(text);
    return Speaker().run(text);
}

QString render(const QString &text, bool deleted)
{
    if (deleted)
        return deletedHtml();
    return Renderer().run(text);
}

bool needsPlainForm(const QString &text)
{
    return text.size() > kMaxFormattedChars || MentionTokens::find(text).size() > kMaxFormattedChips;
}

QString showFormattedLink()
{
    return QStringLiteral("#elvent-show-formatted");
}

QString showMoreLink()
{
    return QStringLiteral("#elvent-show-more");
}

namespace {

// `href` is written as given, so it must be a fixed link with nothing to escape, as the callers
// here pass. The caption comes from the catalogue and is escaped.
QString linkHtml(const QString &href, const char *key, const QString &fallback)
{
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\" style=\"color:") + RichTextColours::current().link
        + QStringLiteral(";\">")
        + HtmlFilter::escape(TextCatalogue::text(QString::fromLatin1(key), {}, fallback)) + QStringLiteral("</a>");
}

QString formattedLinkHtml()
{
    return linkHtml(showFormattedLink(), "common.showFormatted", QStringLiteral("Afficher la mise en forme"));
}

QString plainBody(const QString &text, const QString &tail = {})
{
    qsizetype run = 0;
    // The order counts: breaks go into the bare text, escaping follows, and newlines become tags
    // last, since escaping would show those tags as text. `tail` is added after escaping and must
    // be fit for HTML as it is.
    QString body = HtmlFilter::escape(withSoftBreaks(PlainTextForms::narrativeForm(text), run)) + tail;
    body.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    return kParagraph + body + QStringLiteral("</p>");
}

// The shown beginning of a long text, then "Afficher plus" while some is
// left and, in the plain form, the link to the formatting.
QString renderLong(const QString &text, bool formatted, qsizetype shown)
{
    const qsizetype cut = shownLength(text, shown, formatted);
    const bool more = cut < text.size();
    const QString part = more ? text.left(cut) : text;
    const QString ellipsis = more ? QString(QChar(0x2026)) : QString();
    // The plain form takes the ellipsis into its own paragraph. Formatted HTML may end in a list
    // or a table, so there the ellipsis goes in front of the links.
    QString html = formatted ? render(part) : plainBody(part, ellipsis);
    QString links = formatted && more ? ellipsis + QLatin1Char(' ') : QString();
    if (more)
        links += linkHtml(showMoreLink(), "common.showMore", QStringLiteral("Afficher plus"));
    // Partly shown, the plain form ends with both links and the formatted one with the ellipsis
    // and one link. Shown in full, the plain form keeps the link to its formatting and the
    // formatted one gets no such line.
    if (!formatted)
        links += (more ? QStringLiteral(" · ") : QString()) + formattedLinkHtml();
    if (!links.isEmpty())
        html += kParagraph + links + QStringLiteral("</p>");
    return html;
}

} // namespace

QString renderPlain(const QString &text)
{
    return plainBody(text) + kParagraph + formattedLinkHtml() + QStringLiteral("</p>");
}

bool isLong(const QString &text)
{
    return text.size() > kMaxFormattedChars;
}

// Gives the length of the beginning to show: the whole text if it is not long or `shown` reaches
// its end, otherwise a cut moved back where it would split a token, a line or a word.
qsizetype shownLength(const QString &text, qsizetype shown, bool formatted)
{
    if (!isLong(text))
        return text.size();
    const qsizetype want = shown > 0 ? shown : kShownChars;
    if (want >= text.size())
        return text.size();
    const qsizetype cut = PlainTextForms::safeCut(text, want);
    // A cut between the halves of a surrogate pair would leave a broken character at the end, so
    // it moves back by one there.
    if (cut == 0) // one token longer than the whole beginning: cut through it
        return want - (text[want].isLowSurrogate() && text[want - 1].isHighSurrogate() ? 1 : 0);
    // Formatted, at a line end: marks rarely run across lines. Plain, at a
    // word's end. Either only when one is near.
    const QStringView before = QStringView(text).left(cut);
    // With a cut at 1000, the formatted form looks for a newline in the last 250 characters and
    // the plain form for a space in the last 64.
    const qsizetype reach = formatted ? cut / 4 : 64;
    for (qsizetype i = cut; i > 0 && i > cut - reach; --i) {
        const QChar c = before[i - 1];
        if (formatted ? c == u'\n' : c.isSpace())
            return i;
    }
    return cut;
}

// 0 stands for the first beginning, as in shownLength(), so the first step adds to kShownChars.
// The result may pass the end of the text; shownLength() limits it there.
qsizetype nextShown(qsizetype shown)
{
    return (shown > 0 ? shown : kShownChars) + kMoreChars;
}

// `run` belongs to the caller and carries on from one piece of text to the next, so a word spread
// over several nodes is counted as one. The break goes before the character that follows a full
// run, and that character counts as 1 of the next.
QString withSoftBreaks(QStringView text, qsizetype &run)
{
    QString out;
    out.reserve(text.size() + text.size() / kSoftBreakRun + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c.unicode() == 0x200B) {
            run = 0;
        } else {
            // Where a character joins the one before it, the break waits for the next one that
            // does not, and the run grows past the limit meanwhile.
            if (run >= kSoftBreakRun && !PlainTextForms::joinsPrevious(text, i)) {
                out += QChar(0x200B);
                run = 0;
            }
            ++run;
        }
        out += c;
    }
    return out;
}

QString copiedText(const QString &text, const QString &selected, bool wholeRow)
{
    // The selection holds what is drawn, perhaps just the beginning, so a whole long row is copied
    // from the message itself.
    if (wholeRow && isLong(text))
        return PlainTextForms::narrativeForm(text);
    QString out;
    out.reserve(selected.size());
    for (const QChar c : selected) {
        switch (c.unicode()) {
        // U+200B comes from withSoftBreaks() and U+FFFC stands for a drawn image such as a chip's
        // icon. One typed in the message is left out as well.
        case 0x200B:
        case QChar::ObjectReplacementCharacter:
            break;
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            out += QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            out += QLatin1Char(' ');
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {
QCache<QString, QString> &cache(int which)
{
    // Cost in characters of source and result. Rows ask again as they are
    // created or reused while scrolling, so the caches need to cover the rows
    // around the view and a way back, not every message scrolled past: at
    // 8 M characters a 10 000-message channel scrolled end to end kept all
    // of its messages, 11 MB of heap. 512 K characters (1 MB) hold some
    // 1 500 messages of usual size.
    static QCache<QString, QString> usual(512 * 1024);
    static QCache<QString, QString> asked(256 * 1024);
    static QCache<QString, QString> spoken(256 * 1024);
    return which == 0 ? usual : which == 1 ? asked : spoken;
}
} // namespace

QString renderCached(const QString &text, bool deleted, bool formatted, qsizetype shown)
{
    // Rendered forms carry the colours of one look: another look renders anew.
    static const RichTextColours *look = nullptr;
    // Looks are told apart by the address of their colours, so each look needs one lasting object.
    // The spoken forms hold no colours and are kept.
    if (look != &RichTextColours::current()) {
        look = &RichTextColours::current();
        cache(0).clear();
        cache(1).clear();
    }
    if (deleted)
        return deletedHtml();
    // Costs what its shown beginning costs: not worth a cache entry keyed by
    // megabytes of text.
    if (isLong(text))
        return renderLong(text, formatted, shown);
    // The formatting a reader asked for is remembered apart.
    QCache<QString, QString> &remembered = formatted ? cache(1) : cache(0);
    // `shown` is not part of the key: it matters for long texts, which have returned above.
    if (const QString *hit = remembered.object(text))
        return *hit;
    QString html = !formatted && needsPlainForm(text) ? renderPlain(text) : render(text, false);
    const qsizetype cost = text.size() + html.size();
    // The cache owns its copy and deletes it at once if the cost is over the cache's limit, so the
    // local string is returned and not the stored one.
    remembered.insert(text, new QString(html), cost);
    return html;
}

QString spokenCached(const QString &text, bool deleted, qsizetype shown)
{
    if (deleted)
        return deletedText();
    if (isLong(text))
        return spokenText(text, false, shown);
    // Rows read their spoken form each time they are created or reused while
    // scrolling: one parse per message, not one per row shown.
    if (const QString *hit = cache(2).object(text))
        return *hit;
    const QString spoken = spokenText(text, false);
    cache(2).insert(text, new QString(spoken), text.size() + spoken.size());
    return spoken;
}

// Counted in characters of source and result, as the entries were inserted, not in bytes.
qsizetype cachedCharacters()
{
    return cache(0).totalCost() + cache(1).totalCost() + cache(2).totalCost();
}

void clearCache()
{
    cache(0).clear();
    cache(1).clear();
    cache(2).clear();
}

bool isBareFence(QStringView line)
{
    // As a closing fence reads: up to three spaces, three or more grave
    // accents, then only blanks.
    qsizetype i = 0;
    // A fourth space is not skipped and leaves no grave accents to count, so four spaces and three
    // accents are not a fence. Nor is a fence followed by a language name.
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    const qsizetype from = i;
    while (i < line.size() && line[i] == u'`')
        ++i;
    if (i - from < 3)
        return false;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return i == line.size();
}

// Removes the fence lines around Markdown that was sent as a code block, so that its content is
// formatted: an md fence, "# Hi", a bare fence and "x" become "# Hi" and "x". The lines between
// are copied without a search for further openers.
QString unwrapMarkdownFences(const QString &text)
{
    if (!text.contains(QLatin1String("```m")))
        return text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    qsizetype i = 0;
    bool closerLeft = true; // once a search hits the end, later ones would too
    while (i < lines.size()) {
        const QString &line = lines[i];
        if (closerLeft && (line == QLatin1String("```md") || line == QLatin1String("```markdown"))) {
            qsizetype end = i + 1;
            while (end < lines.size() && !isBareFence(lines[end]))
                ++end;
            if (end < lines.size()) {
                for (qsizetype k = i + 1; k < end; ++k)
                    out << lines[k];
                i = end + 1;
                continue;
            }
            // The opener is then kept as an ordinary line, and later ones are kept without a
            // search.
            closerLeft = false;
        }
        out << line;
        ++i;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace MessageRenderer
