// Random and adversarial message texts through the parser, the writer, the
// renderer and the plain-text forms: nothing may crash (the dev build runs
// under AddressSanitizer and UBSan), and time should grow about linearly
// with the length. Times are printed, not asserted: the machine is shared.
#include "text/MessageParser.h"
#include "text/MessageRenderer.h"
#include "text/MessageWriter.h"
#include "text/PlainTextForms.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <functional>

namespace {

// Half-open constructs, raw tags and odd characters, so random joins give unbalanced markup. The
// lone surrogates 0xD800 and 0xDC00 form a valid pair when they happen to land side by side in
// that order. NUL is built from a QChar, since a plain literal would end at it.
const QStringList kPieces{
    "**", "*", "_", "__", "~~", "~", "`", "```", "```md\n", "```markdown\n", "[", "]", "(", ")", "](", "@[", "#[",
    "+[", "ab-12", "<", ">", "<script>", "</script>", "<div>", "</div>", "<a href=\"javascript:x\">", "<!--",
    "\n", "\n\n", " ", "  ", "\t", "a", "mot", "é", "\U0001F600", ":)", "<3", ";-)", "xD", "- ", "> ", "1. ",
    "# ", "|", "---", "![", "http://e.fr", "www.e.fr", "&amp;", "&#0;", "\\", "\r", QString(QChar(0)),
    QString(QChar(0x7)), QString(QChar(0xD800)), QString(QChar(0xDC00)), QString(QChar(0xE000)),
    QString(QChar(0xFFFC)), QString(QChar(0x2028))};

QString randomText(QRandomGenerator &rng, int pieces)
{
    // The count is in pieces, not characters. bounded() excludes its upper limit, so the index
    // stays inside kPieces.
    QString out;
    for (int i = 0; i < pieces; ++i)
        out += kPieces.at(rng.bounded(int(kPieces.size())));
    return out;
}

// Results are dropped on purpose: the check is that each form survives the text. The script tag is
// the one property of the output that is asserted.
void exercise(const QString &text)
{
    QTextDocument doc;
    MessageParser::parse(text, &doc);
    const QString written = MessageWriter::write(doc);
    Q_UNUSED(written);
    const QString html = MessageRenderer::render(text);
    // Escaped text such as "&lt;script" does not match, only a real tag opening does. On failure
    // QVERIFY returns from this helper alone, so a calling loop has to look at the test state
    // itself.
    QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    PlainTextForms::channelPreview(text);
    PlainTextForms::notificationBody(text);
    PlainTextForms::narrativeForm(text);
}

// Whole milliseconds, so a short run can give 0 and callers must not divide by the result
// unguarded.
qint64 timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.elapsed();
}

} // namespace

