// The channel page's logic against the dev instance over real sockets: the
// 4 200-message channel paged back to its start, a live message from another
// member, and a send whose pending row is replaced once; and the signed-in
// frame, in the application's own engine, showing a live image that fails.
#include "ChannelController.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "HostApp.h"
#include "LocalStorage.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInClient.h"
#include "stores/IsoTime.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// A late write into a finished stack frame (a handler that outlived the
// frame it captured) must end the sanitizer build, not pass unnoticed.
extern "C" const char *__asan_default_options()
{
    return "detect_stack_use_after_return=1";
}

class TestChannelE2e : public QObject {
    Q_OBJECT
private:
    DevInstance m_dev;
    QString m_base;
    QString m_token;
    QString m_demoUser;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_dev.start(&error), qPrintable(error));
        m_base = m_dev.baseUrl();
        m_demoUser = m_dev.demoUserId();
        m_token = m_dev.signIn().access;
        QVERIFY(!m_token.isEmpty());
    }

    // The engine keeps reporting warnings after the interface has loaded: an
    // image that answers 404 is one. The application lives on, and the next
    // live message still shows. Then the busy channel in the same frame.
    void failedImageLeavesTheAppRunning()
    {
        FakeHost host;
        HostBridge::setCurrent(&host);
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(&storage);
        const QString general = m_dev.channelNamed(QStringLiteral("général")).value("id").toString();
        QVERIFY(!general.isEmpty());
        const QString other = m_dev.otherUser();

        // The application's engine, as the host loads it (its start-up flow
        // puts its own services in place), then the signed-in frame in it.
        QQmlApplicationEngine engine;
        QString error;
        QQuickWindow *mainWindow = HostApp::loadMainWindow(engine, &error);
        QVERIFY2(mainWindow, qPrintable(error));
        SignedInClient client(m_base, m_token, m_dev.network());
        client.publish(m_demoUser, QStringLiteral("Camille Durand"));
        client.start();
        QVERIFY(QTest::qWaitFor([&] { return client.chat.channel(general); }, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Conversation\n"
                          "Item { width: 1200; height: 800\n"
                          "  property alias layout: chatLayout\n"
                          "  ChatLayout { id: chatLayout; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/e2e/ChannelFrame.qml")));
        QQuickWindow window;
        window.resize(1200, 800);
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        auto *shell = root->property("layout").value<QObject *>()->property("shell").value<ShellState *>();
        QVERIFY(shell);
        shell->setStores(&client.chat, &client.presence, &client.auth);
        shell->setBaseUrl(m_base);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shell->router()->navigate(QStringLiteral("/channels/") + general);
        QQuickItem *list = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (list = findItem(root.get(), QStringLiteral("message-list"), true)); }, 10000));
        QTest::qWait(300); // the channel stream's subscription is confirmed

        // A picture whose file is gone by the time the view asks for it.
        const QJsonObject upload = m_dev.call("POST", "/__test/uploads",
                                              {{"name", "photo.png"}, {"content_type", "image/png"}, {"sender_id", other}});
        const QString uploadId = upload.value("id").toString();
        QVERIFY(!uploadId.isEmpty());
        int status = 0;
        const QJsonObject first = m_dev.call("POST", "/__test/messages",
                                             {{"channel_id", general}, {"sender_id", other}, {"content", "Voici la photo"},
                                              {"attachment_ids", QJsonArray{uploadId}}}, &status);
        QCOMPARE(status, 201);
        m_dev.call("DELETE", "/__test/uploads/" + uploadId, {}, &status);
        QCOMPARE(status, 200);
        const QString firstRow = QStringLiteral("message-") + first.value("id").toString();
        QVERIFY(QTest::qWaitFor([&] { return findItem(list, firstRow, true); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return findItem(findItem(list, firstRow), QStringLiteral("image-unavailable"), true); },
                                5000));

        const QJsonObject second = m_dev.call("POST", "/__test/messages",
                                              {{"channel_id", general}, {"sender_id", other}, {"content", "Et la suite"}},
                                              &status);
        QCOMPARE(status, 201);
        QVERIFY(QTest::qWaitFor(
            [&] { return findItem(list, QStringLiteral("message-") + second.value("id").toString(), true); }, 5000));
        // The list followed the end: the newest row is in view.
        auto *controller = list->property("controller").value<ChannelController *>();
        QVERIFY(controller);
        QTRY_VERIFY(controller->atBottom());

        // The busy channel opens at its newest rows, reports them read there,
        // and asks for one older page only once the person scrolls up to it.
        const QString busy = m_dev.channelNamed(QStringLiteral("support-clients")).value("id").toString();
        QVERIFY(!busy.isEmpty());
        m_dev.call("DELETE", "/__test/log");
        const auto requests = [&](const QString &pathEnd, const QString &queryPart) {
            int n = 0;
            for (const QJsonValue &v : m_dev.log().value("requests").toArray()) {
                const QJsonObject r = v.toObject();
                n += r.value("path").toString().endsWith(pathEnd) && r.value("query").toString().contains(queryPart);
            }
            return n;
        };
        controller->setWindowFocused(true);
        shell->router()->navigate(QStringLiteral("/channels/") + busy);
        QVERIFY(QTest::qWaitFor([&] { return controller->channelId() == busy && !controller->loading(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return (list = findItem(root.get(), QStringLiteral("message-list"), true)); }, 5000));
        QQuickItem *view = findItem(list, QStringLiteral("message-list-view"));
        const auto inView = [&](const QString &id) {
            QQuickItem *r = findItem(view, QStringLiteral("message-") + id, true);
            if (!r)
                return false;
            const qreal top = r->mapToItem(view, QPointF(0, 0)).y();
            return top >= -0.5 && top + r->height() <= view->height() + 0.5;
        };
        // Twelve unread: the list opens at the marker, read only at the bottom.
        const QString marker = controller->unreadMarkerId();
        QVERIFY(!marker.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return inView(marker); }, 5000));
        QTest::qWait(1000);
        QVERIFY(inView(marker));
        QCOMPARE(requests("/mark_read", QString()) > 0, controller->atBottom());
        for (int guard = 0; guard < 100 && !controller->atBottom(); ++guard) {
            const qreal end = view->property("originY").toReal() + view->property("contentHeight").toReal() - view->height();
            view->setProperty("contentY", std::min(end, view->property("contentY").toReal() + 200));
            QTest::qWait(10);
        }
        QVERIFY(inView(client.chat.messages(busy).last()->id));
        QTRY_VERIFY(requests("/mark_read", QString()) >= 1);
        QCOMPARE(requests(QStringLiteral("/channels/%1/messages").arg(busy), "before="), 0);
        // The person scrolls up until the older page is on its way or in.
        for (int guard = 0; guard < 400; ++guard) {
            const qreal origin = view->property("originY").toReal();
            const qreal y = view->property("contentY").toReal();
            if (y <= origin + 1 || controller->loadingMore()
                || client.chat.messages(busy).size() > ChannelController::PageSize)
                break;
            view->setProperty("contentY", std::max(origin, y - 300));
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(requests(QStringLiteral("/channels/%1/messages").arg(busy), "before="), 1, 5000);
        QTRY_VERIFY(!controller->loadingMore());
        QTest::qWait(1000);
        QCOMPARE(requests(QStringLiteral("/channels/%1/messages").arg(busy), "before="), 1);
        QCOMPARE(client.chat.messages(busy).size(), 2 * ChannelController::PageSize);

        root.reset();
        client.app->stop();
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }

    void busyChannel()
    {
        // The busy channel and another member of it.
        QString channelId;
        int held = 0;
        const QJsonObject state = m_dev.call("GET", "/__test/state");
        for (const QJsonValue &v : state.value("channels").toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value("member").toBool() && c.value("messageCount").toInt() > held) {
                held = c.value("messageCount").toInt();
                channelId = c.value("id").toString();
            }
        }
        QVERIFY(held >= 4200);
        QString other;
        for (const QJsonValue &v : state.value("actors").toArray())
            if (v.toObject().value("type").toString() == "User" && v.toObject().value("id").toString() != m_demoUser
                && other.isEmpty())
                other = v.toObject().value("id").toString();

        // The signed-in services, as the application builds them.
        SignedInClient client(m_base, m_token, m_dev.network());
        client.publish(m_demoUser);
        client.app->start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);

        ChannelController page;
        page.setWindowFocused(true);
        page.setChannelId(channelId);
        page.componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QCOMPARE(page.messages()->rowCount(), ChannelController::PageSize);

        // Back to the start, page by page.
        int pages = 0;
        while (page.hasMore() && pages < 200) {
            const int before = page.messages()->rowCount();
            page.loadOlder();
            QVERIFY(page.loadingMore());
            QTRY_VERIFY_WITH_TIMEOUT(!page.loadingMore(), 10000);
            QVERIFY(page.messages()->rowCount() > before || !page.hasMore());
            ++pages;
        }
        QVERIFY(!page.hasMore());
        const MessageList all = client.chat.messages(channelId);
        QSet<QString> ids;
        qint64 previous = 0;
        for (const MessagePtr &m : all) {
            QVERIFY2(!ids.contains(m->id), "duplicate");
            ids.insert(m->id);
            const qint64 at = IsoTime::parseMs(m->createdAt);
            QVERIFY(at >= previous);
            previous = at;
        }
        // Every top-level message of the channel, once (its two replies live in their thread).
        QCOMPARE(int(all.size()), 4200);
        QCOMPARE(page.messages()->rowCount(), 4200);

        // A live message from another member reaches the open list.
        QTRY_VERIFY_WITH_TIMEOUT(!client.app->connection()->subscribedIdentifiers().isEmpty(), 5000);
        QTest::qWait(300); // the channel stream's subscription is confirmed
        int status = 0;
        m_dev.call("POST", "/__test/messages", {{"channel_id", channelId}, {"sender_id", other}, {"content", "Message en direct"}}, &status);
        QCOMPARE(status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(client.chat.messages(channelId).last()->content, QStringLiteral("Message en direct"), 5000);

        // A send: the pending row, then the stored one in its place, once.
        int insertedSent = 0;
        connect(page.messages(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
            for (int i = first; i <= last; ++i)
                insertedSent += page.messages()->index(i).data(MessageListModel::ContentRole).toString() == "Envoyé d'ici";
        });
        page.send("Envoyé d'ici");
        QVERIFY(client.chat.messages(channelId).last()->isTemporary());
        QTRY_VERIFY_WITH_TIMEOUT(!client.chat.messages(channelId).last()->isTemporary(), 5000);
        QTest::qWait(500); // the live copy of the send arrives too
        int rows = 0;
        for (const MessagePtr &m : client.chat.messages(channelId))
            rows += m->content == "Envoyé d'ici";
        QCOMPARE(rows, 1);
        QCOMPARE(insertedSent, 2); // the pending row and the stored one
        QVERIFY(client.chat.messages(channelId).last()->sendStatus.isEmpty());

        // Typing: one notice while the keys keep coming, and the first keystroke
        // in the next channel opened is announced at once (its own throttle).
        const auto typingNotices = [this](const QString &id) { return m_dev.cableCommands("message", id, "typing"); };
        page.typingInput();
        page.typingInput();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(channelId), 1, 5000);
        QString second;
        for (const QJsonValue &v : state.value("channels").toArray())
            if (v.toObject().value("member").toBool() && v.toObject().value("id").toString() != channelId && second.isEmpty())
                second = v.toObject().value("id").toString();
        page.setChannelId(second);
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QTest::qWait(300); // the new channel stream's subscription is confirmed
        page.typingInput();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(second), 1, 5000);
        QCOMPARE(typingNotices(channelId), 1);
        client.app->stop();
    }
};

QTEST_MAIN(TestChannelE2e)

#include "tst_channel_e2e.moc"
