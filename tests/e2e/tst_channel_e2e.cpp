// The channel page's logic against the dev instance over real sockets: the
// 4 200-message channel paged back to its start, a live message from another
// member, and a send whose pending row is replaced once; and the signed-in
// frame, in the application's own engine, showing a live image that fails.
#include "QmlWarningGuard.h"
#include "ChannelController.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "HostApp.h"
#include "LocalStorage.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInClient.h"
#include "stores/IsoTime.h"

#include <optional>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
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
    std::optional<QmlWarningGuard> m_warnings;
private:
    DevInstance m_dev;
    QString m_base;
    QString m_token;
    QString m_demoUser;

private Q_SLOTS:
    // Every test fails on a warning of the views it loaded.
    void init() { m_warnings.emplace(); }
    void cleanup()
    {
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }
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
        // The failed picture below is this test's point (gone, or not a picture
        // when it is fetched before its removal); the host's own storage lies
        // outside the test's folder.
        m_warnings->allow(QRegularExpression(QStringLiteral("^qrc:.*QQuickImage: Error (transferring .* Not Found|decoding: .*: Unsupported image format)$")));
        m_warnings->allow(QRegularExpression(QStringLiteral("^\\[storage\\] local storage unusable")));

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
        QTRY_VERIFY(controller->reading()->atBottom());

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
        const QString marker = controller->reading()->unreadMarkerId();
        QVERIFY(!marker.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return inView(marker); }, 5000));
        QTest::qWait(1000);
        QVERIFY(inView(marker));
        QCOMPARE(requests("/mark_read", QString()) > 0, controller->reading()->atBottom());
        for (int guard = 0; guard < 100 && !controller->reading()->atBottom(); ++guard) {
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
            const qint64 at = m->createdAt.ms();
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
        QVERIFY(client.chat.messages(channelId).last()->isDelivered());

        // Typing: one notice while the keys keep coming, and the first keystroke
        // in the next channel opened is announced at once (its own throttle).
        const auto typingNotices = [this](const QString &id) { return m_dev.cableCommands("message", id, "typing"); };
        page.typing()->input();
        page.typing()->input();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(channelId), 1, 5000);
        QString second;
        for (const QJsonValue &v : state.value("channels").toArray())
            if (v.toObject().value("member").toBool() && v.toObject().value("id").toString() != channelId && second.isEmpty())
                second = v.toObject().value("id").toString();
        page.setChannelId(second);
        QTRY_VERIFY_WITH_TIMEOUT(!page.loading(), 10000);
        QTest::qWait(300); // the new channel stream's subscription is confirmed
        page.typing()->input();
        QTRY_COMPARE_WITH_TIMEOUT(typingNotices(second), 1, 5000);
        QCOMPARE(typingNotices(channelId), 1);
        client.app->stop();
    }

    // A form prompt answered through the real row: every field's value
    // reaches the server. A refused answer keeps the prompt, says so and
    // lets the person send again; the accepted one takes the prompt away.
    void formAnswerReachesTheServer()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        FakeHost host;
        HostBridge::setCurrent(&host);
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(&storage);
        const QString channelId = m_dev.channelNamed(QStringLiteral("général")).value("id").toString();
        QVERIFY(!channelId.isEmpty());
        SignedInClient client(m_base, m_token, m_dev.network());
        client.publish(m_demoUser, QStringLiteral("Camille Durand"));
        client.start();
        QVERIFY(QTest::qWaitFor([&] { return client.chat.channel(channelId); }, 20000));
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.Conversation\n"
                          "Item { width: 1000; height: 900\n"
                          "  property alias layout: chatLayout\n"
                          "  ChatLayout { id: chatLayout; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/e2e/FormFrame.qml")));
        QQuickWindow window;
        window.resize(1000, 900);
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        auto *shell = root->property("layout").value<QObject *>()->property("shell").value<ShellState *>();
        QVERIFY(shell);
        shell->setStores(&client.chat, &client.presence, &client.auth);
        shell->setBaseUrl(m_base);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window)); // keys go to the focused field
        shell->router()->navigate(QStringLiteral("/channels/") + channelId);
        QQuickItem *list = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (list = findItem(root.get(), QStringLiteral("message-list"), true)); }, 10000));
        QTest::qWait(300); // the channel stream's subscription is confirmed

        const QJsonArray fields{
            QJsonObject{{"key", "sujet"}, {"type", "text"}, {"label", "Sujet"}, {"required", true}},
            QJsonObject{{"key", "details"}, {"type", "textarea"}, {"label", "Détails"}},
            QJsonObject{{"key", "priorite"}, {"type", "select"}, {"label", "Priorité"},
                        {"options", QJsonArray{QJsonObject{{"value", "haute"}, {"label", "Haute"}},
                                               QJsonObject{{"value", "basse"}, {"label", "Basse"}}}}},
            QJsonObject{{"key", "notifier"}, {"type", "checkbox"}, {"label", "Me prévenir"}}};
        int status = 0;
        const QJsonObject prompt = m_dev.call(
            "POST", "/__test/messages",
            {{"channel_id", channelId}, {"sender_id", m_dev.otherUser()}, {"content", "Précisez"},
             {"message_type", "system"},
             {"blocks", QJsonArray{QJsonObject{{"type", "form"}, {"blockId", "f-1"}, {"submit_label", "Envoyer"},
                                               {"fields", fields}}}}},
            &status);
        QCOMPARE(status, 201);
        const QString messageId = prompt.value("id").toString();
        const QString rowName = QStringLiteral("message-") + messageId;
        QQuickItem *row = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (row = findItem(list, rowName, true)); }, 5000));
        const auto item = [&](const QString &name) { return row ? findItem(row, name, true) : nullptr; };
        // Clicked once it stands still: the list may still be placing its rows.
        const auto click = [&](const QString &name) {
            QQuickItem *target = item(name);
            QVERIFY2(target, qPrintable(name));
            const auto centre = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)); };
            for (QPointF at = centre(), now; QTest::qWait(100), (now = centre()) != at;)
                at = now;
            QTest::mouseClick(&window, Qt::LeftButton, {}, centre().toPoint());
        };
        // Characters as a keyboard sends them to the focused item.
        const auto typeText = [&](const QString &text) {
            for (const QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QGuiApplication::sendEvent(&window, &press);
                QGuiApplication::sendEvent(&window, &release);
            }
        };
        click(QStringLiteral("block-form-field-sujet"));
        QTRY_VERIFY(item(QStringLiteral("block-form-field-sujet"))->hasActiveFocus());
        typeText(QStringLiteral("Accès VPN"));
        QTRY_COMPARE(item(QStringLiteral("block-form-field-sujet"))->property("text").toString(), QStringLiteral("Accès VPN"));
        click(QStringLiteral("block-form-area-details"));
        QTRY_VERIFY(item(QStringLiteral("block-form-area-details"))->hasActiveFocus());
        typeText(QStringLiteral("Depuis hier"));
        QTRY_COMPARE(item(QStringLiteral("block-form-area-details"))->property("text").toString(), QStringLiteral("Depuis hier"));
        QQuickItem *select = item(QStringLiteral("block-form-select-priorite"));
        QVERIFY(select);
        select->forceActiveFocus();
        QTest::keyClick(&window, Qt::Key_Down);
        click(QStringLiteral("block-form-check-notifier"));

        const QString path = QStringLiteral("/elvent/api/v1/channels/%1/messages/%2/interactions").arg(channelId, messageId);
        m_dev.call("DELETE", "/__test/log");
        m_dev.call("POST", "/__test/faults", {{"path", path}, {"method", "POST"}, {"count", 1}, {"status", 500}}, &status);
        QCOMPARE(status, 200);
        const auto answers = [&] {
            QList<QJsonObject> out;
            for (const QJsonValue &v : m_dev.log().value("requests").toArray())
                if (v.toObject().value("path").toString() == path)
                    out << v.toObject();
            return out;
        };
        const QJsonObject expected{{"block_id", "f-1"},
                                   {"action_id", "submit"},
                                   {"values", QJsonObject{{"sujet", "Accès VPN"},
                                                          {"details", "Depuis hier"},
                                                          {"priorite", "haute"},
                                                          {"notifier", true}}}};

        // Refused: the prompt stays, says so, and takes the answer again.
        click(QStringLiteral("block-form-submit"));
        QTRY_COMPARE_WITH_TIMEOUT(answers().size(), 1, 5000);
        QCOMPARE(answers().first().value("body").toObject(), expected);
        QQuickItem *failure = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failure = item(QStringLiteral("block-form-failure"))), 5000);
        QCOMPARE(failure->property("text").toString(), QStringLiteral("Votre réponse n'a pas pu être envoyée. Réessayez."));
        QVERIFY(findItem(list, rowName, true));
        QTRY_VERIFY(item(QStringLiteral("block-form-submit"))->isEnabled());
        QCOMPARE(item(QStringLiteral("block-form-field-sujet"))->property("text").toString(), QStringLiteral("Accès VPN"));

        // Accepted: the same values, and the prompt leaves the view.
        click(QStringLiteral("block-form-submit"));
        QTRY_COMPARE_WITH_TIMEOUT(answers().size(), 2, 5000);
        QCOMPARE(answers().last().value("body").toObject(), expected);
        QCOMPARE(answers().last().value("status").toInt(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(!findItem(list, rowName, true), 5000);
        root.reset();
        client.app->stop();
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestChannelE2e)

#include "tst_channel_e2e.moc"
