// The local copy with 2 000 channels and 20 channels of 200 messages: its
// size on disk, writing it (writer thread), reading it, and the stores ready
// for the first frame with the copy (read and fill) against without it (the
// start-up loads answered by a server on 127.0.0.1, the best case of a
// network: channels, directs, counts and the last channel's first page).
// Then the same two starts drawn: a window with the sidebar and the last
// channel's page (offscreen, software scene graph), from the moment the start
// begins to the first frame that shows the sidebar's rows and the channel's
// messages.
// The heap the stores hold per channel comes first.
// Last, restarts from the copy alone at 10, 1 000 and 20 000 channels (a third
// of them with unread counts, the server slow to answer): from the start to
// the first frame drawn with the sidebar and the channel. --counts-one-by-one
// fills the counts as the keeper once did, one store change per channel, for
// a figure to compare with.
// Usage: bench_localcopy [RUNS] [--restart-only] [--counts-one-by-one]
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "FakeHost.h"
#include "HostBridge.h"
#include "QmlModules.h"
#include "ShellState.h"
#include "SidebarModel.h"
#include "TestHttpServer.h"
#include "offline/LocalCopy.h"
#include "offline/LocalCopyKeeper.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

// The write and load checks in main compare against this count, so the snapshot and the server's
// reply must both be built from it.
constexpr int Channels = 2000;
// Channels 0 to 19 carry messages in the copy. Last has to stay below this number, or the start
// with the copy would have no messages to show for it.
constexpr int Recent = 20;
// Must be at least 50, since the server's page starts at PerChannel - 50.
constexpr int PerChannel = 200;
// The channel open when the person left: one of the copy's, read to its end
// (nothing unread), as the last channel usually is.
constexpr int Last = 1;
const QString Instance = QStringLiteral("https://chat.example.org");

// Eight hex digits padded with zeros, then a fixed tail: 26 gives
// 0000001a-0000-4000-8000-000000000000. Distinct indices therefore give distinct ids.
QString channelId(int i) { return QString("%1").arg(i, 8, 16, QChar('0')) + QStringLiteral("-0000-4000-8000-000000000000"); }

// Feeds both the snapshot and the server's replies, so the two starts work on the same channels.
// Every tenth one is direct (200 of 2000) and every fiftieth a favourite (40), which makes each
// favourite a direct channel too.
QJsonObject channelJson(int i)
{
    return QJsonObject{{"id", channelId(i)},
                       {"name", QString("canal-%1").arg(i)},
                       {"channelType", i % 10 == 0 ? "direct" : "public"},
                       {"isFavorite", i % 50 == 0},
                       {"createdAt", "2026-01-01T10:00:00Z"},
                       {"membershipsCount", 12},
                       {"lastMessageAt", "2026-12-01T10:00:00Z"},
                       {"lastMessagePreview", "Dernier message du fil, assez long pour ressembler à un vrai"},
                       {"lastMessageSenderName", "Zoé Martin"},
                       {"notificationPreference", "all_messages"}};
}

// The minute wraps at 60, so messages 0, 60, 120 and 180 of a channel share one createdAt; only
// the id and the place in the list tell them apart. Senders cycle through u-0 to u-6, and u-0 is
// the snapshot's own user.
QJsonObject messageJson(int channel, int i)
{
    QJsonObject o{{"id", QString("m-%1-%2").arg(channel).arg(i)},
                  {"channelId", channelId(channel)},
                  {"senderId", QString("u-%1").arg(i % 7)},
                  {"senderType", "User"},
                  {"senderName", "Zoé Martin"},
                  {"content", QString("Message %1 : une phrase ordinaire de longueur moyenne, avec **gras** et un lien "
                                      "https://example.org/page/%1 pour faire bonne mesure.")
                                  .arg(i)},
                  {"messageType", "text"},
                  {"createdAt", QString("2026-12-01T10:%1:00Z").arg(i % 60, 2, 10, QChar('0'))},
                  {"threadRepliesCount", 0},
                  {"reactions", QJsonArray{}}};
    // Ten of the 200 messages get an attachment; of the 50 the server sends, only 160 and 180 do.
    if (i % 20 == 0)
        o.insert("attachments", QJsonArray{QJsonObject{{"id", QString("a-%1").arg(i)},
                                                       {"url", "/files/a"},
                                                       {"name", "plan.pdf"},
                                                       {"contentType", "application/pdf"},
                                                       {"size", 123456}}});
    return o;
}

