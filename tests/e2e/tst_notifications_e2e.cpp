// Desktop notifications of the signed-in application against the dev
// instance: the desktop services start as soon as the realtime connection is
// there, before the signed-in user is loaded, and every message reaches the
// client more than once (user stream, channel stream, unread update). Acting
// on a notification of the notification service (dbusmock, on a bus of the
// test's own) opens its conversation or marks it read.
#include "DesktopNotifierLinux.h"
#include "DesktopServices.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "NativeHost.h"
#include "PrivateSessionBus.h"
#include "SignedInClient.h"
#include "VaultFacility.h"
#include "realtime/ChannelStream.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TstNotificationsE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mentionAfterSignInNotifiesOnce()
    {
        FakeHost host;
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        struct Shared {
            Shared(FakeHost *h, LocalStorage *s)
            {
                HostBridge::setCurrent(h);
                LocalStorage::setShared(s);
            }
            ~Shared()
            {
                LocalStorage::setShared(nullptr);
                HostBridge::setCurrent(nullptr);
            }
        } shared(&host, &storage);
        DevInstance dev;
        QString error;
        QVERIFY2(dev.start(&error), qPrintable(error));
        const QString token = dev.signIn().access;
        QVERIFY(!token.isEmpty());
        const QString me = dev.demoUserId();
        const QString other = dev.otherUser();
        const QString channelId = dev.channelOfType("public").value("id").toString();
        QVERIFY(!channelId.isEmpty());

        SignedInClient client(dev.baseUrl(), token, dev.network());
        client.publish(me);
        const auto user = client.auth.user();
        client.auth.setUser(nullptr); // services first, the user once loaded
        DesktopServices desktop;
        client.start();
        client.auth.setUser(user);
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.channel(channelId), 20000);
        QTRY_COMPARE(desktop.notifications()->permission(), QStringLiteral("granted"));
        // The channel is open: its own stream carries the messages too.
        const auto stream = client.app->connection()->subscribe(ChannelStream::ChannelClass, {{"channel_id", channelId}});
        QTRY_VERIFY_WITH_TIMEOUT(dev.cableCommands("subscribe", channelId) > 0, 10000);

        QVERIFY(dev.control("messages", {{"channel_id", channelId}, {"sender_id", other},
                                         {"content", QString("On compte sur toi @[Moi](" + me + ")")}}));
        QTRY_COMPARE_WITH_TIMEOUT(host.shownNotifications.size(), 1, 10000);
        const QString title = host.shownNotifications.first().first;
        QVERIFY2(title.endsWith(QStringLiteral(" vous a mentionné")) && !title.startsWith(u' '), qPrintable(title));
        // A later message shows that no copy of the first one was still on its way.
        QVERIFY(dev.control("messages", {{"channel_id", channelId}, {"sender_id", other}, {"content", "Merci"}}));
        QTRY_COMPARE_WITH_TIMEOUT(host.shownNotifications.size(), 2, 10000);
        QCOMPARE(host.shownNotifications.last().second, QStringLiteral("Merci"));
        QCOMPARE(host.shownNotifications.first().second, QStringLiteral("On compte sur toi @Moi"));
        // Its own messages never notify.
        QVERIFY(dev.control("messages", {{"channel_id", channelId}, {"sender_id", me}, {"content", "De rien"}}));
        QVERIFY(dev.control("messages", {{"channel_id", channelId}, {"sender_id", other}, {"content", "Fin"}}));
        QTRY_COMPARE_WITH_TIMEOUT(host.shownNotifications.size(), 3, 10000);
        QCOMPARE(host.shownNotifications.last().second, QStringLiteral("Fin"));
    }

    // "Marquer comme lu" marks the channel read up to the message notified;
    // a click on the notification brings the window forward and asks the
    // frame to open the channel.
    void actingOnANotification()
    {
        PrivateSessionBus bus;
        QVERIFY(bus.isRunning());
        QVERIFY(bus.startNotificationService(QStringLiteral("body actions")));
        QTemporaryDir dir;
        NativeHost host(dir.path(), std::make_unique<VaultFacility>(dir.filePath("salt.txt")));
        host.setNotifier(std::make_unique<DesktopNotifierLinux>(
            bus.connect(QStringLiteral("host")),
            DesktopNotifierLinux::Identity{"elvent", "io.elvent.client", "io.elvent.client"}));
        QWindow window;
        QWindow other;
        window.show();
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        host.setWindow(&window);
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        HostBridge::setCurrent(&host);
        LocalStorage::setShared(&storage);
        const auto restore = qScopeGuard([] {
            LocalStorage::setShared(nullptr);
            HostBridge::setCurrent(nullptr);
        });
        DevInstance dev;
        QString error;
        QVERIFY2(dev.start(&error), qPrintable(error));
        const QString token = dev.signIn().access;
        QVERIFY(!token.isEmpty());
        const QString channelId = dev.channelOfType("public").value("id").toString();
        QVERIFY(!channelId.isEmpty());

        SignedInClient client(dev.baseUrl(), token, dev.network());
        client.publish(dev.demoUserId());
        DesktopServices desktop;
        desktop.notifications()->setWindowFocused([] { return false; });
        QSignalSpy opened(desktop.notifications(), &NotificationController::openRequested);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.app->connection()->getState(), CableState::Connected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.channel(channelId), 20000);
        QTRY_COMPARE(desktop.notifications()->permission(), QStringLiteral("granted"));

        QVERIFY(dev.control("messages", {{"channel_id", channelId}, {"sender_id", dev.otherUser()}, {"content", "Tu as vu ?"}}));
        QVERIFY(bus.waitForCalls(QStringLiteral("Notify"), 1, 10000));
        QVERIFY2(bus.notificationLog().filter(" Notify ").first().contains("\"Marquer comme lu\""),
                 qPrintable(bus.notificationLog().join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(client.chat.unreadCount(channelId) > 0, 10000);
        const QString markRead = "/elvent/api/v1/channels/" + channelId + "/mark_read";
        const int marksBefore = dev.requestsTo(markRead, "POST");

        QVERIFY(bus.emitNotificationSignal("ActionInvoked", "us", {1u, QStringLiteral("read")}));
        QTRY_COMPARE_WITH_TIMEOUT(dev.requestsTo(markRead, "POST"), marksBefore + 1, 10000);
        QCOMPARE(client.chat.unreadCount(channelId), 0);
        QCOMPARE(opened.size(), 0);
        QCOMPARE(QGuiApplication::focusWindow(), &other);

        QVERIFY(bus.emitNotificationSignal("ActionInvoked", "us", {1u, QStringLiteral("default")}));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), channelId);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        desktop.notifications()->stop();
    }
};

QTEST_MAIN(TstNotificationsE2e)
#include "tst_notifications_e2e.moc"
