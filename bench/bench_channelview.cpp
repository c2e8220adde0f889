// The channel view on the software scene graph with a held channel of 10 000
// messages (marks, links, mentions, some code, attachments and reactions):
// opening to the first frame, frames while scrolling from the end to the
// start, resident memory of the open view, and a live event to its frame.
// Prints one line per measure.
#include "AppContext.h"
#include "AuthStore.h"
#include "QmlModules.h"
#include "realtime/EventDispatcher.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"

#include <QDateTime>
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
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString channelId = u"0f3e2a1b-aaaa-4bbb-8ccc-123456789abc"_s;

QString uuid(qint64 n)
{
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u), 8, 16, QChar(u'0')).arg(n, 12, 16, QChar(u'0'));
}

QString timeText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + second, Qt::UTC).toString(Qt::ISODateWithMs);
}

const QStringList people{u"Camille Dupont"_s, u"Léa Martin"_s, u"Hugo Bernard"_s, u"Nadia Petit"_s, u"Julien Roux"_s};

QJsonObject messageJson(qint64 n)
{
    static const QStringList texts{
        u"Bonjour @[Léa](0a1b-2c3d), la version %1 est prête : **merci** de relire avant midi."_s,
        u"J'ai mis le compte rendu ici : https://docs.example.org/cr/%1 _à relire_."_s,
        u"Petit correctif :\n```\nconst total = items.reduce((a, b) => a + b.prix, 0); // %1\n```"_s,
        u"Ok pour moi 👍"_s,
        u"- point %1\n- point suivant\n- ~~ancien point~~"_s,
        u"Le ticket n°%1 est résolu, je ferme."_s,
    };
    const qint64 sender = (n / 3) % people.size(); // runs of three from one sender: grouped rows
    QJsonObject o{
        {u"id"_s, uuid(n)},
        {u"channelId"_s, channelId},
        {u"senderId"_s, uuid(sender + 1'000'000)},
        {u"senderType"_s, n % 29 == 0 ? u"Agents::Agent"_s : u"User"_s},
        {u"senderName"_s, people.at(sender)},
        {u"content"_s, texts.at(n % texts.size()).contains(u"%1"_s) ? texts.at(n % texts.size()).arg(n) : texts.at(n % texts.size())},
        {u"messageType"_s, n % 29 == 0 ? u"agent_response"_s : u"text"_s},
        {u"createdAt"_s, timeText(n * 97)},
    };
    if (n % 11 == 0)
        o.insert(u"reactions"_s, QJsonArray{QJsonObject{{u"emoji"_s, u"👀"_s}, {u"count"_s, 2}, {u"actorIds"_s, QJsonArray{uuid(1'000'001)}}}});
    if (n % 37 == 0)
        o.insert(u"attachments"_s, QJsonArray{QJsonObject{{u"id"_s, uuid(n + 5'000'000)}, {u"name"_s, u"rapport-%1.pdf"_s.arg(n)},
                                                         {u"url"_s, u"/uploads/r%1.pdf"_s.arg(n)}, {u"contentType"_s, u"application/pdf"_s},
                                                         {u"size"_s, 123456}}});
    return o;
}

qint64 residentKb()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Waits for the next frame the window puts on screen; returns its wait in ms.
double nextFrame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->requestUpdate();
    QTest::qWaitFor([&] { return swapped; }, 5000);
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

