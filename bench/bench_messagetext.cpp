// Message text throughput: renders of a 200-character message with marks, a
// link and two mentions (without and with the render cache), and parse and
// write of a 5 KB draft; hostile texts at two sizes each (render and layout).
#include "text/MessageParser.h"
#include "text/MessageRenderer.h"
#include "text/MessageWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

QString message()
{
    // 200 characters: bold, italic, code, strike, a link, a person and a channel.
    QString text = QStringLiteral("**Bonjour** @[Ana Martin](0f1a-22) ! Le *plan* du bail est prêt dans "
                                  "#[juridique](c4a-9). Voir [le modèle](https://e.fr/bail) et `v2`, "
                                  "~~ancien~~ retiré. Merci :)");
    while (text.size() < 200)
        text += QLatin1Char('.');
    return text.left(200);
}

QString draft()
{
    QString text;
    int i = 0;
    while (text.size() < 5 * 1024) {
        text += QStringLiteral("## Point %1\n- **item** avec @[Ana](0f1a-%1) et `code`\n- *second* [lien](https://e.fr/%1)\n"
                               "> citation ~~barrée~~\nParagraphe simple avec du texte et #[canal](c4a-%1).\n")
                    .arg(++i);
    }
    return text;
}

void renderUncached(benchmark::State &state)
{
    const QString text = message();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageRenderer::render(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(renderUncached);

void renderCached(benchmark::State &state)
{
    const QString text = message();
    MessageRenderer::clearCache();
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageRenderer::renderCached(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(renderCached);

void parseDraft(benchmark::State &state)
{
    const QString text = draft();
    for (auto _ : state) {
        QTextDocument doc;
        MessageParser::parse(text, &doc);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(parseDraft);

void writeDraft(benchmark::State &state)
{
    QTextDocument doc;
    MessageParser::parse(draft(), &doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageWriter::write(doc));
}
BENCHMARK(writeDraft);

// Hostile message texts, each at two sizes: the time to render the text and
// to lay the result out in a plain document 600 px wide (what a message view
// does with it). Reported per size so that growth shows: about 2x per
// doubling is linear.
QString nestedRawTables(int levels)
{
    return QStringLiteral("<div>") + QStringLiteral("<table><tr><td>").repeated(levels) + QStringLiteral("x");
}

QString rawTablesInCell(int levels)
{
    return QStringLiteral("| a |\n|---|\n| ") + QStringLiteral("<table><tr><td>").repeated(levels)
        + QStringLiteral("x |");
}

QString wideTable(int columns)
{
    QString text = QStringLiteral("|") + QStringLiteral(" a |").repeated(columns) + QLatin1Char('\n');
    text += QStringLiteral("|") + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
    text += QStringLiteral("x\n").repeated(columns);
    return text;
}

QString unmatchedClosers(int kilobytes)
{
    const int n = kilobytes * 1024 / 7;
    return QStringLiteral("<div>") + QStringLiteral("<b>").repeated(n) + QStringLiteral("</i>").repeated(n);
}

QString mentionChips(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("@[Ana %1](0f1a-%2) ").arg(i).arg(i, 0, 16);
    return text;
}

QString imageOpeners(int kilobytes)
{
    return QStringLiteral("![[]()").repeated(kilobytes * 1024 / 6);
}

// asShown: what a message view draws first (the plain form past the size
// limits); otherwise the full formatting, as when the reader asks for it.
void layOut(benchmark::State &state, const QString &text, bool asShown = false)
{
    qint64 renderNs = 0, layoutNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        MessageRenderer::clearCache();
        timer.start();
        const QString html = asShown ? MessageRenderer::renderCached(text) : MessageRenderer::render(text);
        renderNs += timer.nsecsElapsed();
        timer.start();
        QTextDocument doc;
        doc.setHtml(html);
        doc.setTextWidth(600);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
        layoutNs += timer.nsecsElapsed();
    }
    state.counters["kB"] = double(text.size()) / 1024.0;
    state.counters["render_ms"] = benchmark::Counter(double(renderNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["layout_ms"] = benchmark::Counter(double(layoutNs) / 1e6, benchmark::Counter::kAvgIterations);
}

void HostileNestedRawTables(benchmark::State &state) { layOut(state, nestedRawTables(int(state.range(0)))); }
BENCHMARK(HostileNestedRawTables)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileRawTablesInCell(benchmark::State &state) { layOut(state, rawTablesInCell(int(state.range(0)))); }
BENCHMARK(HostileRawTablesInCell)->Arg(12)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileWideTable(benchmark::State &state) { layOut(state, wideTable(int(state.range(0)))); }
BENCHMARK(HostileWideTable)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileUnmatchedClosers(benchmark::State &state) { layOut(state, unmatchedClosers(int(state.range(0)))); }
BENCHMARK(HostileUnmatchedClosers)->Arg(70)->Arg(140)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileMentionChips(benchmark::State &state) { layOut(state, mentionChips(int(state.range(0)))); }
BENCHMARK(HostileMentionChips)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileImageOpeners(benchmark::State &state) { layOut(state, imageOpeners(int(state.range(0)))); }
BENCHMARK(HostileImageOpeners)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileMentionChipsShown(benchmark::State &state) { layOut(state, mentionChips(int(state.range(0))), true); }
BENCHMARK(HostileMentionChipsShown)->Arg(1500)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

void HostileImageOpenersShown(benchmark::State &state) { layOut(state, imageOpeners(int(state.range(0))), true); }
BENCHMARK(HostileImageOpenersShown)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QTextDocument needs fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
