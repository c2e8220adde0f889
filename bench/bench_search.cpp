// The quick switcher over 2 000 channels: the local channel filter per
// keystroke, and from a key press in the overlay's field to the frame that
// shows the channel group. Offscreen, software scene graph; no server (the
// server groups never start without a catalogue).
// Usage: bench_search [RUNS]
#include "AuthStore.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "SearchController.h"
#include "SearchRules.h"
#include "ShellState.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "QuickItems.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Times a channel search at two levels and prints medians and worst cases. The first loop calls
// the matching rule directly on a generated channel list, once per typed prefix and once with a
// text that must not match. The second builds fresh stores, engine and window for each run, types
// the same text into the overlay and waits for a frame after each key. Both loops check what was
// found and end the program with a non-zero code if it is not as expected, so a broken search
// cannot pass for a fast one.
ChannelList makeChannels(int n)
{
    ChannelList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // The test for 10 comes first, so 70 is direct and not private. For 2000 channels this
        // gives 200 direct, 257 private and 1543 public.
        const char *type = i % 10 == 0 ? "direct" : i % 7 == 0 ? "private" : "public";
        out << Channel::fromJson(QJsonObject{{"id", QString("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QChar('0'))},
                                             {"name", QString("Équipe-canal-%1").arg(i)},
                                             {"channelType", type}});
    }
    return out;
}

double median(QList<double> v)
{
    // Sorts its own copy, leaving the caller's order alone. An even count takes the upper middle
    // value: index 2 of 4.
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double worst(const QList<double> &v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when the application object is constructed, so this must come
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    FakeHost host;
    HostBridge::setCurrent(&host);
    QTemporaryDir dir;
    // Declared after the temporary directory, so it is destroyed first and its folder outlives it.
    LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
    LocalStorage::setShared(&storage);
    // Without an argument there are 5 runs; zero, negative numbers and text that is no number give
    // 1.
    const int runs = std::max(1, app.arguments().value(1, "5").toInt());
    const ChannelList channels = makeChannels(2000);
    // Typed one key at a time: many matches, then few, then one; and a text
    // that matches nothing (every name is read to the end).
    const QString typed = QStringLiteral("canal-1999");
    const QString nothing = QStringLiteral("zzzzzz");

    // The rule alone.
    QList<double> filterEach, filterMiss;
    // With 5 runs this makes 100 passes, hence 1000 prefix timings and 100 misses.
    for (int run = 0; run < runs * 20; ++run) {
        QElapsedTimer t;
        for (int i = 1; i <= typed.size(); ++i) {
            const QString q = typed.left(i);
            t.start();
            const auto found = SearchRules::matchingChannels(channels, q);
            filterEach << t.nsecsElapsed() / 1e3;
            // Channel 1999 contains every prefix of the typed text, so an empty result means the
            // rule failed. The check follows the clock reading and is not timed.
            if (found.isEmpty())
                return 2;
        }
        t.start();
        const auto none = SearchRules::matchingChannels(channels, nothing);
        filterMiss << t.nsecsElapsed() / 1e3;
        if (!none.isEmpty())
            return 2;
    }

    // Key press to the frame that shows the channel group.
    QList<double> keyToFrame;
    for (int run = 0; run < runs; ++run) {
        ChatStore chat;
        PresenceStore presence;
        AuthStore auth;
        chat.setChannels(channels);
        ShellState shell;
        shell.setStores(&chat, &presence, &auth);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow window;
        window.resize(1200, 800);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                          "SearchOverlay { width: 1200; height: 800; IconSet {} }",
                          QUrl(QStringLiteral("qrc:/bench/Search.qml")));
        // The shell is set as an initial property so that it is in place before creation
        // completes.
        QObject *object = component.createWithInitialProperties({{"shell", QVariant::fromValue<QObject *>(&shell)}});
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        // Created before the window is shown, so the first frame is recorded.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        swapped.wait(20000);
        QQuickItem *field = findItem(item, QStringLiteral("search-modal-input"));
        // Key events sent to the window go to the item with active focus; typing earlier would
        // miss the field.
        if (!QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000))
            std::fprintf(stderr, "the search field did not take the focus\n");
        auto *controller = item->property("controller").value<SearchController *>();
        for (const QChar c : typed) {
            // Drops frames from before the key press, so that only later ones can end the wait.
            swapped.clear();
            QElapsedTimer t;
            t.start();
            QTest::keyClick(&window, c.toLatin1());
            // keyClick processes events and may already have produced the frame; waiting anyway
            // would time a second one or run into the 5 s limit.
            if (swapped.isEmpty())
                swapped.wait(5000);
            keyToFrame << t.nsecsElapsed() / 1e6;
        }
        if (controller->results().isEmpty()) {
            std::fprintf(stderr, "no result on screen\n");
            return 3;
        }
        // The overlay refers to the shell and lives in the window, so it goes before the locals
        // are destroyed.
        delete object;
    }

    std::printf("channels: %lld\n", static_cast<long long>(channels.size()));
    std::printf("filter per keystroke (\"%s\" typed): median %.1f us, worst %.1f us\n", qPrintable(typed),
                median(filterEach), worst(filterEach));
    std::printf("filter, no match (all names read): median %.1f us\n", median(filterMiss));
    std::printf("key press to frame with the channel group: median %.2f ms, worst %.2f ms (%lld keys)\n",
                median(keyToFrame), worst(keyToFrame), static_cast<long long>(keyToFrame.size()));
    // The shared pointer refers to a local of main and is cleared before that object is destroyed.
    LocalStorage::setShared(nullptr);
    return 0;
}