QQuickItem *findObject(QQuickItem *root, const QString &name)
{
    return root->findChild<QQuickItem *>(name);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;

    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    CurrentUser me;
    me.id = uuid(1'000'000);
    me.displayName = people.first();
    auth.setUser(std::make_shared<const CurrentUser>(me));
    AppContext context;
    context.chat = &chat;
    context.presence = &presence;
    context.projects = &projects;
    context.auth = &auth;
    AppContext::setCurrent(&context);
    chat.setChannels({Channel::fromJson(QJsonObject{{u"id"_s, channelId}, {u"name"_s, u"support"_s},
                                                    {u"channelType"_s, u"public"_s}, {u"topic"_s, u"Tickets clients"_s},
                                                    {u"membershipsCount"_s, 12}})});
    QList<Message> held;
    held.reserve(count);
    for (int i = 0; i < count; ++i)
        held.append(Message::fromJson(messageJson(i)));
    chat.setMessages(channelId, held);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1200, 800);
    window.show();
    QTest::qWaitForWindowExposed(&window);
    nextFrame(&window);

    // The signed-in frame without the channel view.
    QQmlComponent frame(&engine);
    frame.setData("import QtQuick; import Elvent.Conversation; Item { anchors.fill: parent }", QUrl());
    QQuickItem *empty = qobject_cast<QQuickItem *>(frame.create());
    empty->setParentItem(window.contentItem());
    nextFrame(&window);
    nextFrame(&window);
    const qint64 before = residentKb();

    // Opening: ask for the page, then wait for the frame that shows its rows.
    QElapsedTimer opening;
    opening.start();
    QQmlComponent pageComponent(&engine);
    pageComponent.setData("import QtQuick; import Elvent.Conversation; ChannelPage { anchors.fill: parent }", QUrl());
    QQuickItem *page = qobject_cast<QQuickItem *>(pageComponent.createWithInitialProperties({{u"channelId"_s, channelId}}));
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(pageComponent.errorString()));
        return 1;
    }
    page->setParentItem(window.contentItem());
    QQuickItem *listView = nullptr;
    QTest::qWaitFor([&] {
        listView = findObject(page, u"message-list-view"_s);
        return listView && listView->property("count").toInt() == count && listView->isVisible();
    }, 20000);
    nextFrame(&window);
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    QTest::qWait(100);
    nextFrame(&window);
    const qint64 after = residentKb();
    if (listView)
        std::printf("list %.0fx%.0f, content %.0f, delegates %lld\n", listView->width(), listView->height(),
                    listView->property("contentHeight").toDouble(),
                    qint64(listView->property("contentItem").value<QQuickItem *>()->childItems().size()));
    std::printf("open %d messages to first frame: %.1f ms\n", count, openMs);
    std::printf("resident memory of the open view: %.1f MB (signed-in frame %.1f MB)\n", double(after - before) / 1024.0,
                double(before) / 1024.0);

    // Scrolling from the end to the start, one step per frame.
    if (listView) {
        QList<double> frames;
        const double step = 90;
        double y = listView->property("contentY").toDouble();
        const double top = listView->property("originY").toDouble();
        int guard = 0;
        while (y > top && guard++ < 200000) {
            y = std::max(top, y - step);
            listView->setProperty("contentY", y);
            frames.append(nextFrame(&window));
            // Older rows measured on the way can move the origin.
            y = listView->property("contentY").toDouble();
            if (y <= listView->property("originY").toDouble() + 1)
                break;
        }
        std::sort(frames.begin(), frames.end());
        const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; });
        std::printf("scroll end to start: %lld frames, %lld over 16 ms, median %.1f ms, p95 %.1f ms, worst %.1f ms\n",
                    qint64(frames.size()), qint64(over), frames.isEmpty() ? 0 : frames.at(frames.size() / 2),
                    frames.isEmpty() ? 0 : frames.at(qsizetype(frames.size() * 0.95)), frames.isEmpty() ? 0 : frames.last());
        QMetaObject::invokeMethod(listView, "positionViewAtEnd");
        nextFrame(&window);
        nextFrame(&window);
    }

    // A live event: from the socket's text to the frame that shows its row.
    EventDispatcher dispatcher(&chat, &presence);
    const DispatchOptions options = DispatchOptions::channelStream(channelId, me.id, &projects);
    QList<double> live;
    for (int i = 0; i < 20; ++i) {
        QJsonObject m = messageJson(count + i);
        m.insert(u"createdAt"_s, timeText((count + i) * 97));
        const QByteArray wire = QJsonDocument(QJsonObject{{u"type"_s, u"new_message"_s}, {u"message"_s, m}}).toJson(QJsonDocument::Compact);
        QElapsedTimer t;
        t.start();
        dispatcher.dispatch(QJsonDocument::fromJson(wire).object(), options);
        nextFrame(&window);
        live.append(double(t.nsecsElapsed()) / 1e6);
        QTest::qWait(30);
    }
    std::sort(live.begin(), live.end());
    std::printf("live event to its frame: median %.1f ms, worst %.1f ms (rows %d)\n", live.at(live.size() / 2), live.last(),
                listView ? listView->property("count").toInt() : -1);
    AppContext::setCurrent(nullptr);
    delete page;
    delete empty;
    return 0;
}
