/*
 * Runs an UpdateController against a FakeHost whose fields script the outcome of checks and
 * installs, then compares the controller's status, texts and progress. Each test makes its own
 * host and controller and calls setHost() before start(). With start(0) the check is over when the
 * call returns, so the tests assert straight after it. An install held by updateInstallWaits goes
 * on after releaseInstall(), and its outcome is awaited with the QTRY macros. The host's call list
 * and restart count show what the controller asked for.
 */
#include "FakeHost.h"
#include "UpdateController.h"

#include <QSignalSpy>
#include <QTest>

// Lets progress_data() store an optional length in a column and progress() fetch it back. The
// macro has to stand outside the namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
UpdateInfo release(const QString &version) { return UpdateInfo{version, "0.6.11", "2026-12-01", "Notes"}; }
UpdateEvent started(std::optional<qint64> length) { return {UpdateEvent::Kind::Started, length, 0}; }
// n is the size of this piece, not a running total: chunk(100) then chunk(150) make 250 bytes.
UpdateEvent chunk(qint64 n) { return {UpdateEvent::Kind::Progress, std::nullopt, n}; }
UpdateEvent finished() { return {UpdateEvent::Kind::Finished, std::nullopt, 0}; }
} // namespace

class TstUpdateController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkAndPostpone()
    {
        FakeHost host;
        UpdateController c;
        c.setHost(&host);
        c.start(0);
        QVERIFY(c.isRunning());
        QCOMPARE(c.status(), QStringLiteral("idle")); // nothing newer
        QVERIFY(!c.noticeVisible());

        host.availableUpdate = release("0.7.0");
        // Has to come before the call that logs. It also checks the log, since an expected message
        // that never arrives fails the test.
        QTest::ignoreMessage(QtInfoMsg, "[AutoUpdate] Update available: 0.7.0");
        c.check();
        QCOMPARE(c.status(), QStringLiteral("available"));
        QVERIFY(c.noticeVisible());
        QCOMPARE(c.message(), QStringLiteral("La version 0.7.0 d'Elvent est prête à être installée."));
        QCOMPARE(c.primaryLabel(), QStringLiteral("Installer et redémarrer"));

        // Postponing is tied to the version: 0.7.0 is no longer offered by the next check, while
        // 0.7.1 is.
        c.postpone();
        QVERIFY(!c.noticeVisible());
        c.check(); // the same version stays silent
        QCOMPARE(c.status(), QStringLiteral("idle"));
        QCOMPARE(c.version(), QString());
        host.availableUpdate = release("0.7.1");
        c.check();
        QCOMPARE(c.version(), QStringLiteral("0.7.1"));
        QCOMPARE(c.status(), QStringLiteral("available"));

        // A failing check keeps what is shown.
        host.updateCheckFails = true;
        QTest::ignoreMessage(QtWarningMsg, "[AutoUpdate] Check failed: release manifest unreachable");
        c.check();
        QCOMPARE(c.status(), QStringLiteral("available"));
        c.stop();
        QVERIFY(!c.isRunning());
    }

    // The first check waits: nothing asks the update host at start.
    void firstCheckWaits()
    {
        FakeHost host;
        UpdateController c;
        c.setHost(&host);
        c.start(200);
        QVERIFY(c.isRunning());
        // 50 ms is well inside the 200 ms delay, so a call counted here would mean the check came
        // early.
        QTest::qWait(50);
        QCOMPARE(host.calls.count("update_check"), 0);
        QTRY_COMPARE(host.calls.count("update_check"), 1);
        // A second controller on the same host: the count stays at 1, so start() without a delay
        // does not check within the call either.
        UpdateController defaults;
        defaults.setHost(&host);
        defaults.start();
        QCOMPARE(host.calls.count("update_check"), 1);
    }

    void progress_data()
    {
        QTest::addColumn<std::optional<qint64>>("length");
        QTest::addColumn<int>("midway"); // after 250 of 1000 bytes
        // 250 * 100 / 1000 = 25.
        QTest::newRow("known length") << std::optional<qint64>(1000) << 25;
        // With no total to divide by, progress stays at 0 until the download ends.
        QTest::newRow("no length") << std::optional<qint64>() << 0;
        // 250 of 200 bytes would be 125 %, so the value is capped at 100.
        QTest::newRow("more than announced") << std::optional<qint64>(200) << 100;
    }
    void progress()
    {
        QFETCH(std::optional<qint64>, length);
        QFETCH(int, midway);
        FakeHost host;
        host.availableUpdate = release("0.7.0");
        host.updateEvents = {started(length), chunk(100), chunk(150)};
        host.updateInstallWaits = true;
        // Held back until releaseInstall(); 750 more bytes complete the 1000.
        host.updateEventsAfterRelease = {chunk(750), finished()};
        UpdateController c;
        c.setHost(&host);
        c.start(0);
        c.install();
        QCOMPARE(c.status(), QStringLiteral("downloading"));
        QCOMPARE(c.message(), QStringLiteral("Téléchargement de la version 0.7.0 en cours…"));
        QCOMPARE(c.progress(), midway);

        // A check while the download runs is skipped, and so is a second install.
        c.check();
        c.install();
        // The one check is the one start(0) made.
        QCOMPARE(host.calls.count("update_check"), 1);
        QCOMPARE(host.calls.count("update_download_and_install"), 1);

        host.releaseInstall();
        QTRY_COMPARE(host.restarts, 1);
        // Holds for all three rows, so a finished download reads 100 even when no length was
        // announced.
        QCOMPARE(c.progress(), 100);
    }

    void failureAndRetry()
    {
        FakeHost host;
        host.availableUpdate = release("0.7.0");
        host.updateInstallFails = true;
        UpdateController c;
        c.setHost(&host);
        c.start(0);
        QTest::ignoreMessage(QtWarningMsg,
                             "[AutoUpdate] Install failed: package refused: signature does not match the file");
        // Nothing holds this install, so its failure is already visible when the call returns.
        c.install();
        QCOMPARE(c.status(), QStringLiteral("error"));
        QVERIFY(c.noticeVisible());
        QCOMPARE(c.primaryLabel(), QStringLiteral("Réessayer"));
        QCOMPARE(c.message(),
                 QStringLiteral("L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application."));
        QCOMPARE(host.restarts, 0);

        host.updateInstallFails = false;
        // The failed version is kept, so the retry needs no new check.
        c.install(); // Réessayer
        QCOMPARE(host.calls.count("update_download_and_install"), 2);
        QCOMPARE(host.restarts, 1);
    }

    // A download the person hid ends out of sight: installed for the next
    // launch without a restart, or offered again after a failure.
    void hiddenDownload_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("installed") << false;
        QTest::newRow("failed") << true;
    }
    void hiddenDownload()
    {
        QFETCH(bool, fails);
        FakeHost host;
        host.availableUpdate = release("0.7.0");
        host.updateEvents = {started(1000), chunk(10)};
        host.updateInstallWaits = true;
        host.updateInstallFails = fails;
        UpdateController c;
        c.setHost(&host);
        c.start(0);
        // Hiding acts on a running download; an offered update stays on screen and is dismissed
        // with postpone().
        c.hide(); // nothing to hide yet
        QVERIFY(c.noticeVisible());
        c.install();
        QVERIFY(c.noticeVisible());
        c.hide();
        QVERIFY(!c.noticeVisible());
        QCOMPARE(c.status(), QStringLiteral("downloading"));
        if (fails)
            QTest::ignoreMessage(QtWarningMsg,
                                 "[AutoUpdate] Install failed: package refused: signature does not match the file");
        host.releaseInstall();
        QTRY_VERIFY(!c.isInstalling());
        QCOMPARE(host.restarts, 0);
        QCOMPARE(c.status(), QStringLiteral("idle"));
        QVERIFY(!c.noticeVisible());
        c.check();
        // An installed version is not offered again by the next check, a failed one is.
        QCOMPARE(c.noticeVisible(), fails);
    }
};

QTEST_MAIN(TstUpdateController)
#include "tst_updatecontroller.moc"