LocalCopySnapshot snapshot(int channels = Channels)
{
    LocalCopySnapshot s;
    s.instance = Instance;
    s.user.id = QStringLiteral("u-0");
    s.user.displayName = QStringLiteral("Anne");
    for (int i = 0; i < channels; ++i) {
        s.channels.append(Channel::fromJson(channelJson(i)));
        if (i % 3 == 0)
            s.unread.insert(channelId(i), i % 9 + 1);
        if (i % 7 == 0)
            s.mentions.insert(channelId(i), 1);
    }
    for (int c = 0; c < std::min(Recent, channels); ++c) {
        s.recent << channelId(c);
        MessageList list;
        for (int i = 0; i < PerChannel; ++i)
            list.append(std::make_shared<const Message>(Message::fromJson(messageJson(c, i))));
        s.messages.insert(channelId(c), list);
    }
    return s;
}

bool countsOneByOne = false;

// What the stores hold in the heap for a copy of `channels` channels (the
// same 20 channels of messages whatever the count), by malloc's count.
double heldBytes(int channels)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto chat = std::make_unique<ChatStore>();
    auto presence = std::make_unique<PresenceStore>();
    {
        const LocalCopySnapshot s = snapshot(channels);
        LocalCopyKeeper::fill(s, chat.get(), presence.get());
    }
    malloc_trim(0);
    return double(mallinfo2().uordblks) - double(before);
}

// The stores from the copy; with --counts-one-by-one, the list first and then
// one change per count.
void fillStores(const LocalCopySnapshot &s, ChatStore *chat, PresenceStore *presence)
{
    if (!countsOneByOne) {
        LocalCopyKeeper::fill(s, chat, presence);
        return;
    }
    LocalCopySnapshot rest = s;
    rest.unread.clear();
    rest.mentions.clear();
    LocalCopyKeeper::fill(rest, chat, presence);
    for (auto it = s.unread.cbegin(); it != s.unread.cend(); ++it)
        chat->setUnreadCount(it.key(), it.value());
    for (auto it = s.mentions.cbegin(); it != s.mentions.cend(); ++it)
        chat->setMentionCount(it.key(), it.value());
}

// Adds SQLite's write-ahead log and shared-memory files to the main one, as data may still sit in
// the log. A file that does not exist counts as 0.
qint64 filesSize(const QString &path)
{
    qint64 n = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        n += QFileInfo(path + suffix).size();
    return n;
}

