// The mission workspace on the software scene graph: resident memory of a
// workspace holding 5 000 mission events (activity panel open), and a live
// frame (its JSON text) to the frame that shows its narrative or activity row.
// The server side is an in-process stand-in that answers at once.
#include "FakeHost.h"
#include "MissionBackend.h"
#include "QmlModules.h"
#include "QuickItems.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Compares the memory of a mission workspace with and without its events, then times single live
// events up to the next frame. main installs the host and the backend before it creates any view,
// because the views get their data through them. The same component is opened first with an empty
// event list, as the baseline, then with the full one, and the difference in resident memory is
// put down to the events. Live events then go straight into the callback that the workspace handed
// to openLive, so a workspace must be open before any can be sent.
QJsonObject eventJson(int n)
{
    // The kind depends on n % 8, which puts each tool call (2, 5) just before a result (3, 6).
    // Numbers 1 to 5000 give 625 events per remainder, so 1250 tool calls, 1250 results and 625 of
    // each other kind.
    switch (n % 8) {
    case 0: return {{u"seq"_s, n}, {u"type"_s, u"message"_s}, {u"text"_s, u"J'avance sur l'étape **%1** : trois sources lues, deux retenues."_s.arg(n)}};
    case 1: return {{u"seq"_s, n}, {u"type"_s, u"thinking"_s}, {u"message"_s, u"Comparer les offres %1 et %2"_s.arg(n).arg(n + 1)}};
    case 2:
    case 5:
        return {{u"seq"_s, n}, {u"type"_s, u"tool"_s}, {u"title"_s, u"Recherche web"_s},
                {u"input"_s, u"{\"query\":\"prix concurrent %1\",\"limit\":10,\"filters\":{\"lang\":\"fr\"}}"_s.arg(n)}};
    case 3:
    case 6: return {{u"seq"_s, n}, {u"type"_s, u"tool_result"_s}, {u"summary"_s, u"%1 résultats"_s.arg(n % 17)}};
    case 4: return {{u"seq"_s, n}, {u"type"_s, u"status"_s}, {u"status"_s, u"running"_s}};
    default:
        return {{u"seq"_s, n}, {u"type"_s, u"subagent"_s}, {u"subagent_type"_s, u"web"_s},
                {u"description"_s, u"lecture"_s}, {u"prompt"_s, u"Lis la page %1"_s.arg(n)}};
    }
}

// There is no socket behind the link, so closing it has nothing to do.
class InstantLink : public MissionLiveLink {
public:
    void close() override {}
};

// Every request finishes at once with a prepared or empty answer, so no network time enters the
// measures.
class InstantBackend : public MissionBackend {
public:
    // Read at each call to stream, so replacing it changes what the next workspace receives.
    QJsonObject streamAnswer;
    // Empty until openLive runs, and replaced each time it runs: events go to the workspace that
    // connected last. Calling it while empty would throw.
    std::function<void(const QJsonValue &)> live;

    QCoro::Task<MissionStream> stream(QString) override { co_return MissionStream::fromJson(streamAnswer); }
    QCoro::Task<> respondInteraction(QString, QString, QJsonObject) override { co_return; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<WakeResult> wake(QString) override { co_return WakeResult{}; }
    QCoro::Task<MissionDeliverables> deliverables(QString) override { co_return MissionDeliverables{}; }
    QCoro::Task<> sendMessage(QString, QString, QStringList, QString) override { co_return; }
    std::unique_ptr<MissionLiveLink> openLive(const QString &, const QString &, std::function<void(CableState)> onState,
                                              std::function<void(const QJsonValue &)> onValue) override
    {
        live = std::move(onValue);
        // Reports the connection before the caller has the link in hand. The check matters because
        // calling an empty std::function throws.
        if (onState)
            onState(CableState::Connected);
        return std::make_unique<InstantLink>();
    }
    QString baseUrl() const override { return u"http://127.0.0.1:9"_s; }
};

// The second field of statm is the number of resident pages, turned into KiB by the page size:
// with 4096-byte pages, 25000 pages give 100000. Returns 0 where the file cannot be read.
qint64 residentKb()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

double nextFrame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->requestUpdate();
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame within 5 s\n");
    // Needed before returning, since the slot holds a reference to the local flag.
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

// Views built by repeaters and loaders are items of the scene, not children
// of their creators: walk the items.
void report(const char *what, QList<double> ms)
{
    // Sorts its own copy, so the caller's order is kept. The list must not be empty. With 30
    // samples the median is index 15, the p95 index 28 (28.5 cut down) and the worst index 29.
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, p95 %.2f ms, worst %.2f ms (%lld frames)\n", what, ms.at(ms.size() / 2),
                ms.at(qsizetype(ms.size() * 0.95)), ms.last(), qint64(ms.size()));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    FakeHost host;
    HostBridge::setCurrent(&host);

    auto backend = std::make_shared<InstantBackend>();
    QJsonArray events;
    // Sequence numbers start at 1 and end at count; the live events below carry on from count + 1.
    for (int i = 1; i <= count; ++i)
        events.append(eventJson(i));
    backend->streamAnswer = {{u"events"_s, events}, {u"ws_url"_s, u"ws://127.0.0.1:9/cable/live"_s},
                             {u"signed_stream_name"_s, u"signed"_s}};
    MissionBackend::setCurrent(backend);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    nextFrame(&window);

