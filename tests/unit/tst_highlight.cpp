// Code colouring: the bundled highlight.js in Qt's engine must answer what
// node answers with the untouched package (explicit and detected language),
// and the editor's code blocks get coloured off the keystroke path.
#include "text/MessageParser.h"
#include "text/highlight/CodeHighlighter.h"
#include "text/highlight/HighlightEngine.h"
#include "text/highlight/HighlightService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

const QString kSamples = QStringLiteral(ELVENT_SOURCE_DIR "/tests/unit/highlight");

QString describe(const QList<HighlightSpan> &spans)
{
    QStringList parts;
    for (const HighlightSpan &s : spans)
        parts << QStringLiteral("%1+%2:%3").arg(s.start).arg(s.length).arg(s.scope);
    return parts.join(QLatin1Char(' '));
}

QList<HighlightSpan> spansFrom(const QJsonArray &array)
{
    QList<HighlightSpan> spans;
    for (const QJsonValue &v : array) {
        const QJsonArray s = v.toArray();
        spans.append({s[0].toInt(), s[1].toInt() - s[0].toInt(), s[2].toString()});
    }
    return spans;
}

// Scopes of the layout formats over a block, as "start+length:colour".
QStringList colouredRuns(const QTextBlock &block)
{
    QStringList runs;
    for (const QTextLayout::FormatRange &r : block.layout()->formats()) {
        if (r.format.hasProperty(QTextFormat::ForegroundBrush))
            runs << QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(r.format.foreground().color().name());
    }
    return runs;
}

// The first answer loads the engine: slow in sanitizer builds.
constexpr int kSlow = 60000;

} // namespace

class TestHighlight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matchesNode_data();
    void matchesNode();
    void coversTheCommonSet();
    void failsCleanly();
    void colourCodeBlocksOfADocument();
    void keystrokeMovesColoursAndStaleAnswersAreDropped();
    void aKeystrokeRecoloursItsLineOnly();
    void detectedLanguageKeptWhileTheBlockKeepsItsSize();
    void longLineLeftUncolouredAndNewerRequestsFirst();

private:
    QJsonObject m_expected;
    HighlightEngine m_engine;
};

void TestHighlight::initTestCase()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "node is needed for the reference results (scripts/install-deps.sh)");
    QProcess process;
    process.start(node, {QStringLiteral(ELVENT_SOURCE_DIR "/tools/highlight/reference.js"),
                         QStringLiteral(ELVENT_SOURCE_DIR "/node_modules"), kSamples});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    m_expected = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QVERIFY(!m_expected.value(QStringLiteral("samples")).toObject().isEmpty());
}

void TestHighlight::matchesNode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("detect");
    const QStringList files = QDir(kSamples).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        QTest::addRow("%s explicit", qPrintable(file)) << file << false;
        QTest::addRow("%s detected", qPrintable(file)) << file << true;
    }
}

void TestHighlight::matchesNode()
{
    QFETCH(QString, file);
    QFETCH(bool, detect);
    QFile f(kSamples + QLatin1Char('/') + file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(f.readAll());
    const QString language = detect ? QString() : file.section(QLatin1Char('.'), 0, 0);

    const QJsonObject expected = m_expected.value(QStringLiteral("samples")).toObject().value(file).toObject()
        .value(detect ? QStringLiteral("auto") : QStringLiteral("explicit")).toObject();
    QVERIFY(!expected.isEmpty());

    const HighlightResult result = m_engine.highlight(code, language);
    QVERIFY(result.ok);
    QCOMPARE(result.language, expected.value(QStringLiteral("language")).toString());
    QVERIFY2(qFuzzyCompare(result.relevance + 1, expected.value(QStringLiteral("relevance")).toDouble() + 1),
             qPrintable(QString::number(result.relevance)));
    QCOMPARE(describe(result.spans), describe(spansFrom(expected.value(QStringLiteral("spans")).toArray())));
}

void TestHighlight::coversTheCommonSet()
{
    const QStringList names = {
        "arduino", "bash", "c", "cpp", "csharp", "css", "diff", "go", "graphql", "ini", "java", "javascript",
        "json", "kotlin", "less", "lua", "makefile", "markdown", "objectivec", "perl", "php", "php-template",
        "plaintext", "python", "python-repl", "r", "ruby", "rust", "scss", "shell", "sql", "swift", "typescript",
        "vbnet", "wasm", "xml", "yaml"};
    QCOMPARE(m_engine.languages(), names);
    QVERIFY(m_engine.knowsLanguage(QStringLiteral("python")));
    QVERIFY(m_engine.knowsLanguage(QStringLiteral("html"))); // an alias of xml
    QVERIFY(!m_engine.knowsLanguage(QStringLiteral("haskell")));
    // An unknown language is detected, not refused.
    const HighlightResult result = m_engine.highlight(QStringLiteral("def f(x):\n    return x\n"),
                                                      QStringLiteral("haskell"));
    QCOMPARE(result.language, QStringLiteral("python"));
}

// Oversized code is not coloured; an interrupted engine (at shutdown) fails
// its calls instead of running on.
void TestHighlight::failsCleanly()
{
    const QString huge(HighlightEngine::MaxCodeLength + 1, QLatin1Char('x'));
    QVERIFY(!m_engine.highlight(huge, QStringLiteral("python")).ok);
    QVERIFY(m_engine.highlight(QStringLiteral("x = 1"), QStringLiteral("python")).ok);

    HighlightEngine stopped;
    QVERIFY(stopped.highlight(QStringLiteral("x = 1"), QStringLiteral("python")).ok);
    stopped.interrupt();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[highlight\\] failed")));
    QVERIFY(!stopped.highlight(QStringLiteral("x = 1"), QStringLiteral("python")).ok);
}

void TestHighlight::colourCodeBlocksOfADocument()
{
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("Voici :\n```python\ndef f(x):\n    return x + 1\n```\n"
                                        "```\n<ul>\n  <li class=\"a\">un</li>\n</ul>\n```\nFin"),
                         &doc);
    QCOMPARE(doc.blockCount(), 7); // a block per line of code
    auto *highlighter = new CodeHighlighter(&doc);
    highlighter->setDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(!colouredRuns(doc.findBlockByNumber(1)).isEmpty()
                                 && !colouredRuns(doc.findBlockByNumber(3)).isEmpty(),
                             kSlow);
    QVERIFY(colouredRuns(doc.findBlockByNumber(0)).isEmpty());
    QVERIFY(colouredRuns(doc.findBlockByNumber(6)).isEmpty());

    // "def" is a keyword: the run starts at the block's first character.
    QVERIFY(colouredRuns(doc.findBlockByNumber(1)).first().startsWith(QStringLiteral("0+3:")));
}