// Sorts its own copy, so the caller's list keeps its order. For an even count it takes the upper
// middle value: with 10 runs, the sixth smallest. The list must not be empty.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Depth first through the visual children rather than the QObject tree, because an item shown in a
// view need not be a QObject child of it. The first match wins; a null start gives null.
QQuickItem *findItem(QQuickItem *from, const QString &name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// From the start (with or without reading the copy) to the first frame that
// shows the sidebar's rows and the last channel's messages; -1 when none
// came within 20 s.
double drawnMs(const QString &copyPath, const QString &baseUrl)
{
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    ProjectActivityStore projects;
    ApiClientOptions options;
    options.baseUrl = baseUrl;
    options.getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
    ApiClient client(options);
    ApiCatalogue catalogue(&client);
    catalogue.baseUrl = baseUrl;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    context.chat = &chat;
    context.presence = &presence;
    context.auth = &auth;
    context.projects = &projects;
    signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{&catalogue});
    context.setSession(signedIn.get());
    AppContext::setCurrent(&context);

    QElapsedTimer t;
    t.start();
    if (!copyPath.isEmpty()) {
        LocalCopy copy(copyPath);
        if (const auto held = copy.read(Instance))
            fillStores(*held, &chat, &presence);
    }
    // The start-up loads run either way.
    ChannelsLoader loader(CatalogueWiring::channelsLoader(&catalogue, &chat, &presence));
    auto loading = loader.fullLoad();
    ShellState shell;
    shell.setStores(&chat, &presence, &auth);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1200, 800);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Elvent.Conversation\n"
                      "Item {\n"
                      "  property var shell\n"
                      "  property string channelId\n"
                      "  anchors.fill: parent\n"
                      "  ChannelSidebar { objectName: \"bench-sidebar\"; width: 256; height: parent.height; shell: parent.shell }\n"
                      "  ChannelPage { x: 256; width: parent.width - 256; height: parent.height; channelId: parent.channelId }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/bench/Start.qml")));
    QObject *object = component.createWithInitialProperties(
        {{"shell", QVariant::fromValue(&shell)}, {"channelId", channelId(Last)}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        AppContext::setCurrent(nullptr);
        return -1;
    }
    root->setParentItem(window.contentItem());
    auto drawnNow = [&] {
        QQuickItem *view = findItem(root, QStringLiteral("message-list-view"));
        return shell.sidebar()->channels()->rowCount(QModelIndex()) > 0 && view && view->isVisible()
            && view->property("count").toInt() > 0;
    };
    double drawn = -1;
    bool ready = false;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { ready = drawnNow(); },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (ready && drawn < 0)
            drawn = t.nsecsElapsed() / 1e6;
    });
    window.show();
    QElapsedTimer limit;
    limit.start();
    while (drawn < 0 && limit.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.update();
    }
    QCoro::waitFor(std::move(loading));
    delete object;
    AppContext::setCurrent(nullptr);
    return drawn;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    FakeHost host;
    HostBridge::setCurrent(&host);
    QStringList args = app.arguments();
    countsOneByOne = args.removeAll(QStringLiteral("--counts-one-by-one")) > 0;
    const bool restartOnly = args.removeAll(QStringLiteral("--restart-only")) > 0;
    const int runs = std::max(1, args.value(1, QStringLiteral("10")).toInt());
    QTemporaryDir dir;
    TestHttpServer server;
    // A server farther away than 127.0.0.1 answers later; the loopback one at once.
    int answerAfterMs = 0;
    QByteArray channelsBody, showBody;
    server.setHandler([&](const RecordedRequest &req) -> CannedResponse {
        if (req.path.endsWith("/channels"))
            return {200, channelsBody, "application/json", answerAfterMs};
        if (req.path.endsWith("/directs"))
            return {200, "{\"channels\":[]}", "application/json", answerAfterMs};
        if (req.path.endsWith("/unread_counts"))
            return {200, "{\"unreadCounts\":{},\"mentionCounts\":{}}", "application/json", answerAfterMs};
        return {200, showBody, "application/json", answerAfterMs};
    });
    server.listen();
    auto serverLists = [&](int count) {
        QJsonArray channels;
        for (int i = 0; i < count; ++i)
            channels.append(channelJson(i));
        channelsBody = QJsonDocument(QJsonObject{{"channels", channels}}).toJson(QJsonDocument::Compact);
        QJsonArray page;
        for (int i = PerChannel - 50; i < PerChannel; ++i)
            page.append(messageJson(Last, i));
        showBody = QJsonDocument(QJsonObject{{"channel", channelJson(Last)},
                                             {"messages", page},
                                             {"hasMore", true},
                                             {"eventsSeq", 1}})
                       .toJson(QJsonDocument::Compact);
    };
    // A restart from the copy alone: the server answers after the first frame.
    auto restarts = [&] {
        for (const int count : {10, 1000, 20000}) {
            serverLists(count);
            answerAfterMs = 3000;
            QTemporaryDir at;
            const QString file = at.filePath(LocalCopy::defaultFileName());
            {
                LocalCopy copy(file);
                copy.write(snapshot(count));
                copy.waitForWrites();
            }
            QList<double> drawn;
            for (int r = 0; r < std::max(3, runs / 3); ++r)
                if (const double ms = drawnMs(file, server.baseUrl()); ms >= 0)
                    drawn << ms;
            std::printf("restart from the copy, %d channels%s: first frame with the sidebar and the channel: "
                        "median %.1f ms (%lld runs)\n",
                        count, countsOneByOne ? " (counts one by one)" : "", drawn.isEmpty() ? -1.0 : median(drawn),
                        (long long)drawn.size());
            std::fflush(stdout);
        }
    };
    if (restartOnly) {
        restarts();
        HostBridge::setCurrent(nullptr);
        return 0;
    }
    {
        const double few = heldBytes(Recent);
        const double many = heldBytes(Recent + 20000);
        std::printf("stores holding channels: %.0f bytes per channel (20 020 channels %.1f MiB, 20 %.1f MiB)\n",
                    (many - few) / 20000.0, many / 1048576.0, few / 1048576.0);
        std::fflush(stdout);
    }
    const QString path = dir.filePath(LocalCopy::defaultFileName());
    const LocalCopySnapshot s = snapshot();

    QList<double> writes, reads, fills, network;
    for (int r = 0; r < runs; ++r) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        {
            LocalCopy copy(path);
            QElapsedTimer t;
            t.start();
            copy.write(s);
            copy.waitForWrites();
            writes << t.nsecsElapsed() / 1e6;
        }
        LocalCopy copy(path);
        QElapsedTimer t;
        t.start();
        const auto back = copy.read(Instance);
        reads << t.nsecsElapsed() / 1e6;
        if (!back || back->channels.size() != Channels) {
            std::fprintf(stderr, "the copy did not read back\n");
            return 1;
        }
        ChatStore chat;
        PresenceStore presence;
        t.restart();
        const auto again = copy.read(Instance);
        fillStores(*again, &chat, &presence);
        fills << t.nsecsElapsed() / 1e6;
    }
    const qint64 size = filesSize(path);

    // Without the copy: what the first frame waits for from the server.
    serverLists(Channels);
    for (int r = 0; r < runs; ++r) {
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
        ApiClient client(options);
        ApiCatalogue catalogue(&client);
        ChatStore chat;
        PresenceStore presence;
        ChannelsLoader loader(CatalogueWiring::channelsLoader(&catalogue, &chat, &presence));
        QElapsedTimer t;
        t.start();
        auto loading = loader.fullLoad();
        auto showing = catalogue.channels.show(channelId(Last));
        QCoro::waitFor(std::move(loading));
        const ChannelPage first = QCoro::waitFor(std::move(showing));
        chat.setMessages(channelId(Last), first.messages);
        network << t.nsecsElapsed() / 1e6;
        if (chat.channels().size() != Channels || chat.messages(channelId(Last)).size() != 50) {
            std::fprintf(stderr, "the loads did not fill the stores\n");
            return 1;
        }
    }

    std::printf("copy of %d channels and %d x %d messages: %.2f MiB on disk\n", Channels, Recent, PerChannel,
                size / 1048576.0);
    std::printf("write (writer thread): median %.1f ms\n", median(writes));
    std::printf("read: median %.1f ms\n", median(reads));
    std::printf("stores ready with the copy (read and fill): median %.1f ms\n", median(fills));
    std::printf("stores ready without it (loads from 127.0.0.1): median %.1f ms\n", median(network));

    // Drawn: the same two starts with the views. The copy left by the runs
    // above is read again each time.
    for (const int after : {0, 300}) {
        answerAfterMs = after;
        QList<double> drawnCopy, drawnServer;
        for (int r = 0; r < runs; ++r) {
            const double with = drawnMs(path, server.baseUrl());
            const double without = drawnMs(QString(), server.baseUrl());
            if (with >= 0)
                drawnCopy << with;
            if (without >= 0)
                drawnServer << without;
        }
        std::printf("server answering after %d ms: sidebar and last channel drawn with the copy: median %.1f ms, "
                    "without it: median %.1f ms\n",
                    after, drawnCopy.isEmpty() ? -1.0 : median(drawnCopy),
                    drawnServer.isEmpty() ? -1.0 : median(drawnServer));
    }
    std::printf("(%d runs)\n", runs);
    restarts();
    HostBridge::setCurrent(nullptr);
    return 0;
}
