// One reading of HTML for pasted and received HTML: the same input leaves
// the same text whichever way it came in, for the elements the two readers
// used to treat differently, and character references read as a browser
// reads them.
#include "HtmlFilter.h"
#include "HtmlTokens.h"
#include "PasteCleaner.h"

#include <QTest>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text a received message's raw HTML leaves once filtered.
QString received(const QString &html)
{
    HtmlFilter filter;
    QString out;
    filter.feed(html, out, [](QStringView piece, QString &to) { to += HtmlFilter::escape(piece); });
    filter.closeAll(out);
    return out; // no element of these cases is kept
}

QString pasted(const QString &html)
{
    QTextDocument document;
    PasteCleaner::importHtml(html, &document);
    return document.toPlainText();
}

} // namespace

class TestHtmlTokens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameTextBothWays_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Media and image maps go with their fallback text; <embed> is an
        // element without content: the text after it stays.
        QTest::newRow("video") << u"a<video src=x>repli</video>b"_s << u"ab"_s;
        QTest::newRow("audio") << u"a<audio><source src=x>repli</audio>b"_s << u"ab"_s;
        QTest::newRow("canvas") << u"a<canvas>repli</canvas>b"_s << u"ab"_s;
        QTest::newRow("map") << u"a<map name=m><area href=x>zone</map>b"_s << u"ab"_s;
        QTest::newRow("embed") << u"a<embed src=x>b"_s << u"ab"_s;
        QTest::newRow("script") << u"a<script>x()</script>b"_s << u"ab"_s;
        QTest::newRow("comment and declaration") << u"a<!-- c --><!x>b"_s << u"ab"_s;
        QTest::newRow("unterminated tag") << u"a<b title='x"_s << u"a"_s;
    }
    void sameTextBothWays()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(received(html), text);
        QCOMPARE(pasted(html), text);
    }

    void characterReferences_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("named") << u"&lt;&amp;&gt;&quot;&apos;"_s << u"<&>\"'"_s;
        QTest::newRow("url named") << u"javascript&colon;x&Tab;&NewLine;"_s << u"javascript:x\t\n"_s;
        QTest::newRow("leading zeros") << u"&#0000000106;&#x000006A;"_s << u"jj"_s;
        QTest::newRow("no semicolon") << u"&#106avascript"_s << u"javascript"_s;
        QTest::newRow("unknown name stays") << u"&nothing;"_s << u"&nothing;"_s;
        QTest::newRow("no character stays") << u"&#0;&#xD800;&#x110000;"_s << u"&#0;&#xD800;&#x110000;"_s;
    }
    void characterReferences()
    {
        QFETCH(QString, raw);
        QFETCH(QString, decoded);
        QCOMPARE(HtmlTokens::decodeEntities(raw), decoded);
    }

    // A link's scheme is judged after the references are read.
    void hiddenSchemeIsRefused()
    {
        HtmlFilter filter;
        QString out;
        filter.feed(u"<a href=\"&#0000106;avascript:alert(1)\">x</a>"_s, out, [](QStringView p, QString &to) { to += p; });
        filter.closeAll(out);
        QVERIFY2(!out.contains(u"href"_s), qPrintable(out));
    }
};

QTEST_MAIN(TestHtmlTokens)
#include "tst_htmltokens.moc"
