/*
 * Feeds message texts to MessageRenderer and MessageFormat and checks what comes out: the HTML,
 * the text Qt draws of it, the words spoken, the text copied and the kind of each link. Most tests
 * are tables: a slot ending in _data fills the rows, and Qt Test runs the slot of the same name
 * once per row. Limits on length and unbroken runs are measured on the drawn text, through the
 * helpers at the top, because tags and addresses do not count there. The renderer's cache is
 * static and outlives a test, so tests that depend on what it holds clear it first.
 */
#include "text/HtmlFilter.h"
#include "text/MessageFormat.h"
#include "text/MessageRenderer.h"
#include "text/PlainTextForms.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtTest>

namespace {

// What a message view draws of the HTML, as plain text.
QString drawn(const QString &html)
{
    // The round trip drops tags and decodes entities. Soft breaks (U+200B) survive it and can be
    // counted, while toPlainText() turns no-break spaces into plain ones and paragraph ends into
    // newlines.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

// The longest run of characters between two break opportunities.
qsizetype longestRun(const QString &text)
{
    // Lengths are in UTF-16 units, so one emoji outside the basic plane counts for two.
    qsizetype longest = 0, run = 0;
    for (const QChar c : text) {
        // U+200B needs its own test because isSpace() is false for it. "ab", U+200B, "cde" gives
        // the runs 1, 2, 0, 1, 2, 3, so the result is 3.
        run = c.isSpace() || c.unicode() == 0x200B ? 0 : run + 1;
        longest = qMax(longest, run);
    }
    return longest;
}

// The index of a character that lost its other half or its base, else -1.
qsizetype brokenCharacter(const QString &text)
{
    // Two kinds of damage are looked for: a surrogate without its partner, which a cut or a break
    // inside a pair leaves behind, and a combining mark right after U+200B, which means a soft
    // break came between a letter and its accent. The index tests come first in each condition, so
    // the neighbour is not read past either end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pairedHigh = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const bool pairedLow = text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        if ((text[i].isSurrogate() && !pairedHigh && !pairedLow) || (text[i].isMark() && i > 0 && text[i - 1].unicode() == 0x200B))
            return i;
    }
    // Callers compare with -1, so a failure prints the index of the first broken character.
    return -1;
}

// One emoji is two QChars, a surrogate pair. Repeating it n times gives 2n units, and every odd
// offset in such a text is inside a pair.
const QString kEmoji = QStringLiteral("\U0001F600");
// A character's marks stay with it, past the run's length.
constexpr qsizetype kLongestRun = MessageRenderer::kSoftBreakRun + 2;

} // namespace

