// Desktop notifications of the signed-in application against the dev
// instance: the desktop services start as soon as the realtime connection is
// there, before the signed-in user is loaded, and every message reaches the
// client more than once (user stream, channel stream, unread update).
#include "DesktopServices.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "SignedInClient.h"
#include "realtime/ChannelStream.h"

#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(TstNotificationsE2e)
#include "tst_notifications_e2e.moc"
