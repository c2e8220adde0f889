// The channel page under slow answers, against a local server: a live message
// arriving while the first page (or a refresh) is on its way, shown or not
// over 20 trials each; and the time from opening a channel whose pictures
// answer late to the frame where the newest row is in view and stays there.
// Prints one line per measure.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "ChannelController.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "TestHttpServer.h"
#include "realtime/EventDispatcher.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The number decides everything: the id is padded to four digits and the times are one minute
// apart, so a larger n is always newer. For n = 49 the id is m0049, the sender u1 and the time
// 2,940 seconds after the base.
QJsonObject message(int n, bool picture = false)
{
    QJsonObject o{{"id", u"m%1"_s.arg(n, 4, 10, QChar('0'))},
                  {"channelId", "c1"},
                  {"senderId", u"u%1"_s.arg(n % 3)},
                  {"senderName", u"Personne %1"_s.arg(n % 3)},
                  {"senderType", "User"},
                  {"content", u"Message %1"_s.arg(n)},
                  {"messageType", "text"},
                  {"createdAt", QDateTime::fromSecsSinceEpoch(1'800'000'000 + n * 60, Qt::UTC).toString(Qt::ISODate)}};
    // The picture's address is a path on the server itself, which the handler in Services answers
    // under /img/.
    if (picture)
        o.insert("attachments", QJsonArray{QJsonObject{{"id", u"a%1"_s.arg(n)}, {"name", u"photo-%1.png"_s.arg(n)},
                                                       {"url", u"/img/%1.png"_s.arg(n)}, {"contentType", "image/png"}}});
    return o;
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A local server with the stores, client and session around it, made afresh for each trial so that
// no held message carries over. Members are destroyed in reverse order, so the session goes before
// the catalogue, client and stores it was built on. The handler keeps this object's address, so it
// must stay where it was made.
struct Services {
    TestHttpServer server;
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    // The handler reads this at each request, so a caller can let one page through at once and
    // delay the next by changing it in between.
    int pageDelayMs = 0;
    bool pictures = false;
    QByteArray picture = png(900, 600);

    Services()
    {
        // The page holds messages 0 to 49. With pictures on, every fifth has one, which makes ten,
        // from message 0 to message 45; the newest row itself has none, but the rows above it can
        // still change height.
        server.setHandler([this](const RecordedRequest &r) -> CannedResponse {
            QJsonArray page;
            for (int n = 0; n < 50; ++n)
                page.append(message(n, pictures && n % 5 == 0));
            if (r.path.startsWith("/img/"))
                return {200, picture, "image/png", 600};
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1")
                return {200, json({{"channel", QJsonObject{{"id", "c1"}, {"name", "général"}, {"channelType", "public"}}},
                                   {"messages", page}, {"hasMore", true}, {"eventsSeq", 1}}),
                        "application/json", pageDelayMs};
            if (r.method == "GET" && r.path == "/elvent/api/v1/channels/c1/messages")
                return {200, json({{"messages", page}, {"hasMore", true}}), "application/json", pageDelayMs};
            if (r.path.endsWith("/active_project"))
                return {200, json({{"project", QJsonValue::Null}})};
            return {200, "{}"};
        });
        // The server listens before its address is read for the client and the catalogue.
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        CurrentUser me;
        me.id = "me";
        me.displayName = "Moi";
        auth.setUser(std::make_shared<const CurrentUser>(me));
        context.chat = &chat;
        context.presence = &presence;
        context.projects = &projects;
        context.auth = &auth;
        // The session is given a plain pointer; the catalogue stays owned by this object.
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        AppContext::setCurrent(&context);
    }
    // Runs before any member is destroyed, so the current context never points at stores that are
    // gone.
    ~Services() { AppContext::setCurrent(nullptr); }

    // A new message event from the channel stream, as the dispatcher applies it.
    void live(EventDispatcher &dispatcher, int n)
    {
        const QJsonObject event{{"type", "new_message"}, {"message", message(n)}};
        dispatcher.dispatch(event, DispatchOptions::channelStream(u"c1"_s, u"me"_s, &projects));
    }
};

// Page answered after 800 ms, a live message 300 ms in: is it held afterwards?
int liveDuringSlowPage(bool refresh, int trials)
{
    // Each trial is judged by what the store holds at the end, not by what is painted; no window
    // is needed.
    int shown = 0;
    for (int t = 0; t < trials; ++t) {
        Services s;
        // The dispatcher and the page are declared after the services they use, so they are
        // destroyed first.
        EventDispatcher dispatcher(&s.chat, &s.presence);
        ChannelController page;
        page.setWindowFocused(true);
        // A refresh needs a first page already in place: that one is answered without delay and
        // waited for, and only then is the delay set. In the other case the delay is set before
        // the channel is opened, so the first page itself is the slow one.
        if (refresh) {
            page.setChannelId(u"c1"_s);
            page.componentComplete();
            if (!QTest::qWaitFor([&] { return !page.loading(); }, 5000))
                std::printf("  (trial %d: the first page never came)\n", t);
            s.pageDelayMs = 800;
            page.refresh();
        } else {
            s.pageDelayMs = 800;
            page.setChannelId(u"c1"_s);
            page.componentComplete();
        }
        // Numbers from 100 up lie outside the page's 0 to 49, so finding m0100 in the store proves
        // that the live event put it there and that the page did not remove it.
        const int n = 100 + t;
        // Counted from the request: the event at 300 ms, the answer at 800 ms, the check at 1,200
        // ms, which leaves 400 ms for the answer to be applied.
        QTimer::singleShot(300, &s.chat, [&] { s.live(dispatcher, n); });
        // The answer has arrived and been applied.
        QTest::qWait(1200);
        shown += s.chat.message(u"c1"_s, message(n).value("id").toString()) != nullptr;
    }
    return shown;
}

// From creating the page to the frame where the newest row is in view, and
// still is once every picture has arrived.
double openToNewestRow(QQmlEngine &engine, QQuickWindow &window)
{
    // Declared before the page so that the page is destroyed while the stores and the server still
    // exist.
    Services s;
    s.pictures = true;
    // Started before the component is compiled, so loading the QML types counts in the opening
    // time.
    QElapsedTimer clock;
    clock.start();
    QQmlComponent component(&engine);
    component.setData("import QtQuick; import Elvent.Conversation; ChannelPage { anchors.fill: parent }", QUrl());
    std::unique_ptr<QQuickItem> page(
        qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"channelId"_s, u"c1"_s}})));
    if (!page)
        return -1;
    page->setParentItem(window.contentItem());
    // The row must lie wholly inside the view, with half a pixel of tolerance at each edge for
    // rounding. Both items are looked up at every call, since the view may create or replace its
    // rows while it waits.
    const auto newestInView = [&] {
        QQuickItem *view = findItem(page.get(), u"message-list-view"_s, true);
        QQuickItem *row = view ? findItem(view, u"message-m0049"_s, true) : nullptr;
        if (!row)
            return false;
        const QPointF top = row->mapToItem(view, QPointF(0, 0));
        return top.y() >= -0.5 && top.y() + row->height() <= view->height() + 0.5;
    };
    double firstSeen = -1;
    // The test runs between rounds of event handling and keeps only the first time it succeeds.
    if (!QTest::qWaitFor([&] {
            if (newestInView() && firstSeen < 0)
                firstSeen = double(clock.nsecsElapsed()) / 1e6;
            return firstSeen >= 0;
        }, 10000))
        std::printf("  (the newest row never came into view)\n");
    // Pictures answer after 600 ms, so this pause outlasts them.
    QTest::qWait(1500); // every picture has arrived
    const bool stays = newestInView();
    std::printf("  newest row still in view after the pictures arrived: %s\n", stays ? "yes" : "no");
    return stays ? firstSeen : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the first window chooses its scene graph.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int trials = 20;
    std::printf("live message during a delayed open: shown %d of %d\n", liveDuringSlowPage(false, trials), trials);
    std::printf("live message during a delayed refresh: shown %d of %d\n", liveDuringSlowPage(true, trials), trials);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("(the window was never exposed)\n");
    // The five openings share one engine and one window, so the later ones find the QML types
    // already loaded.
    QList<double> opens;
    for (int i = 0; i < 5; ++i)
        opens.append(openToNewestRow(engine, window));
    // With five sorted values, index 2 is the median and the last is the slowest.
    std::sort(opens.begin(), opens.end());
    std::printf("open with late pictures to the newest row in view: median %.1f ms, worst %.1f ms (-1: lost)\n",
                opens.at(opens.size() / 2), opens.last());
    return 0;
}
