// A mission channel open with its workspace on the software scene graph: the
// channel holds N messages (default 2 000) and its stream tells no story, so
// the narrative is the channel's own messages. 200 more messages arrive one by
// one; each is timed from the store change to the frame that shows it.
#include "AppContext.h"
#include "AuthStore.h"
#include "FakeHost.h"
#include "MissionBackend.h"
#include "QmlModules.h"
#include "stores/ChatStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Measures how long a message added to an open mission channel takes to reach the screen. The
// fakes below stand in for the backend, so the work runs without a server: main fills the stores,
// registers them and the backend as current, then builds the QML workspace over them in a real
// window. After the view has settled, each new message goes into the store and the clock stops
// once a frame has been swapped. The sorted times give the printed median, 95th percentile and
// worst case.
class QuietLink : public MissionLiveLink {
public:
    void close() override {}
};

// Answers the stream at once with technical events only.
class TechnicalBackend : public MissionBackend {
public:
    QCoro::Task<MissionStream> stream(QString) override
    {
        co_return MissionStream::fromJson(QJsonObject{
            {u"status"_s, u"running"_s},
            {u"events"_s, QJsonArray{QJsonObject{{u"seq"_s, 1}, {u"type"_s, u"tool"_s}, {u"title"_s, u"ls"_s}}}}});
    }
    QCoro::Task<> respondInteraction(QString, QString, QJsonObject) override { co_return; }
    QCoro::Task<> cancel(QString) override { co_return; }
    QCoro::Task<WakeResult> wake(QString) override { co_return WakeResult{}; }
    QCoro::Task<MissionDeliverables> deliverables(QString) override { co_return MissionDeliverables{}; }
    QCoro::Task<> sendMessage(QString, QString, QStringList, QString) override { co_return; }
    // Neither callback is kept or called, so no connection state and no live value ever comes from
    // this link; changes during the run come from the store alone.
    std::unique_ptr<MissionLiveLink> openLive(const QString &, const QString &, std::function<void(CableState)>,
                                              std::function<void(const QJsonValue &)>) override
    {
        return std::make_unique<QuietLink>();
    }
    QString baseUrl() const override { return u"http://127.0.0.1:9"_s; }
};

// Builds the message from n alone, one minute after the one before. For n = 2000: 2000 % 1440 =
// 560 minutes gives 09:20, 2000 / 1440 = 1 gives day 02, so the time is 2026-01-02T09:20:00Z.
// Every third message comes from the agent.
Message message(int n)
{
    const bool agent = n % 3 == 0;
    const int minutes = n % (24 * 60);
    return Message::fromJson(QJsonObject{
        {u"id"_s, u"m%1"_s.arg(n, 6, 10, QLatin1Char('0'))},
        {u"channelId"_s, u"c1"_s},
        {u"senderId"_s, agent ? u"agent"_s : u"me"_s},
        {u"senderName"_s, agent ? u"Vigie"_s : u"Moi"_s},
        {u"messageType"_s, agent ? u"agent_response"_s : u"text"_s},
        {u"content"_s, u"Étape %1 : trois sources lues, deux retenues pour la synthèse."_s.arg(n)},
        {u"createdAt"_s, u"2026-%1-%2T%3:%4:00Z"_s.arg(1 + n / (31 * 1440) % 12, 2, 10, QLatin1Char('0'))
                             .arg(1 + n / 1440 % 28, 2, 10, QLatin1Char('0'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'))}});
}

double nextFrame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    // Connected before the update is requested, so the swap can't be missed. The lambda writes to
    // a local by reference, hence the disconnect before returning, also after a timeout.
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->requestUpdate();
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame within 5 s\n");
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the window creates its scene graph, which picks its backend from this
    // variable.
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Text that isn't a number becomes 0, which opens an empty channel.
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    FakeHost host;
    HostBridge::setCurrent(&host);
    MissionBackend::setCurrent(std::make_shared<TechnicalBackend>());

    ChatStore chat;
    AuthStore auth;
    CurrentUser me;
    // The same id as the senderId of the non-agent messages, which makes them the user's own.
    me.id = u"me"_s;
    auth.setUser(std::make_shared<const CurrentUser>(me));
    chat.setChannels({Channel::fromJson(QJsonObject{
        {u"id"_s, u"c1"_s},
        {u"name"_s, u"veille"_s},
        {u"channelType"_s, u"mission"_s},
        {u"metadata"_s, QJsonObject{{u"mission"_s, QJsonObject{{u"mission_id"_s, u"m1"_s}, {u"agent_name"_s, u"Vigie"_s}}}}}})});
    QList<Message> held;
    for (int i = 0; i < count; ++i)
        held.append(message(i));
    chat.setMessages(u"c1"_s, held);
    AppContext context;
    context.chat = &chat;
    context.auth = &auth;
    AppContext::setCurrent(&context);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Elvent.Conversation
        import Elvent.Missions
        Item {
            anchors.fill: parent
            ChannelController { id: ctl; channelId: "c1" }
            MissionWorkspace { anchors.fill: parent; channelId: "c1"; controller: ctl }
        })",
                      QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    // Null when the QML fails to compile or its root is not an Item.
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Sets the visual parent only: it makes the item draw and gives its anchors a size, but
    // ownership stays here, hence the delete at the end.
    item->setParentItem(window.contentItem());
    // Lets the opening work finish, so that it doesn't count in the first samples.
    for (int i = 0; i < 5; ++i)
        nextFrame(&window);
    QTest::qWait(200);

    QList<double> ms;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        // Numbering goes on from the held messages, so each id is new and each time is later in a
        // default run (2000 to 2199).
        chat.addMessage(u"c1"_s, message(count + i));
        QCoreApplication::processEvents();
        nextFrame(&window);
        ms.append(double(t.nsecsElapsed()) / 1e6);
    }
    const double total = double(all.nsecsElapsed()) / 1e6;
    // The figures are read by position: of 200 sorted samples, index 100 is the median and index
    // 190 the 95th percentile.
    std::sort(ms.begin(), ms.end());
    std::printf("mission channel of %d messages, 200 arriving: median %.2f ms, p95 %.2f ms, worst %.2f ms per "
                "message to its frame; %.0f ms in all\n",
                count, ms.at(ms.size() / 2), ms.at(qsizetype(ms.size() * 0.95)), ms.last(), total);
    // The item goes while the engine, stores and context still exist. The current pointers are
    // then cleared because they refer to locals of main.
    delete item;
    AppContext::setCurrent(nullptr);
    MissionBackend::setCurrent(nullptr);
    HostBridge::setCurrent(nullptr);
    return 0;
}
