#include "DesktopNotifierLinux.h"
#include "NativeHost.h"
#include "PrivateSessionBus.h"
#include "TestWait.h"
#include "VaultFacility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<int>)

namespace {
const DesktopNotifierLinux::Identity identity{QStringLiteral("elvent"), QStringLiteral("io.elvent.client"),
                                              QStringLiteral("io.elvent.client")};
}

// Notifications and the launcher badge against a real notification service on
// a session bus of the test's own.
class TstDesktopNotifier : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateSessionBus> m_bus;
    QList<QPair<QString, QVariantMap>> m_badgeUpdates;

public Q_SLOTS:
    void onBadgeUpdate(const QString &appUri, const QVariantMap &props) { m_badgeUpdates.append({appUri, props}); }

private Q_SLOTS:
    void init()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        m_badgeUpdates.clear();
    }
    void cleanup() { m_bus.reset(); }

    void permissionFollowsTheService()
    {
        DesktopNotifierLinux notifier(m_bus->connect(QStringLiteral("client")), identity);
        // No service: not an error, the permission is simply not granted.
        QCOMPARE(waitTask(notifier.permissionGranted()), false);
        QCOMPARE(waitTask(notifier.requestPermission()), QStringLiteral("default"));
        waitTask(notifier.show(QStringLiteral("a"), QStringLiteral("b")));

        QVERIFY(m_bus->startNotificationService());
        QCOMPARE(waitTask(notifier.permissionGranted()), true);
        QCOMPARE(waitTask(notifier.requestPermission()), QStringLiteral("granted"));

        // No bus at all answers the same way.
        DesktopNotifierLinux offline(QDBusConnection(QStringLiteral("none")), identity);
        QCOMPARE(waitTask(offline.permissionGranted()), false);
        waitTask(offline.setBadgeCount(3));
    }

    void notificationCarriesNameAndIcon()
    {
        QVERIFY(m_bus->startNotificationService());
        QTemporaryDir dir;
        NativeHost host(dir.path(), std::make_unique<VaultFacility>(dir.filePath("salt.txt")));
        host.setNotifier(std::make_unique<DesktopNotifierLinux>(m_bus->connect(QStringLiteral("host")), identity));
        QCOMPARE(waitTask(host.notificationPermissionGranted()), true);
        waitTask(host.notificationShow(QStringLiteral("Alice vous a mentionné"), QStringLiteral("Bonjour à tous")));
        QVERIFY(m_bus->waitForCalls(QStringLiteral("Notify"), 1));
        const QStringList log = m_bus->notificationLog();
        QVERIFY2(log.last().endsWith(QStringLiteral(
                     " Notify \"elvent\" 0 \"io.elvent.client\" \"Alice vous a mentionné\" \"Bonjour à tous\" [] "
                     "{\"desktop-entry\": \"io.elvent.client\"} -1")),
                 qPrintable(log.last()));
    }

    void badge_data()
    {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("count") << std::optional<int>(3) << qint64(3) << true;
        QTest::newRow("cleared") << std::optional<int>() << qint64(0) << false;
        QTest::newRow("zero clears") << std::optional<int>(0) << qint64(0) << false;
    }
    void badge()
    {
        QFETCH(std::optional<int>, count);
        QFETCH(qint64, shown);
        QFETCH(bool, visible);
        QDBusConnection listener = m_bus->connect(QStringLiteral("launcher"));
        QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(onBadgeUpdate(QString, QVariantMap))));
        DesktopNotifierLinux notifier(m_bus->connect(QStringLiteral("client")), identity);
        waitTask(notifier.setBadgeCount(count));
        QTRY_COMPARE(m_badgeUpdates.size(), 1);
        QCOMPARE(m_badgeUpdates[0].first, QStringLiteral("application://io.elvent.client.desktop"));
        QCOMPARE(m_badgeUpdates[0].second.value("count").toLongLong(), shown);
        QCOMPARE(m_badgeUpdates[0].second.value("count-visible").toBool(), visible);
    }
};

QTEST_GUILESS_MAIN(TstDesktopNotifier)
#include "tst_desktopnotifier.moc"
