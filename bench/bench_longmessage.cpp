// Long messages: 64 KiB, 512 KiB and 4 MiB texts, one unbroken word (a long
// address) and ordinary words, on the software scene graph. For each: the
// render of the text a row asks for, one message row from its creation to
// the frame that shows it, and opening a channel whose newest message it is
// (40 ordinary messages before it) to its first frame, beside the same
// channel with an ordinary newest message; then a 4 MiB message's text after
// 1, 4 and 16 presses of "Afficher plus". Prints one line per measure.
//
// Usage: bench_longmessage [KiB,KiB,...] [words|unbroken|both]
#include "AppContext.h"
#include "AuthStore.h"
#include "QmlModules.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "stores/ProjectActivityStore.h"
#include "text/MessageRenderer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Measures how much a very long message costs at each stage, from formatting its text to showing
// it on screen. main first sets up the stores and the application context that the QML views read,
// then one engine and one window that the measurements share. Each Bench method clears the render
// cache, times its own work and, if it built an item, deletes it and draws one more frame, so that
// the next measurement starts from an empty scene. A warm-up pass has to come before the printed
// measures, or the first of them would include the loading of the QML types.
const QString channelId = u"0f3e2a1b-aaaa-4bbb-8ccc-123456789abc"_s;
constexpr int kOrdinary = 40;

// The multiplier is odd, so modulo 2^32 distinct small n give distinct first groups, while the
// last twelve digits hold n itself in hexadecimal. For example, uuid(1) is
// 9e3779b1-aaaa-4bbb-8ccc-000000000001.
QString uuid(qint64 n)
{
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u), 8, 16, QChar(u'0')).arg(n, 12, 16, QChar(u'0'));
}

// kib * 1024 characters: one address without a break opportunity, or words
// of two to eight letters between spaces.
QString longText(int kib, bool words)
{
    const qsizetype size = qsizetype(kib) * 1024;
    QString text;
    // The loops append whole pieces and can run a little past size; the slack avoids a late
    // reallocation of a multi-megabyte string.
    text.reserve(size + 16);
    if (!words) {
        text = u"https://exemple.fr/partage?id="_s;
        static const QString run = u"a1B2c3D4e5F6g7H8i9J0"_s;
        while (text.size() < size)
            text += run;
    } else {
        int i = 0;
        while (text.size() < size) {
            // Lengths cycle through 2 to 8 and letters through a to z, giving "aa bbb cccc" and so
            // on. As 7 and 26 share no factor, the sequence repeats only after 182 words, or 1092
            // characters with the spaces.
            text += QString(2 + i % 7, QChar(u'a' + i % 26));
            text += u' ';
            ++i;
        }
    }
    // Cuts the last piece so both kinds of text have exactly the same length; a kib of 0 gives an
    // empty text.
    text.truncate(size);
    return text;
}

