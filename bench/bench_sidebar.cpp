// The sidebar with 2 000 channels: building its models, its first frame, and
// one channel's unread count changing (time, and how many rows the views are
// told about). Offscreen, software scene graph.
// Usage: bench_sidebar [RUNS]
#include "AuthStore.h"
#include "FakeHost.h"
#include "HomeRowsModel.h"
#include "QmlModules.h"
#include "ShellState.h"
#include "SidebarModel.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>

namespace {

// Type and flags depend only on the index, so repeated calls give the same list. For n = 2000 it
// makes 200 direct, 80 project, 80 mission and 1640 public channels. The direct test comes first,
// and as favourites are multiples of 50 they all fall on direct channels.
ChannelList makeChannels(int n)
{
    ChannelList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const char *type = i % 10 == 0 ? "direct" : i % 25 == 1 ? "project" : i % 25 == 2 ? "mission" : "public";
        // The index becomes eight hex digits, which keeps ids unique and UUID-shaped: 1203 gives
        // 000004b3-0000-4000-8000-000000000000.
        const QString id = QString("%1").arg(i, 8, 16, QChar('0')) + QStringLiteral("-0000-4000-8000-000000000000");
        QJsonObject o{{"id", id},
                      {"name", QString("canal-%1").arg(i)},
                      {"channelType", type},
                      {"isFavorite", i % 50 == 0},
                      {"createdAt", QString("2026-01-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QChar('0'))},
                      {"lastMessagePreview", "Dernier message du fil"},
                      {"otherMemberId", QString("u%1").arg(i)}};
        if (QString(type) == "mission")
            o.insert("metadata", QJsonObject{{"mission", QJsonObject{{"tarsel_status", "running"}}}});
        out << Channel::fromJson(o);
    }
    return out;
}

// Takes a copy, so sorting leaves the caller's samples in run order. With an even count it returns
// the upper of the two middle values: index 2 of four.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables must be set before the application object and the first window exist, since
    // Qt picks its platform plugin and scene graph backend as those start.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    FakeHost host;
    HostBridge::setCurrent(&host);
    const int runs = std::max(1, app.arguments().value(1, "5").toInt());
    const ChannelList channels = makeChannels(2000);

    QList<double> build, frame, update, firstFrameTotal;
    int rowsTold = -1, homeRowsTold = -1;
    for (int run = 0; run < runs; ++run) {
        // Fresh stores per run undo the count set by the run before. They are declared ahead of
        // the shell, so they outlive it when the block ends.
        ChatStore chat;
        PresenceStore presence;
        AuthStore auth;
        // Filling the stores happens before the timer starts, so the build figure covers only
        // constructing the shell and handing it the stores.
        chat.setChannels(channels);
        for (int i = 0; i < channels.size(); i += 7)
            chat.setUnreadCount(channels.at(i).id, i % 13);

        QElapsedTimer t;
        t.start();
        ShellState shell;
        shell.setStores(&chat, &presence, &auth);
        build << t.nsecsElapsed() / 1e6;

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQuickWindow window;
        window.resize(256, 800);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Conversation\nChannelSidebar { width: 256; height: 800 }",
                          QUrl(QStringLiteral("qrc:/bench/Sidebar.qml")));
        // Creating the engine and window and calling setData() are already done here and stay out
        // of the frame figure.
        t.restart();
        QObject *object = component.createWithInitialProperties({{"shell", QVariant::fromValue(&shell)}});
        auto *item = qobject_cast<QQuickItem *>(object);
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        // The spy is connected before show(), so the first swap can't slip by. If show() already
        // produced a frame, waiting would time a later one.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        if (swapped.isEmpty())
            swapped.wait(20000);
        frame << t.nsecsElapsed() / 1e6;
        firstFrameTotal << build.last() + frame.last();

        // One channel's count: time of the store change through every model,
        // and the rows the views hear about.
        QList<QSignalSpy *> spies;
        SidebarModel *s = shell.sidebar();
        for (QAbstractItemModel *m : std::initializer_list<QAbstractItemModel *>{
                 s->favorites(), s->channels(), s->projects(), s->missions(), s->dms(), s->now()})
            spies << new QSignalSpy(m, &QAbstractItemModel::dataChanged);
        // The home list the view draws from.
        auto *home = object->findChild<HomeRowsModel *>();
        QSignalSpy homeChanged(home, &QAbstractItemModel::dataChanged);
        // Channel 1203 is public, not a favourite, and was not given a count above, as 1203 is no
        // multiple of 7. Setting 42 is therefore a real change.
        const QString target = channels.at(1203).id;
        t.restart();
        chat.setUnreadCount(target, 42);
        update << t.nsecsElapsed() / 1e6;
        int rows = 0;
        // Both ends of dataChanged are inclusive, hence the + 1: rows 3 to 5 count as three. A row
        // announced twice counts twice.
        for (QSignalSpy *spy : spies)
            for (const auto &args : *spy)
                rows += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
        qDeleteAll(spies);
        // Row counts are overwritten by each run, so the last run's are printed, while the times
        // are medians.
        rowsTold = rows;
        homeRowsTold = 0;
        for (const auto &args : homeChanged)
            homeRowsTold += args.at(1).toModelIndex().row() - args.at(0).toModelIndex().row() + 1;
        // A visual parent does not own the item, so it is deleted here, while its window, engine
        // and shell still exist.
        delete object;
    }
    std::printf("2000 channels, %d runs (median)\n", runs);
    std::printf("  build the sidebar models: %.2f ms\n", median(build));
    std::printf("  sidebar view to first frame: %.1f ms (models + view: %.1f ms)\n", median(frame),
                median(firstFrameTotal));
    std::printf("  one unread count changes: %.3f ms, rows announced by the group models: %d, by the home list: %d\n",
                median(update), rowsTold, homeRowsTold);
    HostBridge::setCurrent(nullptr);
    return 0;
}
