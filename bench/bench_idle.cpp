// An idle window with a mission waiting for the person: the sidebar (a mission
// row whose status dot shows "waiting", regular channels) beside an open
// channel page whose messages are in the store, offscreen, software scene
// graph (few rows, so the mission row is in view). After a settling second, frames drawn and CPU time used (the whole
// process) over 10 s, the window active and then inactive (another window
// active). --endless-pulse adds, beside the dot, an 8-pixel mark pulsing with
// an endless opacity animation, as the dot once did, for a figure to compare.
// Usage: bench_idle [SECONDS] [--endless-pulse]
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "FakeHost.h"
#include "HostBridge.h"
#include "ShellState.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The index as eight hexadecimal digits in front of a fixed tail: 1 gives
// "00000001-0000-4000-8000-000000000000".
QString channelId(int i) { return QString("%1").arg(i, 8, 16, QChar('0')) + QStringLiteral("-0000-4000-8000-000000000000"); }

QJsonObject channelJson(int i)
{
    QJsonObject o{{"id", channelId(i)},
                  {"name", QString("canal-%1").arg(i)},
                  {"channelType", i == 0 ? "mission" : "public"},
                  {"createdAt", "2026-01-01T10:00:00Z"},
                  {"membershipsCount", 12},
                  {"notificationPreference", "all_messages"}};
    // Only channel 0 carries mission data. Its "needs_input" status is there for the sidebar's
    // dot, which main() looks for before it measures.
    if (i == 0)
        o.insert("metadata", QJsonObject{{"mission", QJsonObject{{"mission_id", "m-1"},
                                                                 {"agent_name", "Agent"},
                                                                 {"tarsel_status", "needs_input"}}}});
    return o;
}

// The same arguments give the same message, so the server's page and the store's list agree.
// Message 7 of channel 1 is "m-1-7", from "u-1", at 10:07; the minutes rise without wrapping for
// the 50 messages used here.
QJsonObject messageJson(int channel, int i)
{
    return QJsonObject{{"id", QString("m-%1-%2").arg(channel).arg(i)},
                       {"channelId", channelId(channel)},
                       {"senderId", QString("u-%1").arg(i % 3)},
                       {"senderType", "User"},
                       {"senderName", "Zoé Martin"},
                       {"content", QString("Message %1 : une phrase ordinaire.").arg(i)},
                       {"messageType", "text"},
                       {"createdAt", QString("2026-12-01T10:%1:00Z").arg(i % 60, 2, 10, QChar('0'))},
                       {"threadRepliesCount", 0},
                       {"reactions", QJsonArray{}}};
}

// User plus system time of the whole process, its threads included, so only differences between
// two calls are of use. 1 s and 250 000 µs give 1250 ms.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Searches depth first through the visual children, not the QObject children, so it also reaches
// items that a view created and placed in its content. The first match wins.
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