void TestHighlight::keystrokeMovesColoursAndStaleAnswersAreDropped()
{
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("```python\nreturn 1\n```"), &doc);
    auto *highlighter = new CodeHighlighter(&doc);
    highlighter->setDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->pendingRequests() == 0 && !colouredRuns(doc.begin()).isEmpty(), kSlow);
    const QStringList before = colouredRuns(doc.begin()); // return 0+6, 1 at 7+1
    QCOMPARE(before.size(), 2);

    // Two characters typed in front: the colours move at once, before any answer.
    QTextCursor cursor(doc.begin());
    cursor.insertText(QStringLiteral("  "));
    const QStringList moved = colouredRuns(doc.begin());
    QCOMPARE(moved.size(), 2);
    QVERIFY2(moved[0].startsWith(QStringLiteral("2+6:")) && moved[1].startsWith(QStringLiteral("9+1:")),
             qPrintable(moved.join(QLatin1Char(' '))));

    // A request in flight whose block changes meanwhile: its answer is dropped
    // and the final colours are those of the final text.
    highlighter->requestNow();
    QCOMPARE(highlighter->pendingRequests(), 1);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" + \"deux\""));
    HighlightEngine engine;
    const HighlightResult fresh = engine.highlight(doc.begin().text(), QStringLiteral("python"));
    QCOMPARE(fresh.spans.last().scope, QStringLiteral("string"));
    const QString stringRun = QStringLiteral(" %1+6:").arg(fresh.spans.last().start);
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->pendingRequests() == 0
                                 && QString(QLatin1Char(' ') + colouredRuns(doc.begin()).join(QLatin1Char(' '))).contains(stringRun),
                             kSlow);
    QCOMPARE(colouredRuns(doc.begin()).size(), fresh.spans.size());
}

// A code block is coloured as a whole and its colours are cut by line: a
// string running over three lines colours each of them. A keystroke then
// colours its own line again and leaves the others alone, however long the
// block.
void TestHighlight::aKeystrokeRecoloursItsLineOnly()
{
    QString code = QStringLiteral("x = \"\"\"debut\nmilieu\nfin\"\"\"\n");
    for (int i = 0; i < 40; ++i)
        code += QStringLiteral("y%1 = %1\n").arg(i);
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("```python\n") + code + QStringLiteral("```"), &doc);
    QCOMPARE(doc.blockCount(), 43); // a block per line
    auto *highlighter = new CodeHighlighter(&doc);
    highlighter->setDelay(0);
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->pendingRequests() == 0 && !colouredRuns(doc.findBlockByNumber(1)).isEmpty(),
                             kSlow);
    const QStringList middle = colouredRuns(doc.findBlockByNumber(1));
    QCOMPARE(middle.size(), 1);
    QVERIFY2(middle.first().startsWith(QStringLiteral("0+6:")), qPrintable(middle.first()));
    QCOMPARE(colouredRuns(doc.findBlockByNumber(2)).first().left(4), QStringLiteral("0+6:"));

    const QTextBlock edited = doc.findBlockByNumber(20);
    QTextCursor cursor(edited);
    cursor.movePosition(QTextCursor::EndOfBlock);
    QSignalSpy lines(highlighter, &CodeHighlighter::lineColoured);
    QSignalSpy coloured(highlighter, &CodeHighlighter::blockColoured);
    cursor.insertText(QStringLiteral(" + \"s\""));
    QVERIFY(coloured.wait(kSlow));
    QCOMPARE(colouredRuns(edited).size(), 2); // the number, and the new string
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().first().toInt(), 20);
}