    // The same views loaded once without events, so the code and the
    // engine's type data do not count as the events' memory.
    const char *source = R"(
        import QtQuick
        import Elvent.Missions
        Item {
            anchors.fill: parent
            property alias workspace: ws
            MissionWorkspace {
                id: ws
                anchors.fill: parent
                channelId: "c1"
                controller: QtObject {
                    property string missionId: "m1"
                    property var channel: ({ mission: { missionId: "m1", agentName: "Atlas", siteUrl: "" } })
                    property string currentUserId: "me"
                    property var messages: null
                }
            }
        })";
    // Both openings use this one component, so its QML is loaded once and counts in the baseline.
    QQmlComponent component(&engine);
    component.setData(source, QUrl());
    // held only chooses between no events and the full stored answer; its exact value is not used.
    // The caller owns the returned item.
    auto open = [&](int held) {
        QJsonObject answer = backend->streamAnswer;
        if (held == 0)
            answer.insert(u"events"_s, QJsonArray{});
        InstantBackend *b = backend.get();
        const QJsonObject full = b->streamAnswer;
        // The chosen answer stays in place while the workspace opens, and the full one is put back
        // only after the last frame below.
        b->streamAnswer = answer;
        QQuickItem *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setParentItem(window.contentItem());
        QQuickItem *toggle = nullptr;
        // The toggle can appear some time after creation, so the search is repeated until it is
        // found.
        if (!QTest::qWaitFor([&] { return (toggle = findItem(item, u"activity-toggle"_s)) != nullptr; }, 10000)) {
            std::fprintf(stderr, "no activity panel\n");
            std::exit(1);
        }
        // Emits the button's signal by name, as a click would, so the activity panel is part of
        // what is measured.
        QMetaObject::invokeMethod(toggle, "clicked");
        for (int i = 0; i < 3; ++i)
            nextFrame(&window);
        b->streamAnswer = full;
        return item;
    };

    QQuickItem *empty = open(0);
    // Taken while the empty workspace is still alive, so its views are in the baseline. It is
    // deleted before the full one opens, so the two sets of views are not counted together.
    const qint64 before = residentKb();
    delete empty;
    nextFrame(&window);

    QElapsedTimer opening;
    opening.start();
    QQuickItem *item = open(count);
    // Covers the whole of open: creation, the wait for the toggle, the click and three frames.
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    QTest::qWait(100);
    nextFrame(&window);
    const qint64 after = residentKb();
    QQuickItem *narrative = findItem(item, u"mission-narrative"_s);
    QQuickItem *activity = findItem(item, u"activity-list"_s);
    std::printf("open a workspace of %d events to its frame: %.1f ms (narrative rows %d, activity rows %d)\n", count,
                openMs, narrative ? narrative->property("count").toInt() : -1,
                activity ? activity->property("count").toInt() : -1);
    std::printf("resident memory of the workspace with %d events: %.1f MB (same views without events %.1f MB)\n",
                count, double(after - before) / 1024.0, double(before) / 1024.0);

    // Live frames: the text as it leaves the socket, to the frame showing its row.
    QList<double> toNarrative, toActivity;
    for (int i = 0; i < 60; ++i) {
        const int n = count + 1 + i;
        // Rounding n down to a multiple of 8 gives a message, and adding 2 gives a tool call. With
        // 5000 events, i = 0 has n = 5001 and uses event 5000; i = 1 has n = 5002 and uses event
        // 5002. Each kind gets 30 samples.
        const QJsonObject e = i % 2 ? eventJson(n - (n % 8) + 2) /* a tool */ : eventJson(n - (n % 8));
        QJsonObject withSeq = e;
        // Neighbouring rounds reuse the same event (n = 5001 and 5003 both give 5000), so the
        // sequence number is replaced to keep each one new and increasing.
        withSeq.insert(u"seq"_s, n);
        const QByteArray wire = QJsonDocument(QJsonObject{{u"type"_s, u"message"_s}, {u"message"_s, withSeq}})
                                    .toJson(QJsonDocument::Compact);
        QElapsedTimer t;
        t.start();
        // Parsing the text is inside the timed part, while building it was not. Only the inner
        // message is passed on, without its envelope.
        backend->live(QJsonDocument::fromJson(wire).object().value(u"message"_s));
        nextFrame(&window);
        (i % 2 ? toActivity : toNarrative).append(double(t.nsecsElapsed()) / 1e6);
        // Lets remaining work finish outside the timed part, so one event does not slow the next.
        QTest::qWait(20);
    }
    report("live message event to its narrative row's frame", toNarrative);
    report("live tool event to its activity row's frame", toActivity);
    std::printf("rows after: narrative %d, activity %d\n", narrative ? narrative->property("count").toInt() : -1,
                activity ? activity->property("count").toInt() : -1);
    // The views go first, while the backend, the host and the engine they use are still there.
    delete item;
    MissionBackend::setCurrent(nullptr);
    HostBridge::setCurrent(nullptr);
    return 0;
}