class TestMessageTextRobust : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomTexts()
    {
        // A fixed seed gives the same texts on each run, so a failing round can be reproduced.
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 400; ++round) {
            // Between 1 and 120 pieces, as bounded(120) gives 0 to 119.
            exercise(randomText(rng, 1 + int(rng.bounded(120))));
            if (QTest::currentTestFailed())
                return;
        }
    }

    void adversarial_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("nested quotes") << ">";
        QTest::newRow("nested lists") << "- ";
        QTest::newRow("asterisks") << "*";
        QTest::newRow("underscores") << "_";
        QTest::newRow("open brackets") << "[";
        QTest::newRow("image openers") << "![";
        QTest::newRow("bracket pairs") << "[]";
        QTest::newRow("link openers") << "[a](";
        QTest::newRow("token openers") << "@[a";
        QTest::newRow("graves") << "`";
        QTest::newRow("raw tags") << "<div>";
        QTest::newRow("raw tables") << "<table><tr><td>";
        QTest::newRow("raw openers then closers") << "</i>";
        QTest::newRow("unterminated attributes") << "<a '";
        QTest::newRow("md fences") << "```md\n";
        QTest::newRow("emoticons") << " :)";
        QTest::newRow("tokens") << "#[c](1f)";
        QTest::newRow("table cells") << "|a";
        QTest::newRow("control characters") << QString(QChar(1)) + QChar(0) + QChar(0x1b);
        // 0xD83D and the first 0xDC00 make a valid pair, the second 0xDC00 stays alone, so whole
        // and broken characters alternate once repeated.
        QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + QChar(0xDC00) + QChar(0xDC00);
    }
    // Each unit repeated to n and 4n characters: prints the time ratio of the
    // parser+writer and of the renderer (about 4 when linear).
    void adversarial()
    {
        QFETCH(QString, unit);
        const auto make = [&](int size) {
            // Integer division keeps the text at or just under the size: a 15-character unit at
            // 32768 is repeated 2184 times, giving 32760 characters.
            QString s = unit.repeated(qMax(1, int(size / unit.size())));
            // The indent grows by two spaces up to 398 at item 199, then starts again at column 0
            // with item 200.
            if (unit == QLatin1String("- ")) { // deep indentation: each item one level further in
                s.clear();
                for (int i = 0; s.size() < size; ++i)
                    s += QString(2 * (i % 200), u' ') + QStringLiteral("- x\n");
            }
            // "<b>" and "</i>" take 3 + 4 = 7 characters together, hence size / 7 of each: 4681
            // pairs for 32768.
            if (unit == QLatin1String("</i>")) // closers of elements never opened, after many opened ones
                s = QStringLiteral("<div>") + QStringLiteral("<b>").repeated(size / 7) + QStringLiteral("</i>").repeated(size / 7);
            return s;
        };
        const int small = 32 * 1024;
        qint64 parse[2], render[2];
        for (int k = 0; k < 2; ++k) {
            const QString text = make(k == 0 ? small : 4 * small);
            // The document is created and destroyed inside the timed call, so both passes start
            // empty and its teardown counts too.
            parse[k] = timeMs([&] {
                QTextDocument doc;
                MessageParser::parse(text, &doc);
                MessageWriter::write(doc);
            });
            render[k] = timeMs([&] { MessageRenderer::render(text); });
            PlainTextForms::channelPreview(text);
            PlainTextForms::notificationBody(text);
        }
        qInfo("%-24s parse+write %5lld -> %5lld ms, render %5lld -> %5lld ms (x4 length)", QTest::currentDataTag(),
              parse[0], parse[1], render[0], render[1]);
    }

    // Indicative figures in this (sanitised, debug) build; the Release numbers
    // come from bench/bench_messagetext.
    void throughput()
    {
        QString text = QStringLiteral("**Bonjour** @[Ana Martin](0f1a-22) ! Le *plan* du bail est prêt dans "
                                      "#[juridique](c4a-9). Voir [le modèle](https://e.fr/bail) et `v2`, "
                                      "~~ancien~~ retiré. Merci :)");
        // Pads to at least 200 characters so that the printed rate refers to a known message
        // length.
        while (text.size() < 200)
            text += QLatin1Char('.');
        const int n = 300;
        const qint64 plain = timeMs([&] {
            for (int i = 0; i < n; ++i)
                MessageRenderer::render(text);
        });
        // Starts the cached run from an empty cache, so filling it is part of the cached figure,
        // spread over 30000 calls.
        MessageRenderer::clearCache();
        const qint64 cached = timeMs([&] {
            for (int i = 0; i < n * 100; ++i)
                MessageRenderer::renderCached(text);
        });
        QString draft;
        // arg() replaces all three %1 marks of a block with the same number, so the blocks differ
        // from one another.
        for (int i = 1; draft.size() < 5 * 1024; ++i)
            draft += QStringLiteral("## Point %1\n- **item** avec @[Ana](0f1a-%1) et `code`\n> citation\nTexte #[canal](c4a-%1).\n").arg(i);
        // Declared outside the timed calls because the write pass serialises what the last parse
        // left in it.
        QTextDocument doc;
        const qint64 parse = timeMs([&] {
            for (int i = 0; i < 20; ++i)
                MessageParser::parse(draft, &doc);
        });
        const qint64 write = timeMs([&] {
            for (int i = 0; i < 20; ++i)
                MessageWriter::write(doc);
        });
        // qMax avoids a division by zero when a run takes under a millisecond. With plain at 150
        // ms, 300 * 1000 / 150 gives 2000 renders/s.
        qInfo("%d-char message: %.0f renders/s uncached, %.0f/s cached; 5 KB draft: parse %.2f ms, write %.2f ms",
              int(text.size()), n * 1000.0 / qMax<qint64>(1, plain), n * 100 * 1000.0 / qMax<qint64>(1, cached),
              parse / 20.0, write / 20.0);
    }

    void oneMegabyte()
    {
        QRandomGenerator rng(7);
        QString text;
        while (text.size() < 1024 * 1024)
            text += randomText(rng, 200);
        // A QVERIFY failing inside exercise leaves only that helper, but it still marks this test
        // as failed.
        qint64 ms = timeMs([&] { exercise(text); });
        qInfo("1 MB random text: %lld ms for parse, write, render and plain forms", ms);
        // Far beyond any real run: only a hang would reach it.
        QVERIFY(ms < 240000);
    }
};

QTEST_MAIN(TestMessageTextRobust)
#include "tst_messagetext_robust.moc"