// n decides identity, sender and time. Messages with n % 3 == 0 come from uuid(1'000'000), the
// user main signs in, and the others from two more ids. Times are 97 s apart, so a higher n is a
// newer message: n = 40 is 3880 s after n = 0.
QJsonObject messageJson(qint64 n, const QString &content)
{
    return QJsonObject{
        {u"id"_s, uuid(n)},
        {u"channelId"_s, channelId},
        {u"senderId"_s, uuid(1'000'000 + n % 3)},
        {u"senderType"_s, u"User"_s},
        {u"senderName"_s, n % 3 == 0 ? u"Camille Dupont"_s : u"Léa Martin"_s},
        {u"content"_s, content},
        {u"messageType"_s, u"text"_s},
        {u"createdAt"_s, QDateTime::fromSecsSinceEpoch(1'800'000'000 + n * 97, Qt::UTC).toString(Qt::ISODateWithMs)},
    };
}

// Asks for a redraw and runs the event loop until the window reports a swapped frame. On a timeout
// it prints a note and still returns the time elapsed.
double nextFrame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->requestUpdate();
    if (!QTest::qWaitFor([&] { return swapped; }, 600000))
        std::fprintf(stderr, "no frame\n");
    // The slot writes to a local variable by reference, so it must be gone before the function
    // returns; a later frame would otherwise write to a dead stack slot.
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Holds references only, so the engine, window and store must outlive it. The methods that build
// an item return -1 when its creation fails.
struct Bench
{
    QQmlEngine &engine;
    QQuickWindow &window;
    ChatStore &chat;

    double render(const QString &text)
    {
        MessageRenderer::clearCache();
        QElapsedTimer t;
        t.start();
        const QString html = MessageRenderer::renderCached(text);
        const double took = ms(t);
        MessageRenderer::clearCache();
        // An empty result is reported as -1 rather than as a very fast render.
        return html.isEmpty() ? -1 : took;
    }

    // One row from its creation to the frame that shows it; its height too.
    double row(const QString &text, double *height)
    {
        MessageRenderer::clearCache();
        QQmlComponent component(&engine);
        // The component is set up before the timer starts, so that loading this snippet is not
        // counted as part of the row.
        component.setData("import QtQuick; import Elvent.Conversation; MessageRow { width: 760 }", QUrl());
        QElapsedTimer t;
        t.start();
        QQuickItem *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"messageId"_s, uuid(1)}, {u"channelId"_s, channelId}, {u"senderName"_s, u"Camille Dupont"_s},
             {u"senderId"_s, uuid(2)}, {u"timeText"_s, u"14:05"_s}, {u"content"_s, text}}));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            // *height keeps the value the caller gave it.
            return -1;
        }
        // An item is drawn only once it has a visual parent in the window. This does not hand over
        // ownership, hence the delete below.
        item->setParentItem(window.contentItem());
        *height = item->implicitHeight();
        nextFrame(&window);
        const double took = ms(t);
        delete item;
        // Draws the removal after the time has been taken, so it is charged to neither this
        // measure nor the next.
        nextFrame(&window);
        return took;
    }

    // A message text showing `shown` characters of the text, to its frame.
    double expanded(const QString &text, int presses, int *length)
    {
        MessageRenderer::clearCache();
        int shown = 0;
        // Repeats the step from one shown length to the next without a view, so the item is
        // created already expanded and only that final state is timed.
        for (int i = 0; i < presses; ++i)
            shown = int(MessageRenderer::nextShown(shown));
        QQmlComponent component(&engine);
        component.setData("import QtQuick; import Elvent.Conversation; MessageText { width: 700 }", QUrl());
        QElapsedTimer t;
        t.start();
        QQuickItem *item = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"content"_s, text}, {u"shown"_s, shown}}));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return -1;
        }
        item->setParentItem(window.contentItem());
        *length = item->property("length").toInt();
        nextFrame(&window);
        const double took = ms(t);
        delete item;
        nextFrame(&window);
        return took;
    }

    // Opening the channel page with the given newest message to its first frame.
    double open(const QString &newest)
    {
        MessageRenderer::clearCache();
        QList<Message> held;
        for (int i = 0; i < kOrdinary; ++i)
            held.append(Message::fromJson(messageJson(i, u"Message ordinaire numéro %1, avec **un peu** de texte."_s.arg(i))));
        // Its n is the highest of the 41, so it also has the latest creation time.
        held.append(Message::fromJson(messageJson(kOrdinary, newest)));
        // The store is filled before the timer starts; only the page is measured, not the parsing
        // of the messages.
        chat.setMessages(channelId, held);
        QQmlComponent component(&engine);
        component.setData("import QtQuick; import Elvent.Conversation; ChannelPage { anchors.fill: parent }", QUrl());
        QElapsedTimer t;
        t.start();
        QQuickItem *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"channelId"_s, channelId}}));
        if (!page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return -1;
        }
        page->setParentItem(window.contentItem());
        QQuickItem *list = nullptr;
        // The list may appear after the page itself, so it is looked up again on each pass.
        // Waiting for all 41 rows and for visibility keeps a frame of a half-filled page from
        // ending the measure.
        if (!QTest::qWaitFor([&] {
                list = page->findChild<QQuickItem *>(u"message-list-view"_s);
                return list && list->property("count").toInt() == kOrdinary + 1 && list->isVisible();
            }, 600000))
            std::fprintf(stderr, "the list never showed its rows\n");
        nextFrame(&window);
        const double took = ms(t);
        delete page;
        nextFrame(&window);
        return took;
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must be set before Qt Quick starts its scene graph, which reads it once.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QList<int> sizes{64, 512, 4096};
    // A size that is not a number becomes 0. Giving sizes also turns off the "Afficher plus"
    // measures at the end.
    if (argc > 1) {
        sizes.clear();
        for (const QString &s : QString::fromLatin1(argv[1]).split(u','))
            sizes.append(s.toInt());
    }
    const QString which = argc > 2 ? QString::fromLatin1(argv[2]) : u"both"_s;

    // The context keeps plain pointers to these stores. They are declared before the engine and
    // window, so they are destroyed after them.
    ChatStore chat;
    PresenceStore presence;
    ProjectActivityStore projects;
    AuthStore auth;
    CurrentUser me;
    me.id = uuid(1'000'000);
    me.displayName = u"Camille Dupont"_s;
    auth.setUser(std::make_shared<const CurrentUser>(me));
    AppContext context;
    context.chat = &chat;
    context.presence = &presence;
    context.projects = &projects;
    context.auth = &auth;
    AppContext::setCurrent(&context);
    // The messages and the page refer to the channel by this same id.
    chat.setChannels({Channel::fromJson(QJsonObject{{u"id"_s, channelId}, {u"name"_s, u"support"_s},
                                                    {u"channelType"_s, u"public"_s}, {u"membershipsCount"_s, 12}})});

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    nextFrame(&window);
    Bench bench{engine, window, chat};

    // Warm-up: the views' types compiled once, as in a running client.
    const QString ordinary = u"Un message ordinaire, avec **du gras** et un [lien](https://e.fr/a)."_s;
    double height = 0;
    bench.row(ordinary, &height);
    bench.open(ordinary);
    std::printf("ordinary row: %.1f ms; open channel with an ordinary newest message: %.1f ms\n",
                bench.row(ordinary, &height), bench.open(ordinary));
    std::fflush(stdout);

    for (const int kib : sizes) {
        for (const bool words : {true, false}) {
            // Any value other than these two words runs both kinds.
            if ((which == u"words"_s && !words) || (which == u"unbroken"_s && words))
                continue;
            const QString text = longText(kib, words);
            const double render = bench.render(text);
            const double row = bench.row(text, &height);
            const double open = bench.open(text);
            std::printf("%5d KiB %-8s render %9.1f ms | row to frame %9.1f ms (height %.0f px) | open channel %9.1f ms\n",
                        kib, words ? "words" : "unbroken", render, row, height, open);
            std::fflush(stdout);
        }
    }
    if (argc <= 1) {
        for (const bool words : {true, false}) {
            const QString text = longText(4096, words);
            for (const int presses : {1, 4, 16}) {
                int length = 0;
                const double took = bench.expanded(text, presses, &length);
                std::printf(" 4096 KiB %-8s after %2d x \"Afficher plus\": %7.1f ms to frame (%d characters shown)\n",
                            words ? "words" : "unbroken", presses, took, length);
                std::fflush(stdout);
            }
        }
    }
    // The context is a local of main, so the global pointer is cleared before it goes out of
    // scope.
    AppContext::setCurrent(nullptr);
    return 0;
}
