// The thread panel of the channel page on the software scene graph, against a
// local server holding a thread of 2 000 replies (pages of 50): opening it to
// the first frame that shows its replies (first page from the server, then
// again once the store holds them all), paging back through it to its first
// reply one scroll step per frame, and a live reply to the frame that shows it.
// The channel itself is held in the store (the page is not told of the
// server), so that only the thread's pages travel. Prints one line per measure.
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "QmlModules.h"
#include "TestHttpServer.h"
#include "realtime/EventDispatcher.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString channelId = u"0f3e2a1b-aaaa-4bbb-8ccc-123456789abc"_s;
const QString meId = u"00000000-aaaa-4bbb-8ccc-000000000001"_s;
constexpr int Replies = 2000;
constexpr int Page = 50;

QString uuid(qint64 n)
{
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u), 8, 16, QChar(u'0')).arg(n, 12, 16, QChar(u'0'));
}
// The number of a reply from its id (the last group of digits).
int numberOf(const QString &id)
{
    bool ok = false;
    const int n = id.section(u'-', -1).toInt(&ok, 16);
    return ok ? n : -1;
}

QString timeText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + second, Qt::UTC).toString(Qt::ISODateWithMs);
}

const QStringList people{u"Camille Dupont"_s, u"Léa Martin"_s, u"Hugo Bernard"_s, u"Nadia Petit"_s};

QJsonObject parentJson()
{
    return {{u"id"_s, uuid(1'000'000)}, {u"channelId"_s, channelId}, {u"senderId"_s, meId},
            {u"senderType"_s, u"User"_s}, {u"senderName"_s, people.first()},
            {u"content"_s, u"On fait le point sur la **migration** ici."_s}, {u"messageType"_s, u"text"_s},
            {u"createdAt"_s, timeText(0)}, {u"threadRepliesCount"_s, Replies}};
}

QJsonObject replyJson(int n)
{
    static const QStringList texts{
        u"Je regarde la partie %1 cet après-midi."_s,
        u"Voici le détail : https://docs.example.org/migration/%1 _à relire_."_s,
        u"- étape %1\n- étape suivante\n- **bloquant** ?"_s,
        u"Ok pour moi 👍"_s,
        u"Petit correctif :\n```\nconst reste = total - fait; // %1\n```"_s,
    };
    const QString text = texts.at(n % texts.size());
    const int sender = (n / 2) % people.size();
    return {{u"id"_s, uuid(n)}, {u"channelId"_s, channelId}, {u"parentId"_s, uuid(1'000'000)},
            {u"senderId"_s, uuid(2'000'000 + sender)}, {u"senderType"_s, u"User"_s},
            {u"senderName"_s, people.at(sender)},
            {u"content"_s, text.contains(u"%1"_s) ? text.arg(n) : text}, {u"messageType"_s, u"text"_s},
            {u"createdAt"_s, timeText(60 + n * 30)}};
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Draws the window's next frame (events first, then polish, sync and render,
// as grabbing does); returns the time it took in ms. Waiting for a swapped
// frame stalls on this off-screen window once the page holds a thread, so
// the frame is drawn on demand.
double nextFrame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    if (window->grabWindow().isNull())
        std::fprintf(stderr, "no frame\n");
    return double(t.nsecsElapsed()) / 1e6;
}

struct Stats {
    qint64 count = 0, over16 = 0;
    double median = 0, p95 = 0, worst = 0;
    static Stats of(QList<double> v)
    {
        Stats s;
        if (v.isEmpty())
            return s;
        std::sort(v.begin(), v.end());
        s.count = v.size();
        s.over16 = std::count_if(v.begin(), v.end(), [](double ms) { return ms > 16.0; });
        s.median = v.at(v.size() / 2);
        s.p95 = v.at(qsizetype(v.size() * 0.95));
        s.worst = v.last();
        return s;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);

    TestHttpServer server;
    server.setHandler([](const RecordedRequest &r) -> CannedResponse {
        const QUrlQuery query(QString::fromUtf8(r.query));
        if (r.method == "GET" && r.path == "/elvent/api/v1/channels/" + channelId.toUtf8())
            return {200, json({{"channel", QJsonObject{{"id", channelId}, {"name", "migration"}, {"channelType", "public"}}},
                               {"messages", QJsonArray{parentJson()}}, {"hasMore", false}, {"eventsSeq", 1}})};
        if (r.method == "GET" && r.path == "/elvent/api/v1/channels/" + channelId.toUtf8() + "/messages") {
            if (!query.hasQueryItem(u"parent_id"_s))
                return {200, json({{"messages", QJsonArray{parentJson()}}, {"hasMore", false}})};
            const QString before = query.queryItemValue(u"before"_s);
            const int end = before.isEmpty() ? Replies : numberOf(before);
            const int start = std::max(0, end - Page);
            QJsonArray page;
            for (int n = start; n < end; ++n)
                page.append(replyJson(n));
            return {200, json({{"messages", page}, {"hasMore", start > 0}})};
        }
        if (r.path.endsWith("/active_project"))
            return {200, json({{"project", QJsonValue::Null}})};
        return {200, "{}"};
    });
    server.listen();

