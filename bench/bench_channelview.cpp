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
#include <malloc.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The messages, the channel and the page all use this id; with another one the page would not find
// the held rows.
const QString channelId = u"0f3e2a1b-aaaa-4bbb-8ccc-123456789abc"_s;

// Gives the same id for the same number at every run. The multiplication, cut to 32 bits, scatters
// the first eight digits, while the last twelve are n in hexadecimal and keep the ids distinct: n
// = 1 gives 9e3779b1-aaaa-4bbb-8ccc-000000000001. Callers keep their kinds apart by offset:
// messages count from 0, senders from 1,000,000 and attachments from 5,000,000.
QString uuid(qint64 n)
{
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u), 8, 16, QChar(u'0')).arg(n, 12, 16, QChar(u'0'));
}

QString timeText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + second, Qt::UTC).toString(Qt::ISODateWithMs);
}

const QStringList people{u"Camille Dupont"_s, u"Léa Martin"_s, u"Hugo Bernard"_s, u"Nadia Petit"_s, u"Julien Roux"_s};

// Builds message n from its number alone, so that each run measures the same channel. The divisors
// 29, 11 and 37 spread agents, reactions and attachments over different rows; message 0 has all
// three.
QJsonObject messageJson(qint64 n)
{
    // Static, so the list is built once and not for each of the thousands of messages.
    static const QStringList texts{
        u"Bonjour @[Léa](0a1b-2c3d), la version %1 est prête : **merci** de relire avant midi."_s,
        u"J'ai mis le compte rendu ici : https://docs.example.org/cr/%1 _à relire_."_s,
        u"Petit correctif :\n```\nconst total = items.reduce((a, b) => a + b.prix, 0); // %1\n```"_s,
        u"Ok pour moi 👍"_s,
        u"- point %1\n- point suivant\n- ~~ancien point~~"_s,
        u"Le ticket n°%1 est résolu, je ferme."_s,
    };
    // Messages 0 to 2 come from the first person, 3 to 5 from the second, and message 15 starts
    // again with the first.
    const qint64 sender = (n / 3) % people.size(); // runs of three from one sender: grouped rows
    // The content is checked for a placeholder first, because arg() prints a warning when there is
    // none, as in the fourth text. Times are 97 seconds apart, so 10,000 messages span about
    // eleven days and the view meets several changes of day.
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

// The second field of statm is the number of resident pages; with pages of 4,096 bytes each counts
// for 4 KB. A file that can't be read gives 0.
qint64 residentKb()
{
    QFile f(u"/proc/self/statm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Bytes the allocator has handed out and not had back.
double heapMb()
{
    // The two fields are added because large blocks are mapped on their own and are not counted in
    // the first.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Waits for the next frame the window puts on screen; returns its wait in ms.
double nextFrame(QQuickWindow *window)
{
    // The clock starts before the update is requested, so the wait covers the preparation of the
    // frame as well as its painting.
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    // Connected before the request, so the swap can't be missed. The handler writes to a local
    // variable and must be disconnected before this function returns.
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    // Asks for a frame even when nothing has changed; without it an idle window would paint none
    // and the wait would run to its limit of 5 seconds.
    window->requestUpdate();
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame\n");
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

// Searches by objectName through all the descendants and gives null while the item does not exist
// yet, so callers can poll with it.
QQuickItem *findObject(QQuickItem *root, const QString &name)
{
    return root->findChild<QQuickItem *>(name);
}

// One frame per step of 90 px from the end to the start; frame times in ms.
QList<double> scrollToStart(QQuickWindow *window, QQuickItem *listView)
{
    // Each step waits for its own frame, so the list holds one time per position. From contentY
    // 250 with the origin at 0 the steps go to 160, 70 and 0: three frames.
    QList<double> frames;
    const double step = 90;
    double y = listView->property("contentY").toDouble();
    const double top = listView->property("originY").toDouble();
    // Bounds the loop in case the list keeps moving its position back.
    int guard = 0;
    while (y > top && guard++ < 200000) {
        // The last step is cut short so that it does not go past the start.
        y = std::max(top, y - step);
        listView->setProperty("contentY", y);
        frames.append(nextFrame(window));
        // Older rows measured on the way can move the origin.
        y = listView->property("contentY").toDouble();
        // The origin is read again, as it may no longer be the one noted before the loop; within
        // one pixel of it counts as arrived.
        if (y <= listView->property("originY").toDouble() + 1)
            break;
    }
    return frames;
}

struct FrameStats
{
    qint64 count = 0;
    qint64 over16 = 0;
    qint64 over25 = 0;
    double median = 0, p95 = 0, worst = 0;

    // Takes its own copy to sort, so the caller's list keeps its order. With no frames all the
    // figures stay 0, which the final ratio has to allow for.
    static FrameStats of(QList<double> frames)
    {
        FrameStats s;
        if (frames.isEmpty())
            return s;
        std::sort(frames.begin(), frames.end());
        s.count = frames.size();
        s.over16 = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.0; });
        s.over25 = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 25.0; });
        // For an even count this is the upper of the two middle values: index 2 of four.
        s.median = frames.at(frames.size() / 2);
        // Rounded down: of 200 frames, index 190. The factor is below one, so the index stays
        // inside the list.
        s.p95 = frames.at(qsizetype(frames.size() * 0.95));
        s.worst = frames.last();
        return s;
    }
};

// The floor's rows: a name, a time and one to three lines with bold,
// italic, a link and a coloured span, as rich text.
QString bareRow(int i)
{
    QString html = u"Un message <b>important</b> numéro %1 avec de l'<i>italique</i>, "
                   "<a href=\"https://e.fr/%1\">un lien</a> et <span style=\"color:#4f46e5\">une couleur</span>."_s.arg(i);
    // Adds none, one or two lines in turn, so the rows differ in height and the bare list also has
    // to measure them as they come.
    for (int k = 0; k < i % 3; ++k)
        html += u"<br>Une ligne de plus pour la ligne %1, assez longue pour remplir la largeur de la liste."_s.arg(k);
    return html;
}

// Each row is built from plain items with no controller or store behind them, and takes its height
// from its rich text. The model is not set here; main gives it when it creates the list.
QByteArray bareListQml()
{
    return "import QtQuick\n"
           "ListView {\n"
           "  anchors.fill: parent\n"
           "  delegate: Item {\n"
           "    required property var modelData\n"
           "    required property int index\n"
           "    width: ListView.view.width; height: body.y + body.height + 8\n"
           "    Rectangle { x: 16; y: 8; width: 36; height: 36; radius: 6; color: \"#c7d2fe\" }\n"
           "    Text { id: name; x: 64; y: 8; text: \"Personne \" + (index % 17); font.bold: true; textFormat: Text.PlainText }\n"
           "    Text { x: name.x + name.width + 8; y: 10; text: \"14:\" + (10 + index % 50); color: \"#6b7280\"; textFormat: Text.PlainText }\n"
           "    Text { id: body; x: 64; y: 28; width: parent.width - 80; wrapMode: Text.Wrap; textFormat: Text.RichText; text: modelData }\n"
           "  }\n"
           "}\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the first window, which fixes the scene graph for the whole process.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // A first argument replaces the number of messages, for a shorter or a heavier run.
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;

    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    CurrentUser me;
    // The id of sender 0, so the first person's messages are the signed-in user's own.
    me.id = uuid(1'000'000);
    me.displayName = people.first();
    auth.setUser(std::make_shared<const CurrentUser>(me));
    AppContext context;
    context.chat = &chat;
    context.presence = &presence;
    context.projects = &projects;
    context.auth = &auth;
    // The context is complete before it is made current, and both come before any view is created.
    AppContext::setCurrent(&context);
    chat.setChannels({Channel::fromJson(QJsonObject{{u"id"_s, channelId}, {u"name"_s, u"support"_s},
                                                    {u"channelType"_s, u"public"_s}, {u"topic"_s, u"Tickets clients"_s},
                                                    {u"membershipsCount"_s, 12}})});
    // The messages are built and handed to the store before the window exists, so their parsing is
    // in none of the timings.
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
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    // The window's first frame carries its one-time setup; it is painted here so that it does not
    // count in the opening.
    nextFrame(&window);

    // The signed-in frame without the channel view.
    QQmlComponent frame(&engine);
    // Imports the same module as the page but shows nothing, which gives the memory figures a base
    // to subtract.
    frame.setData("import QtQuick; import Elvent.Conversation; Item { anchors.fill: parent }", QUrl());
    QQuickItem *empty = qobject_cast<QQuickItem *>(frame.create());
    empty->setParentItem(window.contentItem());
    nextFrame(&window);
    nextFrame(&window);
    const qint64 before = residentKb();

    // Opening: ask for the page, then wait for the frame that shows its rows.
    QElapsedTimer opening;
    // Includes compiling the page, as this is its first opening in the process.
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
    // The list is looked up again at each poll because the page may create it late. Ready means
    // that it is visible and counts exactly the held messages.
    const bool opened = QTest::qWaitFor([&] {
        listView = findObject(page, u"message-list-view"_s);
        return listView && listView->property("count").toInt() == count && listView->isVisible();
    }, 20000);
    if (!opened)
        std::fprintf(stderr, "the list never showed its %d rows\n", count);
    nextFrame(&window);
    const double openMs = double(opening.nsecsElapsed()) / 1e6;
    // The opening time is already taken; this pause only lets work left over from it finish before
    // memory is read.
    QTest::qWait(100);
    nextFrame(&window);
    const qint64 after = residentKb();
    // The children of the list's content item show how many rows really exist, which should stay
    // far below the number of messages.
    if (listView)
        std::printf("list %.0fx%.0f, content %.0f, delegates %lld\n", listView->width(), listView->height(),
                    listView->property("contentHeight").toDouble(),
                    qint64(listView->property("contentItem").value<QQuickItem *>()->childItems().size()));
    std::printf("open %d messages to first frame: %.1f ms\n", count, openMs);
    std::printf("resident memory of the open view: %.1f MB (signed-in frame %.1f MB)\n", double(after - before) / 1024.0,
                double(before) / 1024.0);

    // Scrolling from the end to the start, one step per frame, beside the
    // floor: a bare list of as many rich-text rows, scrolled the same way.
    // The pointer rests over the list while it scrolls (for both lists), as
    // a wheel's would: rows pass under it.
    QTest::mouseMove(&window, QPoint(600, 400));
    nextFrame(&window);
    const double heapBefore = heapMb();
    // Without a list the times stay empty, and its figures are printed as zeros.
    QList<double> frames = listView ? scrollToStart(&window, listView) : QList<double>();
    const qint64 scrolledKb = residentKb();
    const double heapAfter = heapMb();
    if (listView)
        std::printf("after scrolling end to start: resident %.1f MB (+%.1f MB over the open view), heap %.1f -> %.1f MB,"
                    " delegates %lld\n",
                    double(scrolledKb) / 1024.0, double(scrolledKb - after) / 1024.0, heapBefore, heapAfter,
                    qint64(listView->property("contentItem").value<QQuickItem *>()->childItems().size()));
    // Back to the end, where the live messages will be added, so that their rows fall in view.
    if (listView) {
        QMetaObject::invokeMethod(listView, "positionViewAtEnd");
        nextFrame(&window);
        nextFrame(&window);
    }
    QList<double> bareFrames;
    {
        // The page is hidden while the bare list is measured, so that its rows do not add to those
        // frames.
        page->setVisible(false);
        QVariantList rows;
        rows.reserve(count);
        for (int i = 0; i < count; ++i)
            rows.append(bareRow(i));
        QQmlComponent bare(&engine);
        bare.setData(bareListQml(), QUrl());
        QQuickItem *bareList = qobject_cast<QQuickItem *>(bare.createWithInitialProperties({{u"model"_s, rows}}));
        if (bareList) {
            bareList->setParentItem(window.contentItem());
            // Starts from the end like the page; two frames go by before the measured scroll.
            QMetaObject::invokeMethod(bareList, "positionViewAtEnd");
            nextFrame(&window);
            nextFrame(&window);
            bareFrames = scrollToStart(&window, bareList);
            // Deleted before the page is shown again, so the two lists are never painted together.
            delete bareList;
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(bare.errorString()));
        }
        page->setVisible(true);
        nextFrame(&window);
    }
    const FrameStats view = FrameStats::of(frames);
    const FrameStats floor = FrameStats::of(bareFrames);
    std::printf("scroll end to start: %lld frames, %lld over 16 ms, %lld over 25 ms, median %.1f ms, p95 %.1f ms, worst %.1f ms\n",
                view.count, view.over16, view.over25, view.median, view.p95, view.worst);
    // Dividing by the floor's figure takes the machine's own speed out of the result. When the
    // bare list gave no frames the ratio is printed as 0.
    std::printf("  floor (bare list): %lld frames, %lld over 16 ms, %lld over 25 ms, median %.1f ms, p95 %.1f ms, worst %.1f ms"
                " -> p95 %.2f x the floor\n",
                floor.count, floor.over16, floor.over25, floor.median, floor.p95, floor.worst,
                floor.p95 > 0 ? view.p95 / floor.p95 : 0.0);

    // A live event: from the socket's text to the frame that shows its row.
    EventDispatcher dispatcher(&chat, &presence);
    const DispatchOptions options = DispatchOptions::channelStream(channelId, me.id, &projects);
    QList<double> live;
    // The numbers continue after the held messages, so each event has a new id and a later time
    // than any before it and belongs at the end.
    for (int i = 0; i < 20; ++i) {
        QJsonObject m = messageJson(count + i);
        m.insert(u"createdAt"_s, timeText((count + i) * 97));
        // Written out before the clock starts; parsing it back is part of the measured path.
        const QByteArray wire = QJsonDocument(QJsonObject{{u"type"_s, u"new_message"_s}, {u"message"_s, m}}).toJson(QJsonDocument::Compact);
        QElapsedTimer t;
        t.start();
        dispatcher.dispatch(QJsonDocument::fromJson(wire).object(), options);
        nextFrame(&window);
        live.append(double(t.nsecsElapsed()) / 1e6);
        // Lets work set off by this event finish outside the measure, so that it does not delay
        // the next one.
        QTest::qWait(30);
    }
    std::sort(live.begin(), live.end());
    std::printf("live event to its frame: median %.1f ms, worst %.1f ms (rows %d)\n", live.at(live.size() / 2), live.last(),
                listView ? listView->property("count").toInt() : -1);
    // Reopening the held channel: its views' types are loaded already, so
    // this is what a person going back to the channel waits for.
    delete page;
    // From here on listView points into a deleted page and must not be read; the last use was the
    // row count printed above.
    page = nullptr;
    nextFrame(&window);
    QList<double> reopens;
    // The same component is used each time, so nothing is compiled again and only creation,
    // filling and painting are measured.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer reopening;
        reopening.start();
        page = qobject_cast<QQuickItem *>(pageComponent.createWithInitialProperties({{u"channelId"_s, channelId}}));
        page->setParentItem(window.contentItem());
        QQuickItem *list = nullptr;
        // At least the held count, not exactly, since the live events have added 20 rows: 10,020
        // for the default run.
        if (!QTest::qWaitFor([&] {
                list = findObject(page, u"message-list-view"_s);
                return list && list->property("count").toInt() >= count && list->isVisible();
            }, 20000))
            std::fprintf(stderr, "the reopened list never showed its rows\n");
        nextFrame(&window);
        reopens.append(double(reopening.nsecsElapsed()) / 1e6);
        // Deleted and painted away after the time is taken, so each reopening starts from a window
        // without the page.
        delete page;
        page = nullptr;
        nextFrame(&window);
    }
    std::sort(reopens.begin(), reopens.end());
    std::printf("reopen the held channel to its first frame: median %.1f ms, worst %.1f ms\n", reopens.at(reopens.size() / 2),
                reopens.last());
    // Cleared while the context still exists, as it lives on this function's stack.
    AppContext::setCurrent(nullptr);
    // A parent item only places it in the window and does not own it, so it is deleted by hand.
    delete empty;
    return 0;
}
