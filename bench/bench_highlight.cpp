// Code colouring: time to colour a 200-line code block with its language
// given and with detection, the engine's start-up time and the memory it
// takes, and what one keystroke costs in a coloured 200-line block (the
// colours are only moved then; the fresh answer comes from another thread).
#include "text/MessageParser.h"
#include "text/highlight/CodeHighlighter.h"
#include "text/highlight/HighlightEngine.h"
#include "text/highlight/HighlightService.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <benchmark/benchmark.h>

namespace {

// 200 lines of Python: classes, functions, strings, comments, numbers.
QString codeBlock200()
{
    QStringList lines;
    for (int i = 0; lines.size() < 200; ++i) {
        lines << QStringLiteral("class Store%1(Base):").arg(i)
              << QStringLiteral("    \"\"\"Keeps the state of part %1.\"\"\"").arg(i)
              << QStringLiteral("    limit = %1  # entries kept").arg(i * 50)
              << QStringLiteral("")
              << QStringLiteral("    def update(self, key: str, value=None) -> bool:")
              << QStringLiteral("        if key in self.items and value is not None:")
              << QStringLiteral("            self.items[key] = f\"{value!r} ({len(self.items)})\"")
              << QStringLiteral("            return True")
              << QStringLiteral("        for i, item in enumerate(self.items.values(), start=1):")
              << QStringLiteral("            print(i, item, sep=', ')")
              << QStringLiteral("        return False")
              << QStringLiteral("");
    }
    return lines.mid(0, 200).join(QLatin1Char('\n'));
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void engineStartup(benchmark::State &state)
{
    for (auto _ : state) {
        HighlightEngine engine;
        benchmark::DoNotOptimize(engine.load());
    }
}
BENCHMARK(engineStartup)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory the first engine adds: the bundle loaded, then after it
// coloured with every grammar (detection compiles all of them).
void engineMemory(benchmark::State &state)
{
    for (auto _ : state) {
        const long before = residentKiB();
        HighlightEngine engine;
        engine.load();
        const long loaded = residentKiB();
        engine.highlight(codeBlock200());
        const long used = residentKiB();
        state.counters["loaded_MB"] = double(loaded - before) / 1024.0;
        state.counters["after_detection_MB"] = double(used - before) / 1024.0;
    }
}
BENCHMARK(engineMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void colourExplicit(benchmark::State &state)
{
    HighlightEngine engine;
    const QString code = codeBlock200();
    engine.highlight(code, QStringLiteral("python")); // grammar compiled
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.highlight(code, QStringLiteral("python")));
    state.counters["lines"] = 200;
}
BENCHMARK(colourExplicit)->Unit(benchmark::kMillisecond);

void colourDetected(benchmark::State &state)
{
    HighlightEngine engine;
    const QString code = codeBlock200();
    const HighlightResult first = engine.highlight(code); // grammars compiled
    if (first.language != QLatin1String("python"))
        state.SkipWithError("detection did not find python");
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.highlight(code));
    state.counters["lines"] = 200;
}
BENCHMARK(colourDetected)->Unit(benchmark::kMillisecond);

// One character typed into a coloured 200-line block: the synchronous part
// (carrying the colours along and laying the block out again). One
// iteration types and erases it: two keystrokes.
void keystrokeInColouredBlock(benchmark::State &state)
{
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("```python\n") + codeBlock200() + QStringLiteral("\n```"), &doc);
    auto *highlighter = new CodeHighlighter(&doc);
    highlighter->setDelay(60000); // no fresh answer during the loop
    highlighter->requestNow();
    if (!QTest::qWaitFor([&] { return highlighter->pendingRequests() == 0; }, 30000))
        state.SkipWithError("the block was never coloured");
    QTextCursor cursor(doc.begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
    }
}
BENCHMARK(keystrokeInColouredBlock)->Unit(benchmark::kMicrosecond);

// A pause in typing in a coloured 200-line block that names no language:
// one character typed, then the fresh colours from the highlight thread (the
// grammar detected at the first colouring is named from then on; "requests"
// counts what was sent). The wait polls the event loop, so some milliseconds
// of it are the poll's.
void recolourAfterPauseUndeclared(benchmark::State &state)
{
    QTextDocument doc;
    MessageParser::parse(QStringLiteral("```\n") + codeBlock200() + QStringLiteral("\n```"), &doc);
    auto *highlighter = new CodeHighlighter(&doc);
    highlighter->setDelay(60000);
    highlighter->requestNow();
    if (!QTest::qWaitFor([&] { return highlighter->pendingRequests() == 0; }, 30000))
        state.SkipWithError("the block was never coloured");
    QTextCursor cursor(doc.begin());
    cursor.movePosition(QTextCursor::EndOfBlock);
    int asked = 0;
    QObject::connect(HighlightService::instance(), &HighlightService::requested, highlighter, [&] { ++asked; });
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        highlighter->requestNow();
        if (!QTest::qWaitFor([&] { return highlighter->pendingRequests() == 0; }, 30000))
            state.SkipWithError("no fresh colours");
    }
    state.counters["requests"] = asked;
}
BENCHMARK(recolourAfterPauseUndeclared)->Unit(benchmark::kMillisecond)->Iterations(20);

// A 20 KB line of minified code asked for, then a small block from another
// editor: time until each answer (the long line is bounded, so the small
// block does not wait behind it for seconds).
void longLineThenSmallBlock(benchmark::State &state)
{
    QString minified;
    for (int i = 0; minified.size() < 20000; ++i)
        minified += QStringLiteral("function f%1(a){return a.map(function(x){return x*%1+\"s\"})};").arg(i);
    HighlightService *service = HighlightService::instance();
    double longMs = 0, smallMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        quint64 longId = 0, smallId = 0;
        bool longDone = false, smallDone = false;
        const auto c = QObject::connect(service, &HighlightService::finished, service, [&](quint64 id, const HighlightResult &) {
            if (id == longId) {
                longDone = true;
                longMs = double(t.nsecsElapsed()) / 1e6;
            } else if (id == smallId) {
                smallDone = true;
                smallMs = double(t.nsecsElapsed()) / 1e6;
            }
        });
        longId = service->request(minified, QStringLiteral("javascript"));
        smallId = service->request(QStringLiteral("x = 1\nprint(x)"), QStringLiteral("python"));
        if (!QTest::qWaitFor([&] { return longDone && smallDone; }, 60000))
            state.SkipWithError("no answer");
        QObject::disconnect(c);
    }
    state.counters["long_ms"] = longMs;
    state.counters["small_waited_ms"] = smallMs;
}
BENCHMARK(longLineThenSmallBlock)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
