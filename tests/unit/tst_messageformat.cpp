/*
 * Tests the path of a message between its marked-up text and a QTextDocument, in both directions,
 * and the plain text forms made from it. Some tests build a document by hand with cursors and
 * formats and compare what MessageWriter::write gives; others parse text and look at the blocks or
 * spans, and the round trips join the two. Mentions are single object characters whose id and
 * label sit in the character format, so the writer has to rebuild their tokens from properties.
 * The table-driven tests double as a list of the syntax rules, including input that must stay
 * plain text.
 */
#include "text/MessageDocument.h"
#include "text/MessageParser.h"
#include "text/MessageWriter.h"
#include "text/PlainTextForms.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QtTest>

using namespace MessageDocument;
using Span = MessageParser::Span;

namespace {

// "kind:text" per span, e.g. "plain:a|bold:b|@:Support=ab12".
QString describe(const QList<Span> &spans)
{
    // Indexed by the numeric value of the span's kind, so the order has to follow that enum. The
    // link and mention entries are not read, because the branches above handle those kinds, but
    // they keep "bold+italic" at its index.
    static const char *names[] = {"plain", "bold", "italic", "strike", "code", "underline", "link", "mention", "bold+italic"};
    QStringList parts;
    for (const Span &s : spans) {
        if (s.kind == Span::Mention)
            parts << s.prefix + QStringLiteral(":") + s.text + QStringLiteral("=") + s.target;
        else if (s.kind == Span::Link)
            parts << QStringLiteral("link:") + s.text + QStringLiteral("=") + s.target;
        else
            parts << QLatin1String(names[s.kind]) + QStringLiteral(":") + s.text;
    }
    return parts.join(QLatin1Char('|'));
}

QString writeParsed(const QString &text)
{
    QTextDocument doc;
    MessageParser::parse(text, &doc);
    return MessageWriter::write(doc);
}

} // namespace

class TestMessageFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mentionInsideSentence()
    {
        QTextDocument doc;
        // Only the hand-built document is set up here. The second one gets no such call, so the
        // handler found on it at the end must come from parse().
        install(&doc);
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("Merci "));
        // The last argument leaves no trace in the written token, which holds only prefix, label
        // and id.
        insertMention(c, MentionKind::Actor, QStringLiteral("0a1b-2c"), QStringLiteral("Support"), QStringLiteral("agent"));
        // The format is given explicitly, so the text does not depend on the one left at the
        // cursor after the chip.
        c.insertText(QStringLiteral(" !"), QTextCharFormat());
        const QString text = MessageWriter::write(doc);
        QCOMPARE(text, QStringLiteral("Merci @[Support](0a1b-2c) !"));

        QTextDocument back;
        MessageParser::parse(text, &back);
        QCOMPARE(back.blockCount(), 1);
        const QTextBlock block = back.firstBlock();
        // "Merci " fills positions 0 to 5, so the chip is the character at position 6.
        QCOMPARE(block.text(), QStringLiteral("Merci ") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral(" !"));
        QTextCursor at(&back);
        at.setPosition(7); // format of the character before position 7: the chip
        QVERIFY(isMention(at.charFormat()));
        QCOMPARE(at.charFormat().stringProperty(MentionIdProperty), QStringLiteral("0a1b-2c"));
        QCOMPARE(at.charFormat().stringProperty(MentionLabelProperty), QStringLiteral("Support"));
        QCOMPARE(MessageWriter::write(back), text);
        // The chips are drawn by our handler once something lays the text out.
        QVERIFY(back.documentLayout()->handlerForObject(MentionObjectType));
        // Asking for the size forces a layout, which runs the chip's handler.
        QVERIFY(back.size().width() > 0);
    }

    void chipsOfEveryKind()
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        insertMention(c, MentionKind::Document, "d0c", "Bail.pdf");
        insertMention(c, MentionKind::Channel, "c4a", "général");
        // A slash command chip is in the document but writes nothing: four chips go in and three
        // tokens come out.
        insertMention(c, MentionKind::SlashCommand, "", "resume");
        insertMention(c, MentionKind::Channel, "c4a", "général");
        QCOMPARE(MessageWriter::write(doc), QStringLiteral("+[Bail.pdf](d0c)#[général](c4a)#[général](c4a)"));
        // A chip is one character: Backspace after it removes the whole mention.
        QTextCursor back(&doc);
        back.movePosition(QTextCursor::End);
        back.deletePreviousChar();
        QCOMPARE(MessageWriter::write(doc), QStringLiteral("+[Bail.pdf](d0c)#[général](c4a)"));
    }

    void writerMarksAndBlocks()
    {
        QTextDocument doc;
        QTextCursor c(&doc);
        // Nesting in the output is fixed: bold goes inside the link label, and strike goes outside
        // the code marks.
        c.insertText("both", markFormat(Bold | Italic));
        c.insertText(" ", QTextCharFormat());
        c.insertText("x", markFormat(Underline));
        c.insertText(" ", QTextCharFormat());
        c.insertText("site", markFormat(Link | Bold, "https://e.fr"));
        c.insertText(" ", QTextCharFormat());
        c.insertText("k", markFormat(Code | Strike));
        // A line separator stays within one block but is written as a newline, just as a block
        // boundary is.
        c.insertText(QString(" a") + QChar(QChar::LineSeparator) + "b", QTextCharFormat());

        QTextBlockFormat quote;
        quote.setProperty(QTextFormat::BlockQuoteLevel, 1);
        c.insertBlock(quote, QTextCharFormat());
        // Both lines belong to one quote block, and the writer repeats "> " before each.
        c.insertText(QString("q1") + QChar(QChar::LineSeparator) + "q2");
        // A fresh block format is passed so the quote level is not carried into the next block.
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextListFormat numbered;
        numbered.setStyle(QTextListFormat::ListDecimal);
        QTextList *list = c.createList(numbered);
        c.insertText("un");
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // The new block was inserted with a default format and is outside the list. Adding it to
        // the same list makes it item 2; a second list would start again at 1.
        list->add(c.block());
        c.insertText("deux");
        QTextBlockFormat code;
        // The property only marks the block as code here: it holds one backtick, yet the written
        // fence has three.
        code.setProperty(QTextFormat::BlockCodeFence, QStringLiteral("`"));
        code.setProperty(QTextFormat::BlockCodeLanguage, QStringLiteral("js"));
        c.insertBlock(code, QTextCharFormat());
        // Code is written as it stands, so the asterisks in "**=" are not treated as marks.
        c.insertText(QString("let a;") + QChar(QChar::LineSeparator) + "  a **= 2;");
        QTextBlockFormat heading;
        heading.setHeadingLevel(3);
        c.insertBlock(heading, QTextCharFormat());
        c.insertText("Titre");
        QTextBlockFormat rule;
        // The ruler width property on an otherwise empty block is what the writer turns into
        // "---".
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        c.insertBlock(rule, QTextCharFormat());
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // A link with an empty target is written as bare text.
        c.insertText("no target", markFormat(Link, ""));
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        // The blanks in this last block are trimmed away, so the expected text ends at "no target"
        // without a newline.
        c.insertText("   ");

        QCOMPARE(MessageWriter::write(doc), QStringLiteral("***both*** __x__ [**site**](https://e.fr) ~~`k`~~ a\nb\n"
                                                           "> q1\n> q2\n"
                                                           "1. un\n2. deux\n"
                                                           "```js\nlet a;\n  a **= 2;\n```\n"
                                                           "### Titre\n---\nno target"));
    }

    void roundTrip_data()
    {
        // "text" is what gets parsed and "written" is what must come back; where they differ, the
        // row shows how the writer normalises its output.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("two paragraphs, no blank line") << "Bonjour\nà tous" << "Bonjour\nà tous";
        QTest::newRow("paragraph right after a list") << "- a\n- b\nsuite" << "- a\n- b\nsuite";
        QTest::newRow("underline") << "un __mot__ souligné" << "un __mot__ souligné";
        QTest::newRow("three digits, single asterisks") << "1*2*3" << "1*2*3";
        QTest::newRow("label with ]") << "@[a]b](12ab)" << "@[a]b](12ab)";
        // The source numbers are not kept: 3 and 9 become 1 and 2, by position in the list.
        QTest::newRow("numbers renumbered") << "3. a\n9. b" << "1. a\n2. b";
        QTest::newRow("quote") << "> a\n> **b**" << "> a\n> **b**";
        QTest::newRow("headings") << "# un\n###### six\n####### sept" << "# un\n###### six\n####### sept";
        QTest::newRow("code block with language") << "```py\nx = 1\n\n```\napres" << "```py\nx = 1\n\n```\napres";
        // A block left open runs to the end of the text, and the writer adds the closing fence.
        QTest::newRow("code block left open") << "```\nfin" << "```\nfin\n```";
        // "```inner" has text after the backticks, so it cannot close the block and counts as
        // code. The writer then uses four backticks outside, otherwise the fence could be confused
        // with that line.
        QTest::newRow("fence with a language inside code is code")
            << "```\na\n```inner\nb\n```\nfin" << "````\na\n```inner\nb\n````\nfin";
        QTest::newRow("closing fence with trailing blanks") << "```\na\n```  \nfin" << "```\na\n```\nfin";
        QTest::newRow("rule") << "a\n---\nb" << "a\n---\nb";
        QTest::newRow("empty lines kept inside") << "a\n\nb" << "a\n\nb";
        QTest::newRow("trimmed") << "\n\n  a  \n\n" << "a";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("links and tokens") << "voir [doc](https://x.fr/a_b) et +[Plan](ab-12)"
                                          << "voir [doc](https://x.fr/a_b) et +[Plan](ab-12)";
        QTest::newRow("windows line ends") << "a\r\nb" << "a\nb";
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(writeParsed(text), written);
    }

    void parsedStructure()
    {
        QTextDocument doc;
        // Nine source lines give eight blocks, because the opening fence only adds its language to
        // the code block.
        MessageParser::parse(QStringLiteral("- a\n- b\nc\n1. x\n## T\n> q\n---\n```md\ncode"), &doc);
        QStringList kinds;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            // List membership is asked of the block itself and the other kinds are read from
            // properties of its format; a block with none of them counts as a paragraph.
            if (b.textList())
                kinds << (b.textList()->format().style() == QTextListFormat::ListDisc ? "bullet" : "numbered");
            else if (f.headingLevel())
                kinds << QStringLiteral("h%1").arg(f.headingLevel());
            else if (f.intProperty(QTextFormat::BlockQuoteLevel))
                kinds << "quote";
            else if (f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
                kinds << "rule";
            else if (f.hasProperty(QTextFormat::BlockCodeFence))
                kinds << "code:" + f.stringProperty(QTextFormat::BlockCodeLanguage);
            else
                kinds << "p";
        }
        QCOMPARE(kinds.join(' '), QStringLiteral("bullet bullet p numbered h2 quote rule code:md"));
        // No text gives one empty paragraph.
        MessageParser::parse(QString(), &doc);
        // The same document is used again, so a count of 1 also shows that parse() replaces the
        // earlier content.
        QCOMPARE(doc.blockCount(), 1);
        QVERIFY(doc.firstBlock().text().isEmpty());
    }

    void inlinePatterns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("spans");
        QTest::newRow("bold+italic is one span") << "***x***" << "bold+italic:x";
        // Three closing stars are missing, so bold opens with the first two and its shortest inner
        // text is "*x".
        QTest::newRow("three stars then bold") << "***x** y" << "bold:*x|plain: y";
        QTest::newRow("three digits") << "1*2*3" << "plain:1|italic:2|plain:3";
        QTest::newRow("shortest inner text") << "**a** b **c**" << "bold:a|plain: b |bold:c";
        // The text inside a matched pair is not parsed again, so the inner stars stay as
        // characters.
        QTest::newRow("one mark only, no nesting") << "**a *b* c**" << "bold:a *b* c";
        QTest::newRow("order: code before underline") << "`__x__`" << "code:__x__";
        QTest::newRow("strike and underline") << "~~s~~ __u__" << "strike:s|plain: |underline:u";
        QTest::newRow("link") << "[a [b](https://c.d) e" << "link:a [b=https://c.d|plain: e";
        QTest::newRow("link without target stays text") << "[a]()" << "plain:[a]()";
        QTest::newRow("empty code stays text") << "`` x" << "plain:`` x";
        // The first star pairs with the one after the blank, which gives an italic span of a star
        // and a space. The marks that follow have no partner and stay text.
        QTest::newRow("unbalanced marks") << "** * ~~ ` __ [" << "italic:* |plain: ~~ ` __ [";
        // Mention tokens are cut out before marks are matched. The two "**" then lie in separate
        // pieces and cannot pair up.
        QTest::newRow("tokens first") << "**a @[Bo](b0) c**"
                                      << "plain:**a |@:Bo=b0|plain: c**";
        QTest::newRow("token kinds") << "x+[D](d1)#[C](c-2)@[P](a)"
                                     << "plain:x|+:D=d1|#:C=c-2|@:P=a";
        // "XYZ" is not lower-case hex, so the mention fails and the rest reads as a link with "@"
        // left in front. The empty target of B allows neither.
        QTest::newRow("id must be lower hex, then it is a link") << "@[A](XYZ) @[B]()"
                                                             << "plain:@|link:A=XYZ|plain: @[B]()";
        QTest::newRow("label with [") << "@[a[b](12)" << "@:a[b=12";
    }
    void inlinePatterns()
    {
        QFETCH(QString, line);
        QFETCH(QString, spans);
        QCOMPARE(describe(MessageParser::parseInline(line)), spans);
    }

    void plainForms()
    {
        const QString text = QStringLiteral("**Salut** @[Ana](a1) dans #[général](c2)\n> voir +[Plan](d3) `code` ~~x~~");
        // Marks, the quote sign and mention prefixes are dropped, and the newline becomes a space.
        QCOMPARE(PlainTextForms::channelPreview(text), QStringLiteral("Salut Ana dans général voir Plan code x"));
        // Here each mention gets "@" before its label, whatever its own prefix was.
        QCOMPARE(PlainTextForms::notificationBody(text), QStringLiteral("Salut @Ana dans @général voir @Plan code x"));
        // Only the mentions change, to prefix and label; marks, quote sign and newline stay.
        QCOMPARE(PlainTextForms::narrativeForm(text),
                 QStringLiteral("**Salut** @Ana dans #général\n> voir +Plan `code` ~~x~~"));
        QVERIFY(PlainTextForms::mentionsUser(text, QStringLiteral("a1")));
        // Ids are compared whole: "a" is a prefix of "a1" but does not match, and a null id
        // matches nothing.
        QVERIFY(!PlainTextForms::mentionsUser(text, QStringLiteral("a")));
        QVERIFY(!PlainTextForms::mentionsUser(text, QString()));

        const QString hundred(100, u'a');
        // The preview holds at most 80 characters, ellipsis included: 100 are cut to 79 plus the
        // ellipsis, while exactly 80 pass unchanged.
        QCOMPARE(PlainTextForms::channelPreview(hundred), QString(79, u'a') + QChar(0x2026));
        QCOMPARE(PlainTextForms::channelPreview(QString(80, u'a')), QString(80, u'a'));
        // The notification limit is 120 characters, and the cut adds no ellipsis.
        QCOMPARE(PlainTextForms::notificationBody(QString(200, u'b')), QString(120, u'b'));
        // Square brackets and parentheses are removed, even those outside a link, so label and
        // address run together. The two blanks become one.
        QCOMPARE(PlainTextForms::notificationBody("[lien](https://x.fr)  (ok)"), QStringLiteral("lienhttps://x.fr ok"));
    }
};

QTEST_MAIN(TestMessageFormat)
#include "tst_messageformat.moc"