void TestHighlight::detectedLanguageKeptWhileTheBlockKeepsItsSize()
{
    // A block without a language: detected once, then named while edits stay
    // small, detected again once the code has grown by half.
    const QString code = QStringLiteral("import os\n\nclass Store:\n    def __init__(self, path):\n"
                                        "        self.path = path\n\n    def names(self):\n"
                                        "        return [n for n in os.listdir(self.path) if not n.startswith('.')]\n");
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("```\n") + code + QStringLiteral("```"), &doc);
    QStringList asked;
    auto *highlighter = new CodeHighlighter(&doc);
    QStringList answered;
    connect(HighlightService::instance(), &HighlightService::requested, highlighter,
            [&](quint64, const QString &language) { asked << language; });
    connect(HighlightService::instance(), &HighlightService::finished, highlighter,
            [&](quint64, const HighlightResult &result) { answered << result.language; });
    highlighter->setDelay(0);
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return highlighter->pendingRequests() == 0 && !colouredRuns(doc.begin()).isEmpty(); },
                               kSlow);
    };
    QVERIFY(settled());
    QCOMPARE(asked, QStringList{QString()});
    const QString detected = answered.value(0);
    QVERIFY(!detected.isEmpty());

    QTextCursor cursor(doc.begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("print(Store('.').names())"));
    QVERIFY(QTest::qWaitFor([&] { return asked.size() == 2; }, kSlow));
    QVERIFY(settled());
    QCOMPARE(asked.last(), detected);

    cursor.insertText(QString(QChar::LineSeparator) + QString(code).replace(QLatin1Char('\n'), QChar::LineSeparator));
    QVERIFY(QTest::qWaitFor([&] { return asked.size() == 3; }, kSlow));
    QVERIFY(settled());
    QCOMPARE(asked.last(), QString());
}

// A 20 KB line of minified code is not coloured (its lines are blanked for
// the engine, offsets kept), so it holds nothing up; requests that wait are
// taken newest first, so a small block asked for later is answered before
// older ones still waiting.
void TestHighlight::longLineLeftUncolouredAndNewerRequestsFirst()
{
    QString minified;
    for (int i = 0; minified.size() < 20000; ++i)
        minified += QStringLiteral("function f%1(a){return a.map(function(x){return x*%1+\"s\"})};").arg(i);
    const QString code = QStringLiteral("var ok = 1;\n") + minified + QStringLiteral("\nvar end = 2;");
    const QString bounded = HighlightService::bounded(code);
    QCOMPARE(bounded.size(), code.size());
    QVERIFY(bounded.startsWith(QStringLiteral("var ok = 1;\n ")));
    QVERIFY(bounded.endsWith(QStringLiteral(" \nvar end = 2;")));

    HighlightService *service = HighlightService::instance();
    QList<quint64> order;
    QHash<quint64, HighlightResult> results;
    auto c = connect(service, &HighlightService::finished, this, [&](quint64 id, const HighlightResult &r) {
        order << id;
        results.insert(id, r);
    });
    // A long detection runs; two requests wait behind it and the newer goes
    // first. The long line is answered too, without colours inside it.
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("def f%1(x):\n    return [y * %1 for y in range(x) if y % 2]\n").arg(i);
    const quint64 busy = service->request(lines, QString());
    QTest::qWait(50);
    const quint64 first = service->request(code, QStringLiteral("javascript"));
    const quint64 older = service->request(QStringLiteral("let a = 1;"), QStringLiteral("javascript"));
    const quint64 newer = service->request(QStringLiteral("x = 'b'"), QStringLiteral("python"));
    QVERIFY(QTest::qWaitFor([&] { return order.size() == 4; }, kSlow));
    disconnect(c);
    QCOMPARE(order.first(), busy);
    QVERIFY(order.indexOf(newer) < order.indexOf(older));
    const HighlightResult big = results.value(first);
    QVERIFY(big.ok);
    for (const HighlightSpan &span : big.spans) // nothing inside the long line
        QVERIFY(span.start + span.length <= 12 || span.start >= 12 + minified.size());
    QVERIFY(!results.value(newer).spans.isEmpty());
}

QTEST_MAIN(TestHighlight)
#include "tst_highlight.moc"
