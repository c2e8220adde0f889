/*
 * Exercises the Linux notifier end to end: what it sends over D-Bus, what it hears back, and how
 * it prepares text. Before each test or data row, init() starts a private bus, on which the test
 * connects a client and, where needed, starts a notification service. Calls are awaited with
 * waitTask, then checked against the line the service logged. Action clicks travel the other way,
 * as signals emitted on the bus. Badge updates are captured by a slot listening on a second
 * connection, and the text rules are called directly, without D-Bus.
 */
#include "DesktopNotifierLinux.h"
#include "NativeHost.h"
#include "PrivateSessionBus.h"
#include "TestWait.h"
#include "VaultFacility.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Lets badge_data use an optional as a column, so that "no count" and a count of 0 are separate
// rows.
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
    // Pairs of address and properties in order of arrival. One test object serves all the rows, so
    // init() empties the list.
    QList<QPair<QString, QVariantMap>> m_badgeUpdates;

public Q_SLOTS:
    // QDBusConnection::connect finds this slot by its signature string. It is public because Qt
    // Test takes private slots for test functions.
    void onBadgeUpdate(const QString &appUri, const QVariantMap &props) { m_badgeUpdates.append({appUri, props}); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no service, notification
    // id or badge update carries over from one to the next.
    void init()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        // When init() fails, Qt Test skips the test function, so the tests use m_bus without
        // checking it.
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        m_badgeUpdates.clear();
    }
    void cleanup() { m_bus.reset(); }

    // The same notifier is asked before and after the service starts, so its answer has to follow
    // the current state of the bus and not that at construction.
    void permissionFollowsTheService()
    {
        DesktopNotifierLinux notifier(m_bus->connect(QStringLiteral("client")), identity);
        // No service: not an error, the permission is simply not granted.
        QCOMPARE(waitTask(notifier.permissionGranted()), false);
        QCOMPARE(waitTask(notifier.requestPermission()), QStringLiteral("default"));
        // Showing with nobody to receive the notification still has to finish.
        waitTask(notifier.show(QStringLiteral("a"), QStringLiteral("b"), {}, false));

        QVERIFY(m_bus->startNotificationService());
        QCOMPARE(waitTask(notifier.permissionGranted()), true);
        QCOMPARE(waitTask(notifier.requestPermission()), QStringLiteral("granted"));

        // No bus at all answers the same way.
        DesktopNotifierLinux offline(QDBusConnection(QStringLiteral("none")), identity);
        // No connection was registered under the name "none", so Qt supplies a disconnected one.
        // Both the question and the badge call must still complete on it.
        QCOMPARE(waitTask(offline.permissionGranted()), false);
        waitTask(offline.setBadgeCount(3));
    }

    // Goes through NativeHost instead of calling the notifier directly, so it also checks that the
    // host passes title and body on unchanged, accents included.
    void notificationCarriesNameAndIcon()
    {
        QVERIFY(m_bus->startNotificationService());
        // Declared before the host so that the directory is removed after the host, whose files
        // lie in it, is gone.
        QTemporaryDir dir;
        NativeHost host(dir.path(), std::make_unique<VaultFacility>(dir.filePath("salt.txt")));
        host.setNotifier(std::make_unique<DesktopNotifierLinux>(m_bus->connect(QStringLiteral("host")), identity));
        QCOMPARE(waitTask(host.notificationPermissionGranted()), true);
        waitTask(host.notificationShow(QStringLiteral("Alice vous a mentionné"), QStringLiteral("Bonjour à tous"), {}, false));
        QVERIFY(m_bus->waitForCalls(QStringLiteral("Notify"), 1));
        const QStringList log = m_bus->notificationLog();
        // The compared end of the line holds the Notify arguments in order: application name,
        // replaced id 0 (a new notification), icon, summary, body, actions, hints and timeout -1,
        // which leaves the duration to the service. The empty third argument of notificationShow
        // gives the empty action list.
        QVERIFY2(log.last().endsWith(QStringLiteral(
                     " Notify \"elvent\" 0 \"io.elvent.client\" \"Alice vous a mentionné\" \"Bonjour à tous\" [] "
                     "{\"desktop-entry\": \"io.elvent.client\"} -1")),
                 qPrintable(log.last()));
    }

    // The summary is one plain line; the body is cut, then escaped when the
    // service reads markup, so no tag, entity or half character reaches it.
    void texts_data()
    {
        // The title gives the summary and the body gives markupBody. The body for a service
        // without markup has no column: texts() works it out from the input.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("markupBody");
        const QString ellipsis = QString(QChar(0x2026));
        QTest::newRow("plain") << "Alice" << "Alice" << "Bonjour" << "Bonjour";
        // The summary loses its tags but keeps "&amp;" as typed. The body keeps everything and is
        // escaped once, so a typed "&amp;" becomes "&amp;amp;" and the person reads exactly what
        // was written.
        QTest::newRow("entities and tags") << "Tom &amp; <b>Jerry</b>" << "Tom &amp; Jerry"
                                           << "Tom &amp; Jerry, AT&T, a < b <img src=http://x/p.png>"
                                           << "Tom &amp;amp; Jerry, AT&amp;T, a &lt; b &lt;img src=http://x/p.png&gt;";
        QTest::newRow("quotes") << "l'\"a\"" << "l'\"a\"" << "l'\"a\"" << "l&#39;&quot;a&quot;";
        // In the summary a run of control characters counts as one space and the end is trimmed:
        // "\r\t" gives one space and the final \x1b none. The body keeps its line break, and \x07
        // becomes a space that stays even at the end.
        QTest::newRow("control characters") << "un\ndeux\r\ttrois\x1b" << "un deux trois"
                                            << "un\ndeux\x07" << "un\ndeux ";
        // These characters are removed, not replaced by a space. U+202E makes what follows display
        // from right to left, so "gpj.exe" would read as "exe.jpg".
        QTest::newRow("direction controls")
            << QString::fromUtf8("Alice\u202Egpj.exe\u2066x\u2069\u200F") << "Alicegpj.exex"
            << QString::fromUtf8("voir\u202Efdp.exe") << "voirfdp.exe";
        // A "<" followed by a space is no tag and stays. Removing "</i>" leaves a space at the
        // end, which is trimmed.
        QTest::newRow("markup tags, comparisons kept") << "<img src=http://127.0.0.1:9/x>a < b </i>"
                                                       << "a < b" << "" << "";
        // A summary holds at most 100 UTF-16 units: 99 letters and the ellipsis.
        QTest::newRow("long title") << QString(300, 'a') << QString(99, 'a') + ellipsis << "" << "";
        // The emoji is a surrogate pair at units 98 and 99. Cutting after 99 units would keep its
        // first half, so that half goes too and 98 letters remain before the ellipsis. "bcd" is a
        // separate literal because its letters are hex digits, which the \x80 escape would
        // swallow.
        QTest::newRow("title cut before a pair") << QString(98, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "bcd"
                                                 << QString(98, 'a') + ellipsis << "" << "";
        // The cut comes before escaping: the first 1000 units end with "&", the typed "amp;" falls
        // away, and the "&" is then escaped. The result is 1004 units long; escaping first would
        // let the cut split an entity.
        QTest::newRow("body cut before an ampersand is escaped")
            << "t" << "t" << QString(999, 'x') + "&amp;" << QString(999, 'x') + "&amp;";
        // The cut at 1000 units falls inside the pair, so its first half is dropped and 999
        // letters are left, with no ellipsis.
        QTest::newRow("body cut before a pair") << "t" << "t" << QString(999, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80")
                                                << QString(999, 'x');
    }
    void texts()
    {
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QString, markupBody);
        QCOMPARE(DesktopNotifierLinux::summaryText(title), summary);
        QCOMPARE(DesktopNotifierLinux::bodyText(body, true), markupBody);
        QString plain = body.left(DesktopNotifierLinux::BodyLength);
        // back() needs a non-empty string, and several rows have an empty body.
        if (plain.size() && plain.back().isHighSurrogate())
            plain.chop(1);
        // Of the control characters in these bodies, \x07 is the one replaced; the line break must
        // survive.
        plain.replace(u'\x07', u' ');
        plain.remove(QChar(0x202E)); // direction controls never reach a body
        QCOMPARE(DesktopNotifierLinux::bodyText(body, false), plain);
    }

    // What the service receives follows what it says it reads.
    void bodyFollowsTheServiceCapabilities_data()
    {
        QTest::addColumn<QString>("capabilities"); // empty: the service's defaults, with body-markup
        QTest::addColumn<QString>("sentBody");
        QTest::newRow("markup") << "" << "AT&amp;T &lt;img src=http://127.0.0.1:9/x&gt;";
        // Without body-markup in the list, the body goes out as typed, since escaping would show
        // "&amp;" to the person.
        QTest::newRow("plain text") << "body actions" << "AT&T <img src=http://127.0.0.1:9/x>";
    }
    void bodyFollowsTheServiceCapabilities()
    {
        QFETCH(QString, capabilities);
        QFETCH(QString, sentBody);
        QTemporaryDir dir;
        // Declared outside the branch because the service must live until its log is read. If a
        // check returns early, the destructor kills the process.
        QProcess service;
        QString logPath = dir.filePath("notify.log");
        if (capabilities.isEmpty()) {
            QVERIFY(m_bus->startNotificationService());
        } else {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Points the service at the test's bus; otherwise it would join the session bus of the
            // desktop running the tests.
            env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
            service.setProcessEnvironment(env);
            service.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "notification_daemon", "-p",
                                               "{\"capabilities\": \"" + capabilities + "\"}", "-l", logPath});
            QVERIFY(service.waitForStarted(5000));
            QDBusConnection probe = m_bus->connect("probe");
            // A started process is not yet on the bus, so the test waits for the service name
            // before creating the notifier.
            QTRY_VERIFY_WITH_TIMEOUT(probe.interface()->isServiceRegistered("org.freedesktop.Notifications"), 10000);
        }
        DesktopNotifierLinux notifier(m_bus->connect(QStringLiteral("client")), identity);
        waitTask(notifier.show("Alice\n<b>x</b>", "AT&T <img src=http://127.0.0.1:9/x>", {}, false));
        QStringList log;
        if (capabilities.isEmpty()) {
            QVERIFY(m_bus->waitForCalls("Notify", 1));
            log = m_bus->notificationLog();
        } else {
            // Opens the file again at each poll. A log that cannot be opened yet reads as empty,
            // and the polling goes on.
            const auto readLog = [&] {
                QFile file(logPath);
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            };
            QTRY_VERIFY(readLog().contains(" Notify "));
            log = readLog().split(u'\n', Qt::SkipEmptyParts);
            service.terminate();
            service.waitForFinished(3000);
        }
        QString notify;
        for (const QString &line : log)
            if (line.contains(" Notify "))
                notify = line;
        // The summary is plain whatever the service reads: the tags are gone.
        QVERIFY2(notify.contains(" \"Alice x\" \"" + sentBody + "\" "), qPrintable(notify));
    }

    // A notification about a channel comes back when the person acts on it:
    // the click always, "Marquer comme lu" where the service shows actions.
    // Other clients' notifications, and closed ones, are not ours to hear.
    void actionsComeBack_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<bool>("offerMarkRead");
        QTest::addColumn<QString>("sentActions");
        QTest::addColumn<QStringList>("heard"); // after "read", then "default"
        QTest::newRow("service with actions") << "body actions" << true
                                              << "[\"default\", \"Ouvrir\", \"read\", \"Marquer comme lu\"]"
                                              << QStringList{"channel-1 read", "channel-1 open"};
        // The "read" signal is sent in this row too, although that action was not offered, and
        // must be ignored.
        QTest::newRow("service without actions") << "body" << true << "[\"default\", \"Ouvrir\"]"
                                                 << QStringList{"channel-1 open"};
        QTest::newRow("nothing to mark read") << "body actions" << false << "[\"default\", \"Ouvrir\"]"
                                              << QStringList{"channel-1 open"};
    }
    void actionsComeBack()
    {
        QFETCH(QString, capabilities);
        QFETCH(bool, offerMarkRead);
        QFETCH(QString, sentActions);
        QFETCH(QStringList, heard);
        QVERIFY(m_bus->startNotificationService(capabilities));
        DesktopNotifierLinux notifier(m_bus->connect(QStringLiteral("client")), identity);
        QStringList actedOn;
        notifier.setOnActivated([&](const QString &about, const QString &action) { actedOn << about + u' ' + action; });
        waitTask(notifier.show("Alice", "Bonjour", "channel-1", offerMarkRead));
        QVERIFY(m_bus->waitForCalls("Notify", 1));
        const QString notify = m_bus->notificationLog().filter(" Notify ").last();
        // The text on both sides pins the whole action list: it starts right after the body and
        // ends right before the hints.
        QVERIFY2(notify.contains(" \"Bonjour\" " + sentActions + " {"), qPrintable(notify));

        const uint id = 1; // the service's first
        QVERIFY(m_bus->emitNotificationSignal("ActionInvoked", "us", {id, QStringLiteral("read")}));
        QVERIFY(m_bus->emitNotificationSignal("ActionInvoked", "us", {id, QStringLiteral("default")}));
        // An id this notifier did not receive stands for another client's notification. The
        // comparison below may pass before this signal is handled; the last one, after the wait,
        // covers it.
        QVERIFY(m_bus->emitNotificationSignal("ActionInvoked", "us", {id + 1, QStringLiteral("default")}));
        QTRY_COMPARE(actedOn, heard);
        QVERIFY(m_bus->emitNotificationSignal("NotificationClosed", "uu", {id, 2u}));
        QVERIFY(m_bus->emitNotificationSignal("ActionInvoked", "us", {id, QStringLiteral("default")}));
        // Nothing can be polled for when no call is expected, so a fixed pause gives a late signal
        // time to show up.
        QTest::qWait(200);
        QCOMPARE(actedOn, heard);
    }

    void badge_data()
    {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("count") << std::optional<int>(3) << qint64(3) << true;
        QTest::newRow("cleared") << std::optional<int>() << qint64(0) << false;
        // Zero gives the same update as no count: the badge is hidden, not shown with a 0.
        QTest::newRow("zero clears") << std::optional<int>(0) << qint64(0) << false;
    }
    void badge()
    {
        QFETCH(std::optional<int>, count);
        QFETCH(qint64, shown);
        QFETCH(bool, visible);
        QDBusConnection listener = m_bus->connect(QStringLiteral("launcher"));
        // Empty service and path accept the signal from any sender. The subscription comes before
        // setBadgeCount because D-Bus does not keep signals for later listeners.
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

// Needs no display: this main creates a QCoreApplication, which is enough for D-Bus and processes.
QTEST_GUILESS_MAIN(TstDesktopNotifier)
#include "tst_desktopnotifier.moc"