// Each private slot is found by name through the meta-object: renaming a test without its _data
// partner leaves it without rows, and its QFETCH calls then fail.
class TestMessageRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row: the text, fragments the HTML must hold, fragments it must not.
    void render_data()
    {
        // QFETCH finds columns by these names and types, so both must match the fetching slot
        // exactly.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("has");
        QTest::addColumn<QStringList>("hasNot");

        // Sanitisation
        QTest::newRow("script link dropped, text kept")
            << "[clic](javascript:alert(1))" << QStringList{"clic"} << QStringList{"<a", "javascript"};
        // The entity &#x09; stands for a tab once decoded, so the scheme has to be judged after
        // decoding: "java", tab, "script" must be refused just like the mixed-case one.
        QTest::newRow("script scheme with tab and case")
            << "[x](JaVaScRiPt:alert(1)) <a href=\"java&#x09;script:alert(2)\">y</a>" << QStringList{"x", "y"}
            << QStringList{"href", "alert"};
        // /admin begins with a slash like the in-app paths, yet it is under neither /channels/ nor
        // /documents/files/, so only its label stays.
        QTest::newRow("data and relative links dropped")
            << "[a](data:text/html,x) [b](/admin) [c](#top)" << QStringList{"a", "b", "c"} << QStringList{"<a"};
        QTest::newRow("allowed links kept")
            << "[w](https://e.fr/?a=1&b=2) [m](mailto:a@b.fr) [t](tel:+33) [c](/channels/ab-1)"
            << QStringList{"<a href=\"https://e.fr/?a=1&amp;b=2\"", "href=\"mailto:a@b.fr\"", "href=\"tel:+33\"",
                           "href=\"/channels/ab-1\""}
            << QStringList{};
        // The first script is inside a paragraph and the second starts a line, which Markdown
        // treats as inline HTML and as an HTML block. Both ways must drop the content along with
        // the tags.
        QTest::newRow("raw script dropped with its content")
            << "avant <script>alert(1)</script> après\n\n<script>\nalert(2)\n</script>"
            << QStringList{"avant", "après"} << QStringList{"script", "alert"};
        // A removed tag such as blink leaves its text behind, and a kept tag such as u loses its
        // attributes.
        QTest::newRow("raw allowed tags kept, others removed")
            << "<b>gras</b> <img src=x onerror=alert(1)> <u onclick=\"x()\">sous</u> <blink>b</blink>"
            << QStringList{"<b>gras</b>", "<u>sous</u>", " b</p>"} << QStringList{"img", "onerror", "onclick", "blink"};
        // The kept paragraph is a bare <p>, without the margins the renderer writes on its own
        // paragraphs.
        QTest::newRow("raw html block filtered")
            << "<div style=\"position:fixed\" class=\"x\">\n<iframe src=\"https://e\"></iframe><p>ok</p>\n</div>"
            << QStringList{"<div>", "<p>ok</p>", "</div>"} << QStringList{"iframe", "position", "style=\"position"};
        QTest::newRow("unbalanced raw closers cannot close ours")
            << "a </p></li></blockquote> b" << QStringList{"a ", " b"} << QStringList{"</blockquote>"};
        QTest::newRow("image renders nothing")
            << "voir ![logo](https://e.fr/l.png) ici" << QStringList{"voir", "ici"} << QStringList{"l.png", "logo", "<img"};
        // Both spaces around the image remain, hence the two between a and b. The exact markup
        // also shows that the paragraph neither closes early nor takes in the next one.
        QTest::newRow("image leaves its paragraph whole")
            << "a ![i](https://e.fr/i.png) b\n\nc"
            << QStringList{"<p style=\"margin-top:2px;margin-bottom:2px;\">a  b</p><p style=\"margin-top:2px;margin-bottom:2px;\">c</p>"}
            << QStringList{};
        QTest::newRow("task list without check box")
            << "- [ ] faire\n- [x] fait" << QStringList{"faire", "fait", "<li"}
            << QStringList{"[ ]", "[x]", "checkbox", "input"};
        QTest::newRow("text escaped")
            << "1 < 2 & \"q\"" << QStringList{"1 &lt; 2 &amp; &quot;q&quot;"} << QStringList{};

        // Emoticons
        QTest::newRow("smile after a space at the end") << "Merci :)" << QStringList{"Merci \U0001F642"}
                                                        << QStringList{":)"};
        // An opening parenthesis does not count as a boundary before an emoticon; white space or
        // the start of the text does.
        QTest::newRow("smile after an opening parenthesis stays") << "(:)" << QStringList{"(:)"} << QStringList{"\U0001F642"};
        // Inline code ends with a no-break space before its closing tag, so the expected fragment
        // includes it. The second smile, outside the code, is replaced as usual.
        QTest::newRow("smile inside inline code stays") << "`:)` et :) !" << QStringList{":)&nbsp;</code>", "et \U0001F642 !"}
                                                        << QStringList{};
        QTest::newRow("smile in a code block stays") << "```\n:) <3\n```" << QStringList{":) &lt;3"} << QStringList{"\u2764"};
        // Thirteen emoticons in a row become thirteen emoji, then come the boundaries: a:) and :)a
        // stay because a letter touches them, while :) before a full stop changes.
        QTest::newRow("table order and boundaries")
            << "<3 >:( :'( :-D xD :-) :( ;) :P :o :/ :| :* a:) :)a :)."
            << QStringList{"\u2764\uFE0F \U0001F620 \U0001F622 \U0001F600 \U0001F606 \U0001F642 \U0001F641 \U0001F609 "
                           "\U0001F61B \U0001F62E \U0001F615 \U0001F610 \U0001F618 a:) :)a \U0001F642."}
            << QStringList{};
        QTest::newRow("url colon slash untouched") << "https://e.fr :/" << QStringList{"https://e.fr", "\U0001F615"}
                                                   << QStringList{};

        // Fences
        QTest::newRow("md fence unwrapped") << "```md\n**gras**\n```" << QStringList{"<strong>gras</strong>"}
                                            << QStringList{"<pre"};
        QTest::newRow("markdown fence unwrapped") << "avant\n```markdown\n- a\n```" << QStringList{"<li", "avant"}
                                                  << QStringList{"<pre"};
        // A single space after the word is enough to keep the block as code: the fence line must
        // match exactly to be unwrapped.
        QTest::newRow("markdown with trailing space stays code")
            << "```markdown \n**gras**\n```" << QStringList{"<pre", "**gras**"} << QStringList{"<strong>"};
        QTest::newRow("other language stays code") << "```js\nlet a = 1;\n```" << QStringList{"<pre", "let a = 1;"}
                                                   << QStringList{};
        // The ```js line carries a word, so it does not close the md fence. After unwrapping it
        // opens a code block of its own, which is why b ends up in a <pre>.
        QTest::newRow("md fence ends only at a bare fence")
            << "```md\n**a**\n```js\nb\n```" << QStringList{"<strong>a</strong>", ">b</pre>"} << QStringList{};

        // Chips and links
        QTest::newRow("person chip, no action")
            << "Bonjour @[Ana Martin](0f-1a) !"
            << QStringList{"color:#4338ca;background-color:#eef2ff", "Ana Martin", "image://elventicon/user/"}
            << QStringList{"<a", "0f-1a"};
        QTest::newRow("document chip links to the file")
            << "+[Bail.pdf](d0c-2)" << QStringList{"<a href=\"/documents/files/d0c-2\"", "color:#047857", "Bail.pdf"}
            << QStringList{};
        // The forbidden fragment is a paragraph that ends right after the link opens, which would
        // put the label outside its own line.
        QTest::newRow("channel chip links to the channel")
            << "dans #[général](c4a) ok" << QStringList{"<a href=\"/channels/c4a\"", "color:#1d4ed8", "#&nbsp;général"}
            << QStringList{"<p style=\"margin-top:2px;margin-bottom:2px;\">dans <a href=\"/channels/c4a\"></p>"};
        QTest::newRow("chip stays inside its paragraph")
            << "a @[B](b1) c" << QStringList{"<p style=\"margin-top:2px;margin-bottom:2px;\">a <span"} << QStringList{};
        QTest::newRow("chip label escaped") << "@[<i>x</i>](a1)" << QStringList{"&lt;i&gt;x&lt;/i&gt;"} << QStringList{"<i>"};
        // A ] ends a label, so this is not a token at all. #eef2ff is the background of a person
        // chip, and its absence shows that none was drawn.
        QTest::newRow("label with ] stays as typed") << "@[a]b](12)" << QStringList{"@[a]b](12)"} << QStringList{"#eef2ff"};
        // Code wins over tokens: no chip is drawn, and no placeholder character (U+E000) may be
        // left where the token was.
        QTest::newRow("token in code shown as typed") << "`@[Ana](a1)`" << QStringList{"@[Ana](a1)"}
                                                      << QStringList{"#eef2ff", "\uE000"};
        // The input imitates a placeholder, a 0 between U+E000 and U+E001, while a real chip is
        // also in the text. U+FFFD in the result shows that the typed characters were replaced and
        // did not pull in the chip.
        QTest::newRow("placeholder characters in the input are inert")
            << QString("x ") + QChar(0xE000) + "0" + QChar(0xE001) + " @[A](a1)" << QStringList{"\uFFFD"} << QStringList{};
        QTest::newRow("autolink") << "va sur www.e.fr" << QStringList{"<a href=\"http://www.e.fr\""} << QStringList{};
        // The scheme of a link may be in any case, but in-app paths must match letter for letter.
        QTest::newRow("in-app paths are case-sensitive")
            << "[x](/CHANNELS/abc) <a href=\"/Documents/files/d1\">y</a>" << QStringList{"x", "y"} << QStringList{"href"};

        // Markdown shape
        QTest::newRow("single newline is a line break") << "a\nb" << QStringList{"a<br/>b"} << QStringList{};
        // Markdown lets an unindented line continue the item's paragraph, and the single newline
        // then becomes a line break inside the item.
        QTest::newRow("paragraph after a list joins the item")
            << "- a\nsuite" << QStringList{"<li style=\"margin-top:0px;margin-bottom:0px;\">a<br/>suite</li>"}
            << QStringList{};
        QTest::newRow("__ renders bold") << "__x__" << QStringList{"<strong>x</strong>"} << QStringList{"<u>"};
        // A * between two digits can both open and close emphasis, which _ cannot do inside a
        // word.
        QTest::newRow("three digits, middle italic") << "1*2*3" << QStringList{"1<em>2</em>3"} << QStringList{};
        QTest::newRow("strike, table, heading, quote, rule")
            << "~~s~~\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n## T\n\n> q\n\n---"
            << QStringList{"<s>s</s>", "<th>a</th>", "<td>2</td>", "<h2", "<blockquote", "<hr/>"} << QStringList{};
    }
    void render()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, has);
        QFETCH(QStringList, hasNot);
        const QString html = MessageRenderer::render(text);
        for (const QString &h : has)
            QVERIFY2(html.contains(h), qPrintable(QStringLiteral("missing %1 in %2").arg(h, html)));
        // Forbidden fragments are searched without regard to case, so "JaVaScRiPt" coming through
        // as typed would still fail. Expected fragments above must match exactly.
        for (const QString &h : hasNot)
            QVERIFY2(!html.contains(h, Qt::CaseInsensitive), qPrintable(QStringLiteral("unexpected %1 in %2").arg(h, html)));
    }

    // Raw HTML and tables that would cost seconds of layout are held to a
    // bounded shape: how many times a tag may appear in the result.
    void boundedStructure_data()
    {
        // The tag column is counted as a plain substring: "<table" also matches a tag with
        // attributes, "<td>" only a bare one, and "<t" covers table, tr and td at once.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("count");
        // Thirty tables, each in the cell of the one before, with x in the innermost.
        const QString nested = QStringLiteral("<table><tr><td>").repeated(30) + QStringLiteral("x");
        QTest::newRow("raw table inside a raw table dropped") << "<div>" + nested << "<table" << 1;
        QTest::newRow("its cells dropped with it") << "<div>" + nested << "<td>" << 1;
        QTest::newRow("raw table inside a Markdown cell dropped") << "| a |\n|---|\n| " + nested + " |" << "<table" << 1;
        QTest::newRow("cells outside a raw table dropped") << "<div><td>x</td><tr>y</tr></div>" << "<t" << 0;
        // The div takes one of the kMaxOpen places, so kMaxOpen - 1 remain for the quotes. The row
        // needs more openers than places: if kMaxOpen grew past 101, all 100 quotes would fit and
        // the count would no longer match.
        QTest::newRow("raw nesting capped") << "<div>" + QStringLiteral("<blockquote>").repeated(100) + "x"
                                            << "<blockquote>" << HtmlFilter::kMaxOpen - 1;
        QTest::newRow("closers of nothing open ignored")
            << "<div>x" + QStringLiteral("<b>").repeated(3000) + QStringLiteral("</i>").repeated(3000) << "<b>"
            << HtmlFilter::kMaxOpen - 1;
        // Each body line is a lone x, so the Markdown table rules fill in the other columns. A few
        // typed characters thus make a large table: table(300, 300) has over 90,000 cells from 300
        // short lines.
        const auto table = [](int columns, int rows) -> QString {
            return QStringLiteral("|") + QStringLiteral(" a |").repeated(columns) + "\n|"
                + QStringLiteral("---|").repeated(columns) + "\n" + QStringLiteral("x\n").repeated(rows);
        };
        // Two body rows and the header make 3 x 64 = 192 cells, far below the cell limit, so only
        // the column count decides here and in the next row.
        QTest::newRow("64 columns drawn as a table") << table(64, 2) << "<table" << 1;
        QTest::newRow("65 columns drawn as text") << table(65, 2) << "<table" << 0;
        // The header counts as a row: 40 x (49 + 1) = 2,000 cells is still a table, and 40 x (50 +
        // 1) = 2,040 in the next row is not.
        QTest::newRow("2 000 cells drawn as a table") << table(40, 49) << "<table" << 1;
        QTest::newRow("over 2 000 cells drawn as text") << table(40, 50) << "<table" << 0;
        // The 300 header cells are joined by 299 separators. The body rows add none, since their
        // missing cells were filled in and not typed.
        QTest::newRow("filled-in cells left out of the text") << table(300, 300) << " | " << 299;
    }
    void boundedStructure()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(int, count);
        const QString html = MessageRenderer::render(text);
        QVERIFY2(html.count(tag) == count, qPrintable(html.left(600)));
        QVERIFY(html.contains(u'x'));
        // Whatever was dropped, what was opened is closed.
        for (const char *name : {"div", "blockquote", "b", "table", "tr", "td", "p"}) {
            // The name is followed by > or a space so that b does not also count blockquote, nor p
            // count pre.
            const QString open = QStringLiteral("<%1>").arg(QLatin1String(name));
            const QString openWithStyle = QStringLiteral("<%1 ").arg(QLatin1String(name));
            QCOMPARE(html.count(open) + html.count(openWithStyle), html.count(QStringLiteral("</%1>").arg(QLatin1String(name))));
        }
    }

    // Texts whose formatting costs more than linear time are first shown in
    // their plain form with a link asking for the formatting.
    void plainFormPastLimits_data()
    {
        // Both builders start with bold in Markdown and bold in raw HTML, so the test can tell the
        // two forms apart. Ids are written in base 16, which makes every chip different: number 10
        // gets the id "aa".
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        const auto chips = [](qsizetype n) -> QString {
            QString text = QStringLiteral("**a** <b>b</b>\n");
            for (qsizetype i = 0; i < n; ++i)
                text += QStringLiteral("@[Ana](a%1) ").arg(i, 0, 16);
            return text;
        };
        // The head is 26 characters long and the x's fill the rest, so the text has exactly n
        // characters. It holds one chip, which leaves the length alone to decide the form.
        const auto sized = [](qsizetype n) -> QString {
            const QString head = QStringLiteral("**a** <b>b</b> @[Ana](a1)\n");
            return head + QString(n - head.size(), u'x');
        };
        QTest::newRow("chips at the limit") << chips(MessageRenderer::kMaxFormattedChips) << false;
        QTest::newRow("chips past the limit") << chips(MessageRenderer::kMaxFormattedChips + 1) << true;
        QTest::newRow("length at the limit") << sized(MessageRenderer::kMaxFormattedChars) << false;
        QTest::newRow("length past the limit") << sized(MessageRenderer::kMaxFormattedChars + 1) << true;
    }
    void plainFormPastLimits()
    {
        QFETCH(QString, text);
        QFETCH(bool, plain);
        // Starts without earlier results, so the last comparison below is against a result made in
        // this run.
        MessageRenderer::clearCache();
        const QString link = QStringLiteral("<a href=\"") + MessageRenderer::showFormattedLink() + u'"';
        const QString shown = MessageFormat().render(text);
        // The link and the formatting exclude each other: a text shows either the link or its
        // bold, on both sides of the limit.
        QCOMPARE(shown.contains(link), plain);
        QCOMPARE(shown.contains(QLatin1String("<strong>a</strong>")), !plain);
        if (plain) {
            // The plain form shows Markdown marks and HTML tags as typed, escaped, and a token as
            // its sign and label.
            QVERIFY(shown.contains(QLatin1String("**a** &lt;b&gt;b&lt;/b&gt;")));
            QVERIFY(shown.contains(QLatin1String("@Ana")));
            QVERIFY(!shown.contains(QLatin1String("<b>")));
        }
        // Asked for, the formatting comes whatever the size.
        const QString formatted = MessageFormat().render(text, false, true);
        QVERIFY(formatted.contains(QLatin1String("<strong>a</strong>")));
        QVERIFY(!formatted.contains(link));
        // Asking for the formatting must not change what the default call returns afterwards: the
        // two forms of one text may not stand in for each other in the cache.
        QCOMPARE(MessageFormat().render(text), shown);
    }

    // What Qt's rich text draws of it: strike-out, the quote's bar, the code
    // block's padding.
    void drawnByQt()
    {
        QTextDocument doc;
        doc.setHtml(MessageRenderer::render(QStringLiteral("a ~~barré~~\n\n> cité\n>> encore\n\n```\nlet x\n```")));
        // find() returns a cursor placed after the match, and charFormat() describes the character
        // before it, here the last letter of the struck word.
        QVERIFY(doc.find(QStringLiteral("barré")).charFormat().fontStrikeOut());
        // A quote is drawn as a table whose first cell is the coloured bar. If the text is not
        // found or is outside a table, currentTable() returns null, hence the check before it is
        // used.
        QTextTable *quote = doc.find(QStringLiteral("cité")).currentTable();
        QVERIFY(quote);
        QCOMPARE(quote->cellAt(0, 0).format().background().color(), QColor(QStringLiteral("#d1d5db")));
        QCOMPARE(doc.find(QStringLiteral("encore")).currentTable(), quote); // one bar for nested quotes
        QTextTable *code = doc.find(QStringLiteral("let x")).currentTable();
        QVERIFY(code);
        QVERIFY(code != quote);
        QCOMPARE(code->format().cellPadding(), 8.0);
        QCOMPARE(code->format().background().color(), QColor(QStringLiteral("#111827")));
    }

    void deletedMessage()
    {
        // The second argument marks the message as deleted. The fixed sentence then replaces
        // everything, including the chip.
        const QString html = MessageRenderer::render(QStringLiteral("**secret** @[A](a1)"), true);
        QVERIFY(html.contains(QStringLiteral("<i><span style=\"color:#9ca3af;\">Ce message a été supprimé.</span></i>")));
        QVERIFY(!html.contains(QStringLiteral("secret")));
    }

    // A screen reader hears the words a reader sees, never the marks.
    void spokenText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("marks") << "**CSV** et _tableur_ ~~ancien~~ `code`" << "CSV et tableur ancien code";
        // Spoken tokens lose their sign as well as their id: "Ana", where the plain form keeps
        // "@Ana".
        QTest::newRow("tokens as labels") << "@[Ana](a1) dans #[général](c2) voir +[Plan](d3)"
                                          << "Ana dans général voir Plan";
        // Bullets are dropped, but the numbers of an ordered list are kept as typed, so the list
        // in the next row still starts at 3.
        QTest::newRow("bullets") << "Liste :\n- premier point\n- second **point**"
                                 << "Liste :\npremier point\nsecond point";
        QTest::newRow("numbers kept") << "3. trois\n4. quatre" << "3. trois\n4. quatre";
        QTest::newRow("heading and quote") << "# Titre\n> cité\n\nfin" << "Titre\ncité\nfin";
        QTest::newRow("link text, no image") << "[le site](https://e.fr) ![logo](https://e.fr/l.png)" << "le site";
        QTest::newRow("code block as typed") << "```js\nlet a = 1;\n```" << "let a = 1;";
        // Cells are separated by commas and rows by newlines, and the dashes under the header are
        // not spoken.
        QTest::newRow("table cells") << "| a | b |\n|---|---|\n| 1 | 2 |" << "a, b\n1, 2";
        // The script goes with its content, and the spaces on both sides of it stay, hence two
        // before "fin".
        QTest::newRow("raw html text only") << "<b>gras</b> <script>alert(1)</script> fin" << "gras  fin";
        QTest::newRow("emoticon as drawn") << "merci :)" << QStringLiteral("merci 🙂");
    }
    void spokenText()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        QCOMPARE(MessageFormat().spokenForm(text), spoken);
    }

    void spokenDeletedAndPlainForm()
    {
        QCOMPARE(MessageFormat().spokenForm(QStringLiteral("[deleted]"), true), QStringLiteral("Ce message a été supprimé."));
        // A message drawn in its plain form reads as drawn: its beginning.
        const QString head = QStringLiteral("**a** @[Ana](a1) ");
        // The filler alone reaches the length limit, so with the head in front the message is past
        // it and takes its plain form.
        const QString big = head + QString(MessageRenderer::kMaxFormattedChars, u'x');
        // The cut is counted in characters of the source, before the token is shortened. The head
        // takes 17 of the kShownChars, leaving kShownChars - 17 x's; since the token's 10
        // characters become the 4 of "@Ana", the spoken text is 6 shorter than the cut.
        QCOMPARE(MessageRenderer::spokenText(big), QStringLiteral("**a** @Ana ") + QString(MessageRenderer::kShownChars - head.size(), u'x'));
    }

    // A long message draws a bounded beginning whatever its size and shape,
    // cut where no character or token is split, then "Afficher plus", which
    // shows a bounded step more; its formatting, asked for, is bounded too.
    void longMessageShowsItsBeginning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formatted");
        // 4,194,304 characters: each text below is built to about this size or more.
        const qsizetype size = 4 * 1024 * 1024;
        const QString unbroken = QStringLiteral("https://e.fr/") + QString(size, u'a');
        QString words = QStringLiteral("mot ").repeated(size / 4);
        // Cuts land inside the pairs and the tokens: no white space near them.
        const QString emoji = QStringLiteral("x") + kEmoji.repeated(size / 2);
        const QString token = QStringLiteral("@[Ana Martin](a1)");
        // The first token begins 5 characters before kShownChars, so a cut exactly there would
        // fall after "@[Ana". The z's then put distance between one token and the next.
        const QString tokens = QString(QString(MessageRenderer::kShownChars - 5, u'y') + token + QString(9000, u'z')).repeated(520);
        // Two marks per letter, the same number that kLongestRun allows beyond the run length,
        // because a break has to wait until the last letter's marks have passed.
        const QString marks = QStringLiteral("e\u0301\u0301").repeated(size / 3);
        for (const bool formatted : {false, true}) {
            const char *form = formatted ? "formatted" : "plain";
            QTest::addRow("4 MiB unbroken, %s", form) << unbroken << formatted;
            QTest::addRow("4 MiB of words, %s", form) << words << formatted;
            QTest::addRow("4 MiB of emoji, %s", form) << emoji << formatted;
            QTest::addRow("tokens across the cuts, %s", form) << tokens << formatted;
            QTest::addRow("combining marks, %s", form) << marks << formatted;
        }
    }
    void longMessageShowsItsBeginning()
    {
        QFETCH(QString, text);
        QFETCH(bool, formatted);
        const QString more = QStringLiteral("<a href=\"") + MessageRenderer::showMoreLink() + u'"';
        const qsizetype slack = 200; // the links line, the soft breaks, the chips' spaces
        qsizetype previous = 0;
        // Three steps: 0 asks for the default beginning of kShownChars characters, then
        // nextShown() gives each larger amount from the one before.
        for (int shown = 0, step = 0; step < 3; shown = MessageFormat().nextShown(shown), ++step) {
            const QString html = MessageFormat().render(text, false, formatted, shown);
            QVERIFY(html.contains(more));
            const QString plain = drawn(html);
            const qsizetype limit = shown > 0 ? shown : MessageRenderer::kShownChars;
            // Drawn text may be longer than the source shown by one soft break per kSoftBreakRun
            // characters, plus the slack.
            QVERIFY2(plain.size() <= limit + limit / MessageRenderer::kSoftBreakRun + slack, qPrintable(QString::number(plain.size())));
            // Each step must add more than half of kShownChars, so backing up to keep a token or
            // character whole may not eat up the step. With previous at 0, the first beginning is
            // held to the same minimum.
            QVERIFY2(plain.size() > previous + MessageRenderer::kShownChars / 2, qPrintable(QString::number(plain.size())));
            previous = plain.size();
            QVERIFY(plain.contains(QStringLiteral("Afficher plus")));
            // The offer of formatting belongs to the plain form only; the link for more text is in
            // both.
            QCOMPARE(plain.contains(QStringLiteral("Afficher la mise en forme")), !formatted);
            QCOMPARE(brokenCharacter(plain), -1);
            QVERIFY2(longestRun(plain) <= kLongestRun, qPrintable(QString::number(longestRun(plain))));
            QVERIFY(!plain.contains(QStringLiteral("@[")));
            // A label cut after "Ana" would count on the left but not on the right. In rows
            // without tokens both counts are 0.
            QCOMPARE(plain.count(QStringLiteral("Ana")), plain.count(QStringLiteral("Ana Martin")));
            // What a screen reader hears is the beginning drawn, no more.
            QVERIFY(MessageFormat().spokenForm(text, false, shown).size() <= limit);
        }
        // Shown whole at last: no more link.
        QVERIFY(!MessageFormat().render(text, false, formatted, int(text.size())).contains(more));
    }

    // Every shown run without a break opportunity gets one every
    // kSoftBreakRun characters, in the drawn text only: links keep their
    // address, code keeps its characters, no character is split.
    void unbrokenRunsGetSoftBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // a fragment the HTML must hold as given
        const QString url = QStringLiteral("https://e.fr/") + QString(20000, u'a');
        // The address must stay in href in one piece, all 20,000 a's of it, while the same address
        // drawn as the link's text gets its breaks.
        QTest::newRow("address") << url << QStringLiteral("href=\"") + url + u'"';
        QTest::newRow("inline code") << QStringLiteral("`") + QString(5000, u'c') + u'`' << QString();
        // Drawn, this is one run of 9,000 letters crossing 3,000 bold spans, so the count towards
        // the next break must go on across tags and not restart at each.
        QTest::newRow("across marks") << QStringLiteral("a**b**c").repeated(3000) << QString();
        QTest::newRow("emoji") << kEmoji.repeated(3000) << QString();
        QTest::newRow("combining marks") << QStringLiteral("e\u0301").repeated(3000) << QString();
        QTest::newRow("plain form") << QString(MessageRenderer::kMaxFormattedChars + 1, u'p') << QString();
        // The expected fragment goes over a repeat of the words, and an added break mark anywhere
        // in it would make the search fail.
        QTest::newRow("short words untouched") << QStringLiteral("des mots courts ").repeated(100) << QStringLiteral("des mots courts des");
    }
    void unbrokenRunsGetSoftBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        const QString html = MessageFormat().render(text);
        const QString plain = drawn(html);
        QVERIFY2(longestRun(plain) <= kLongestRun, qPrintable(QString::number(longestRun(plain))));
        QCOMPARE(brokenCharacter(plain), -1);
        if (!kept.isEmpty())
            QVERIFY(html.contains(kept));
    }

    // A copy holds the text as written: without the drawing's break marks
    // and icons, and the whole message when its whole row is selected.
    void copyGetsTheText()
    {
        const QString big = QStringLiteral("@[Ana](a1) ") + QString(4 * 1024 * 1024, u'u');
        // Only the bounded beginning, as a selection in the view would give it. The copy must
        // still hold all 4 MiB.
        const QString shownPart = drawn(MessageFormat().render(big));
        // The last argument says the whole row was selected, which makes the message the source of
        // the copy and not the selected text.
        MessageFormat().copy(big, shownPart, true);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("@Ana ") + QString(4 * 1024 * 1024, u'u'));

        // A selection as Qt hands it over: U+200B is a soft break, U+FFFC stands for an inline
        // image and U+2029 separates paragraphs. The first two are dropped, the separator becomes
        // a newline and each no-break space a plain one, which leaves two spaces before "Ana".
        const QString selected = QStringLiteral("ab\u200Bcd\u00A0\uFFFC\u00A0Ana\u2029fin");
        QCOMPARE(MessageRenderer::copiedText(big, selected, false), QStringLiteral("abcd  Ana\nfin"));
        QCOMPARE(MessageRenderer::copiedText(QStringLiteral("court"), QStringLiteral("co\u200Burt"), true), QStringLiteral("court"));
    }

    // Cuts of plain forms and previews keep characters and tokens whole.
    void boundedCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("cut");
        QTest::newRow("short text kept") << QStringLiteral("abc") << 80 << QStringLiteral("abc");
        // The ellipsis counts towards n: 79 letters and the ellipsis make 80.
        QTest::newRow("plain cut") << QString(100, u'a') << 80 << QString(79, u'a') + QChar(0x2026);
        // The emoji fills positions 78 and 79, so keeping 79 characters would take half of it. The
        // cut moves back to 78 and the result is one shorter than n.
        QTest::newRow("pair kept whole") << QString(78, u'a') + kEmoji + QString(10, u'b') << 80
                                         << QString(78, u'a') + QChar(0x2026);
        QTest::newRow("mark kept with its letter") << QString(78, u'a') + QStringLiteral("e\u0301") + QString(10, u'b') << 80
                                                   << QString(78, u'a') + QChar(0x2026);
        // The token fills positions 70 to 79, so a cut at 79 would lose only its closing
        // parenthesis. It is left out entirely, and the result has 71 characters.
        QTest::newRow("token kept whole") << QString(70, u'a') + QStringLiteral("@[Ana](a1)") + QString(10, u'b') << 80
                                          << QString(70, u'a') + QChar(0x2026);
    }
    void boundedCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, cut);
        QCOMPARE(PlainTextForms::bounded(text, n), cut);
    }

    void cacheGivesTheSameResult()
    {
        // With the cache empty, the first call has to render and the second can be answered from
        // the cache; both must equal a direct render.
        MessageRenderer::clearCache();
        const QString text = QStringLiteral("**a** #[b](c1)");
        const QString first = MessageRenderer::renderCached(text);
        QCOMPARE(first, MessageRenderer::render(text));
        QCOMPARE(MessageRenderer::renderCached(text), first);
        // The text is already cached in its normal form at this point, and the deleted flag must
        // win over that entry.
        QCOMPARE(MessageRenderer::renderCached(text, true), MessageRenderer::deletedHtml());
        QCOMPARE(MessageFormat().render(text), first);
    }

    // Scrolling a long channel end to end asks for every message once: the
    // caches keep the recent ones, not all of them.
    void cacheStaysBoundedOverALongChannel()
    {
        MessageRenderer::clearCache();
        // The number appears twice in the text and arg() replaces both, so all 10,000 messages
        // differ. Their sources alone come to about 1.19 million characters, more than the
        // 1,048,576 allowed below, so keeping everything would fail.
        for (int i = 0; i < 10000; ++i) {
            const QString text = QStringLiteral("Bonjour @[Léa](0a1b-2c3d), la version %1 est prête : **merci** de relire "
                                                "https://docs.example.org/cr/%1 avant midi.").arg(i);
            MessageRenderer::renderCached(text);
            MessageRenderer::spokenCached(text);
        }
        QVERIFY2(MessageRenderer::cachedCharacters() <= 1024 * 1024,
                 qPrintable(QString::number(MessageRenderer::cachedCharacters())));
        // Leaves nothing of these messages behind for the tests that follow.
        MessageRenderer::clearCache();
    }

    void linkKinds_data()
    {
        QTest::addColumn<QString>("link");
        // The kinds are stored as int, a type the test table handles without registering the enum.
        QTest::addColumn<int>("kind");
        QTest::newRow("channel") << "/channels/ab-12" << int(MessageFormat::ChannelLink);
        QTest::newRow("document") << "/documents/files/d1" << int(MessageFormat::DocumentLink);
        QTest::newRow("https") << "https://e.fr" << int(MessageFormat::ExternalLink);
        QTest::newRow("scheme in capitals") << "HTTPS://E.FR/a" << int(MessageFormat::ExternalLink);
        QTest::newRow("mailto") << "mailto:a@b.fr" << int(MessageFormat::ExternalLink);
        QTest::newRow("tel") << "tel:+33102030405" << int(MessageFormat::ExternalLink);
        QTest::newRow("script") << "javascript:x()" << int(MessageFormat::NoLink);
        QTest::newRow("file") << "file:///etc/passwd" << int(MessageFormat::NoLink);
        QTest::newRow("other path") << "/settings" << int(MessageFormat::NoLink);
        // Unlike the scheme in capitals above, a path in capitals is refused.
        QTest::newRow("channel path in capitals") << "/CHANNELS/abc" << int(MessageFormat::NoLink);
        QTest::newRow("document path in mixed case") << "/Documents/files/d1" << int(MessageFormat::NoLink);
        // A prefix needs an id after it to be a link.
        QTest::newRow("prefix alone") << "/channels/" << int(MessageFormat::NoLink);
        QTest::newRow("climbing out of the prefix") << "/documents/files/../../admin" << int(MessageFormat::NoLink);
        QTest::newRow("no scheme") << "e.fr/page" << int(MessageFormat::NoLink);
        // It starts with a slash but names a host, so it must not be taken for an in-app path.
        QTest::newRow("scheme-relative") << "//e.fr/page" << int(MessageFormat::NoLink);
        QTest::newRow("http without host") << "https:e.fr" << int(MessageFormat::NoLink);
        // The escape stops at the n because n is not a hexadecimal digit. A letter from a to f
        // there would become part of the character's code.
        QTest::newRow("control inside a path") << "/chan\x01nels/abc" << int(MessageFormat::NoLink);
        QTest::newRow("tab inside a scheme") << "java\tscript:x()" << int(MessageFormat::NoLink);
        QTest::newRow("tab inside https") << "ht\ttps://e.fr" << int(MessageFormat::NoLink);
    }
    // The kind decides where a link goes; the renderer draws a link exactly
    // when it has one.
    void linkKinds()
    {
        QFETCH(QString, link);
        QFETCH(int, kind);
        QCOMPARE(int(MessageFormat::linkKind(link)), kind);
        // linkKind() and isAllowedLink() have to agree for every row: a link drawn without a kind
        // would lead nowhere, and a kind without a drawn link could not be clicked.
        QCOMPARE(HtmlFilter::isAllowedLink(link), kind != MessageFormat::NoLink);
        // The link goes into the attribute unescaped, so a row containing a double quote would end
        // it early and test something else.
        const QString html = MessageRenderer::render(QStringLiteral("<a href=\"%1\">x</a>").arg(link));
        QCOMPARE(html.contains(QLatin1String("href=")), kind != MessageFormat::NoLink);
        // The id stops at the query. A path that is not a channel link gives an empty id, as the
        // next line checks.
        QCOMPARE(MessageFormat::channelIdOf("/channels/ab-12?x=1"), QStringLiteral("ab-12"));
        QCOMPARE(MessageFormat::channelIdOf("/CHANNELS/ab-12"), QString());
    }
};

// Creates the GUI application that the clipboard and the text documents need; a variant without
// one would not do for these tests.
QTEST_MAIN(TestMessageRender)
#include "tst_messagerender.moc"
