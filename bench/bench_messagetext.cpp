// Message text throughput: renders of a 200-character message with marks, a
// link and two mentions (without and with the render cache), and parse and
// write of a 5 KB draft.
#include "text/MessageParser.h"
#include "text/MessageRenderer.h"
#include "text/MessageWriter.h"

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