// Waits with the event loop running, unlike a sleep, so timers, animations, network answers and
// frames go on as in an idle application.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is made, because its constructor chooses the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    // Taken out of the list first, so the seconds are the first remaining argument whichever order
    // the two were given in. Text that is not a number becomes 0 and is raised to 1.
    const bool endless = args.removeAll(QStringLiteral("--endless-pulse")) > 0;
    const int seconds = std::max(1, args.value(1, QStringLiteral("10")).toInt());
    FakeHost host;
    HostBridge::setCurrent(&host);

    // A regular channel is open, not the mission at index 0, so the mission appears through its
    // sidebar row.
    constexpr int Open = 1;
    QList<Channel> channels;
    for (int i = 0; i < 8; ++i)
        channels.append(Channel::fromJson(channelJson(i)));
    // The same 50 messages are built twice: as JSON for the server's answer and as objects for the
    // store. A page that loads its channel again then gets what it already shows.
    QJsonArray page;
    MessageList held;
    for (int i = 0; i < 50; ++i) {
        page.append(messageJson(Open, i));
        held.append(std::make_shared<const Message>(Message::fromJson(messageJson(Open, i))));
    }
    const QByteArray showBody = QJsonDocument(QJsonObject{{"channel", channelJson(Open)},
                                                          {"messages", page},
                                                          {"hasMore", false},
                                                          {"eventsSeq", 1}})
                                    .toJson(QJsonDocument::Compact);
    TestHttpServer server;
    server.setHandler([&](const RecordedRequest &req) -> CannedResponse {
        // Requests below this channel get the prepared page, except those for its projects; they
        // and the remaining requests get an empty object.
        if (req.path.contains(("/channels/" + channelId(Open)).toUtf8()) && !req.path.contains("/projects"))
            return {200, showBody, "application/json", 0};
        return {200, "{}", "application/json", 0};
    });
    server.listen();

    // The stores, client and context are declared before the engine and the window, so on return
    // they are destroyed after them, while QML may still refer to them.
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    ProjectActivityStore projects;
    ApiClientOptions options;
    options.baseUrl = server.baseUrl();
    options.getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
    ApiClient client(options);
    ApiCatalogue catalogue(&client);
    catalogue.baseUrl = server.baseUrl();
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    context.chat = &chat;
    context.presence = &presence;
    context.auth = &auth;
    context.projects = &projects;
    signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{&catalogue});
    context.setSession(signedIn.get());
    // Made current before the views are created, and cleared only once they have been deleted.
    AppContext::setCurrent(&context);
    chat.setChannels(channels);
    chat.setMessageList(channelId(Open), held);

    ShellState shell;
    shell.setStores(&chat, &presence, &auth);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1200, 800);
    QQmlComponent component(&engine);
    // The sidebar takes 256 of the window's 1200 pixels and the page the other 944. The optional
    // mark sits at x 240, over the sidebar's right edge, and one full pulse takes 1.6 s.
    component.setData(QByteArray("import QtQuick\nimport Elvent.Conversation\n"
                                 "Item {\n"
                                 "  property var shell\n"
                                 "  property string channelId\n"
                                 "  anchors.fill: parent\n"
                                 "  ChannelSidebar { width: 256; height: parent.height; shell: parent.shell }\n"
                                 "  ChannelPage { x: 256; width: parent.width - 256; height: parent.height; "
                                 "channelId: parent.channelId }\n")
                          + (endless ? "  Rectangle { x: 240; y: 8; width: 8; height: 8; radius: 4; color: \"orange\"\n"
                                       "    SequentialAnimation on opacity { loops: Animation.Infinite\n"
                                       "      NumberAnimation { to: 0.35; duration: 800 }\n"
                                       "      NumberAnimation { to: 1; duration: 800 } } }\n"
                                     : "")
                          + "}\n",
                      QUrl(QStringLiteral("qrc:/bench/Idle.qml")));
    // Made inside the window, as the app makes its views.
    QObject *object = component.beginCreate(engine.rootContext());
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Properties and visual parent are set between beginCreate() and completeCreate(), so the
    // components complete with a shell, a channel and a parent to fill.
    component.setInitialProperties(root, {{"shell", QVariant::fromValue(&shell)}, {"channelId", channelId(Open)}});
    root->setParentItem(window.contentItem());
    component.completeCreate();
    int frames = 0;
    // Naming the window as context makes the lambda run in the window's thread, so a plain int is
    // enough for the count.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    window.show();
    window.requestActivate();
    // Time for the window to load and draw its first frames before the dot is looked for; without
    // the dot the figures would describe another scene, so the run ends with 1.
    spin(1500);
    if (!findItem(root, QStringLiteral("mission-status-dot"))) {
        std::fprintf(stderr, "no mission status dot shown\n");
        return 1;
    }

    auto measure = [&](const char *what) {
        // Lets the work caused by showing windows or changing the active one die down; the counter
        // and the CPU reading are taken only after it.
        spin(1000);
        frames = 0;
        const double cpu0 = cpuMs();
        QElapsedTimer t;
        t.start();
        spin(seconds * 1000);
        // The share is computed from the time really elapsed, since the loop may end a little
        // late: 50 ms of CPU in 10 000 ms is 0.50 %. Several busy threads could take it above 100.
        const double wall = t.elapsed();
        const double cpu = cpuMs() - cpu0;
        std::printf("idle, window %s%s: %d frames in %d s, CPU %.0f ms (%.2f %% of a core)\n", what,
                    endless ? " (endless pulse)" : "", frames, seconds, cpu, 100.0 * cpu / wall);
        // Shows the first result before the second measurement begins, even when the output goes
        // to a pipe.
        std::fflush(stdout);
    };
    // The label comes from what the window reports, not from what was requested, so a platform
    // that does not activate it shows in the output.
    measure(window.isActive() ? "active" : "(not reported active)");
    // A second window asks for activation to take it from the first; the label below again tells
    // whether that happened.
    QWindow other;
    other.resize(10, 10);
    other.show();
    other.requestActivate();
    spin(300);
    measure(window.isActive() ? "(still active)" : "inactive");
    // setParentItem() gives a visual parent, not an owner, so the tree is deleted by hand, while
    // the shell, the stores and the current context still exist.
    delete object;
    AppContext::setCurrent(nullptr);
    HostBridge::setCurrent(nullptr);
    return 0;
}