    ApiClientOptions options;
    options.baseUrl = server.baseUrl();
    options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
    ApiClient client(options);
    ApiCatalogue catalogue(&client);
    catalogue.baseUrl = server.baseUrl();
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    CurrentUser me;
    me.id = meId;
    me.displayName = people.first();
    auth.setUser(std::make_shared<const CurrentUser>(me));
    chat.setAccount({server.baseUrl(), meId});
    AppContext context;
    context.chat = &chat;
    context.presence = &presence;
    context.projects = &projects;
    context.auth = &auth;
    AppContext::setCurrent(&context);
    chat.setChannels({Channel::fromJson(QJsonObject{{u"id"_s, channelId}, {u"name"_s, u"migration"_s},
                                                    {u"channelType"_s, u"public"_s}})});
    // The channel shows what the store holds (its parent message); only the
    // thread asks the server, which the page's controller is not told of.
    chat.setMessages(channelId, {Message::fromJson(parentJson())});

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    nextFrame(&window);
    QQmlComponent component(&engine);
    component.setData("import QtQuick; import Elvent.Conversation; ChannelPage { anchors.fill: parent }", QUrl());
    QQuickItem *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"channelId"_s, channelId}}));
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    QObject *controller = page->property("controller").value<QObject *>();
    QObject *state = controller->property("pageState").value<QObject *>();
    if (!QTest::qWaitFor([&] { return !controller->property("loading").toBool(); }, 10000))
        std::fprintf(stderr, "the channel never loaded\n");
    nextFrame(&window);
    nextFrame(&window);
    SignedInSession session(SignedInSession::Parts{&catalogue});
    context.setSession(&session);

    const QString parentId = uuid(1'000'000);
    QQuickItem *list = nullptr;
    const auto openTo = [&](int rows) {
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(state, "openThread", Q_ARG(QString, parentId));
        const bool shown = QTest::qWaitFor([&] {
            list = page->findChild<QQuickItem *>(u"thread-replies"_s);
            return list && list->isVisible() && list->property("count").toInt() >= rows;
        }, 20000);
        if (!shown)
            std::fprintf(stderr, "the thread never showed %d replies\n", rows);
        nextFrame(&window);
        return double(t.nsecsElapsed()) / 1e6;
    };

    // Opening: the first page comes from the server.
    const double coldMs = openTo(Page);
    std::printf("open a %d-reply thread to its first frame (first page of %d from the local server): %.1f ms\n", Replies,
                Page, coldMs);

    // Paging back: the view scrolls up one step of 90 px per frame; the top
    // in reach asks for the page before, until the first reply is in.
    QList<double> frames;
    QElapsedTimer paging;
    paging.start();
    int guard = 0;
    while (list && guard++ < 10000) {
        const double top = list->property("originY").toDouble();
        const double y = list->property("contentY").toDouble();
        if (list->property("count").toInt() >= Replies && y <= top + 1)
            break;
        // Held at the top while a page is on its way: a small move down and
        // up again, as a wheel turned on at the top would.
        list->setProperty("contentY", y <= top + 1 ? top + 10 : std::max(top, y - 90));
        frames.append(nextFrame(&window));
    }
    const double pagingMs = double(paging.nsecsElapsed()) / 1e6;
    const Stats pagingStats = Stats::of(frames);
    std::printf("page back to the first reply: %d replies in %.0f ms, %lld frames, %lld over 16 ms, median %.1f ms,"
                " p95 %.1f ms, worst %.1f ms\n",
                list ? list->property("count").toInt() : 0, pagingMs, pagingStats.count, pagingStats.over16,
                pagingStats.median, pagingStats.p95, pagingStats.worst);

    // Opened again: the store holds all 2 000 replies and shows them at once.
    QMetaObject::invokeMethod(state, "closeThread");
    nextFrame(&window);
    nextFrame(&window);
    const double heldMs = openTo(Replies);
    std::printf("open it again with its %d replies held to the first frame: %.1f ms\n", Replies, heldMs);
    QTest::qWait(200);
    nextFrame(&window);

    // A live reply, from the socket's text to the frame that shows it.
    EventDispatcher dispatcher(&chat, &presence);
    const DispatchOptions dispatch = DispatchOptions::channelStream(channelId, meId, &projects);
    QList<double> live;
    for (int i = 0; i < 20; ++i) {
        const int before = list->property("count").toInt();
        const QByteArray wire =
            json(QJsonObject{{u"type"_s, u"new_message"_s}, {u"message"_s, replyJson(Replies + i)}});
        QElapsedTimer t;
        t.start();
        dispatcher.dispatch(QJsonDocument::fromJson(wire).object(), dispatch);
        if (list->property("count").toInt() != before + 1)
            std::fprintf(stderr, "the live reply did not reach the thread\n");
        nextFrame(&window);
        live.append(double(t.nsecsElapsed()) / 1e6);
        QTest::qWait(30);
    }
    const Stats liveStats = Stats::of(live);
    std::printf("live reply to its frame: median %.1f ms, p95 %.1f ms, worst %.1f ms (%lld replies)\n", liveStats.median,
                liveStats.p95, liveStats.worst, liveStats.count);
    const bool atEnd = list->property("atYEnd").toBool();
    std::printf("the view follows the live replies at its end: %s\n", atEnd ? "yes" : "no");

    delete page;
    context.setSession(nullptr);
    AppContext::setCurrent(nullptr);
    return 0;
}
