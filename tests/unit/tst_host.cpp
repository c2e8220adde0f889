/*
 * Exercises the startup, system integration and restart of the desktop program, mostly by calling
 * the host classes inside temporary directories and, in two slots, by running the real executable
 * whose path is in ELVENT_APP. A slot whose name ends in _data supplies the rows for the slot
 * named without that ending. File system results are read back as exact permission modes, while
 * system actions such as opening a link or starting a process go through callbacks that record the
 * call. Process-wide state changed on the way (the umask, the current HostBridge, installed
 * translators) is put back by scope guards, because the slots share one process and a failed check
 * returns early.
 */
#include "AppIdentity.h"
#include "FakeHost.h"
#include "HostApp.h"
#include "HostSetup.h"
#include "NativeHost.h"
#include "SingleInstance.h"
#include "UrlSchemeRegistration.h"
#include "VaultFacility.h"
#include "TestWait.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <memory>
#include <QTest>
#include <QTranslator>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link is reported as itself and not as its target. The mask drops the file
// type bits and keeps the permissions: 0100644 becomes 0644. A path that cannot be read gives
// mode_t(-1), which no masked mode can equal, so a missing file fails the comparison.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// The mode is set with chmod after writing because the mode given at creation is cut down by the
// umask. A failed check in here returns only from this helper: the test is marked as failed, but
// the calling slot runs on.
void makeFile(const QString &path, mode_t mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The umask of the test process set aside for a test: files must be private
// because the code says so, not because of the umask it runs under.
struct OpenUmask {
    // umask() returns the mask it replaces, so this one initializer both clears the mask and saves
    // the old value for the destructor.
    mode_t old = ::umask(0);
    ~OpenUmask() { ::umask(old); }
};

} // namespace

class TstHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Neither a nor a/b exists beforehand, so prepare has to create the whole chain and then add
    // the application id as the last folder.
    void setupCreatesDataDirectory()
    {
        QTemporaryDir tmp;
        const HostSetupResult r = HostSetup::prepare(tmp.path() + "/a/b", QStringLiteral("io.elvent.client"));
        QVERIFY(r.fatal.isEmpty());
        QCOMPARE(r.dataDir, tmp.path() + "/a/b/io.elvent.client");
        QCOMPARE(r.saltPath, r.dataDir + "/salt.txt");
        QVERIFY(QFileInfo(r.dataDir).isDir());
        // A second start finds it in place.
        QVERIFY(HostSetup::prepare(tmp.path() + "/a/b", QStringLiteral("io.elvent.client")).fatal.isEmpty());
    }

    // A regular file as the parent makes creation fail for every account, root included, which a
    // read-only directory would not. The empty base path is a separate failure with its own text.
    void setupFailures()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(HostSetup::prepare(tmp.path() + "/file", "id").fatal,
                 QStringLiteral("could not create app local data directory"));
        QCOMPARE(HostSetup::prepare(QString(), "id").fatal, QStringLiteral("could not resolve app local data path"));
    }

    void dataDirectoryIsPrivate()
    {
        // Must come before the first prepare call. With the mask at 0 a plain mkdir would leave
        // 0777, so a result of 0700 can only come from a mode set on purpose.
        OpenUmask open;
        QTemporaryDir tmp;
        // First start: everything created is this account's alone.
        const HostSetupResult fresh = HostSetup::prepare(tmp.path() + "/new/share", QStringLiteral("io.elvent.client"));
        QVERIFY(fresh.fatal.isEmpty());
        // The parent folder made on the way has to be private too, not just the data directory at
        // the end of the path.
        QCOMPARE(modeOf(tmp.path() + "/new"), mode_t(0700));
        QCOMPARE(modeOf(fresh.dataDir), mode_t(0700));

        // An older start left the directory and its files open to others:
        // repaired, links left alone along with what they point to.
        const QString dir = tmp.path() + "/old/io.elvent.client";
        // mkpath makes the data directory and sub in one call. The chmod calls then give them
        // known open modes, whatever mode they were created with.
        QVERIFY(QDir().mkpath(dir + "/sub"));
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir + "/sub").constData(), 0775), 0);
        // The modes open different bits: 0644 and 0666 to group and others, 0640 to the group
        // alone, 0604 to others alone. The file in sub shows that the repair goes down into
        // folders, and the last file that a mode already right stays as it is.
        makeFile(dir + "/salt.txt", 0644);
        makeFile(dir + "/vault.hold", 0666);
        makeFile(dir + "/local-storage.sqlite3-wal", 0640);
        makeFile(dir + "/sub/file", 0604);
        makeFile(dir + "/already-private", 0600);
        makeFile(tmp.path() + "/outside", 0644);
        // The first argument is the target, the second the name of the link. chmod follows links,
        // so a repair that treated this one as a file would turn the outside file from 0644 to
        // 0600, which the last check would catch.
        QVERIFY(QFile::link(tmp.path() + "/outside", dir + "/link"));
        const HostSetupResult repaired = HostSetup::prepare(tmp.path() + "/old", QStringLiteral("io.elvent.client"));
        QVERIFY(repaired.fatal.isEmpty());
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(modeOf(dir + "/sub"), mode_t(0700));
        for (const char *file : {"/salt.txt", "/vault.hold", "/local-storage.sqlite3-wal", "/sub/file", "/already-private"})
            QCOMPARE(modeOf(dir + file), mode_t(0600));
        QCOMPARE(modeOf(tmp.path() + "/outside"), mode_t(0644));
    }

    // The real executable stops with the exact message and a failure status.
    void uncreatableDirectoryIsFatalAtStart()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.path() + "/data");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The data location is the regular file made above, so the program meets the same obstacle
        // as in setupFailures, this time through its own start sequence.
        env.insert("XDG_DATA_HOME", tmp.path() + "/data");
        env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", tmp.path());
        // The offscreen platform lets the program run on a machine without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(qEnvironmentVariable("ELVENT_APP"), {});
        QVERIFY(app.waitForFinished(60000));
        // A crash also ends the process, so the normal exit is checked before the failure code is
        // given any meaning.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        // The newline is part of the searched text: the message must end there, with nothing
        // appended to it.
        QVERIFY2(app.readAllStandardError().contains("could not create app local data directory\n"),
                 "fatal message on standard error");
    }

    // SIGTERM (a desktop logout, a shutdown) ends the real executable as a
    // quit does: the event loop returns and the process exits normally.
    void sigtermQuitsCleanly()
    {
        QTemporaryDir tmp;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp.path() + "/data");
        env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
        // QTemporaryDir creates its folder with access for the owner alone, which a private
        // runtime directory needs. Having one of its own also keeps this run apart from an
        // instance already open in the session.
        env.insert("XDG_RUNTIME_DIR", tmp.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(qEnvironmentVariable("ELVENT_APP"), {});
        QVERIFY(app.waitForStarted());
        // Each read empties the process's buffer, so the output is gathered here. The condition
        // below is evaluated again and again, and a marker split over two reads is still found.
        // Waiting for the first frame matters: a signal sent before the program handles it would
        // simply kill the process.
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += app.readAllStandardError()).contains("[init] first frame"), 60000);
        ::kill(pid_t(app.processId()), SIGTERM);
        // The exit must follow from the signal alone, since nothing else tells the program to
        // stop.
        QVERIFY(app.waitForFinished(30000));
        err += app.readAllStandardError();
        // QProcess reports a process killed by a signal as CrashExit, so NormalExit shows that the
        // signal was handled and did not take its default action.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(err.contains("[host] signal 15 received, quitting"), err.right(2000).constData());
    }

    // Software rendering is expected only when both conditions hold: the user chose no backend and
    // there is no render node. One node such as renderD128 is enough to turn it off, and so is a
    // choice by the user even with an empty node list.
    void sceneGraphChoice_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<bool>("software");
        QTest::newRow("no GPU") << false << QStringList{} << true;
        QTest::newRow("GPU") << false << QStringList{"renderD128"} << false;
        QTest::newRow("backend chosen by the user") << true << QStringList{} << false;
    }
    void sceneGraphChoice()
    {
        QFETCH(bool, chosen);
        QFETCH(QStringList, nodes);
        QFETCH(bool, software);
        QCOMPARE(HostApp::preferSoftwareSceneGraph(chosen, nodes), software);
    }

    // Loads the real QML and pins what other code relies on: a single root object, the sizes, and
    // the object names by which items are looked up.
    void mainWindow()
    {
        QQmlApplicationEngine engine;
        QString error;
        QQuickWindow *window = HostApp::loadMainWindow(engine, &error);
        QVERIFY2(window, qPrintable(error));
        QCOMPARE(engine.rootObjects().size(), 1);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        QCOMPARE(window->title(), QStringLiteral("elvent"));
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("modal-portal")));
        QVERIFY(window->findChild<QQuickItem *>(QStringLiteral("root")));
        // Images the window loads never follow a redirect to another origin.
        QVERIFY(engine.networkAccessManagerFactory());
        // create() hands over a manager without a parent, so the caller owns it and the unique_ptr
        // has to delete it.
        const std::unique_ptr<QNetworkAccessManager> network(engine.networkAccessManagerFactory()->create(nullptr));
        QCOMPARE(network->redirectPolicy(), QNetworkRequest::SameOriginRedirectPolicy);
    }

    // Control+Q quits from the sign-in screen, the address field holding the focus.
    void controlQQuits()
    {
        QTemporaryDir dir;
        FakeHost host;
        host.dataDir = dir.path();
        // The current host is a global pointer and is set before the QML loads, so that the screen
        // finds it from its first binding on.
        HostBridge::setCurrent(&host);
        // Its place between host and engine matters. Locals are destroyed in reverse, so the
        // engine and its QML go first, then the pointer is cleared, and only then does the
        // FakeHost it pointed to disappear.
        const auto reset = qScopeGuard([] { HostBridge::setCurrent(nullptr); });
        QQmlApplicationEngine engine;
        QString error;
        QQuickWindow *window = HostApp::loadMainWindow(engine, &error);
        QVERIFY2(window, qPrintable(error));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *field = nullptr;
        // The field may not exist yet when the window is exposed, so the lookup is repeated while
        // the event loop runs.
        QTRY_VERIFY((field = window->findChild<QQuickItem *>(QStringLiteral("instance-url-field"))));
        field->forceActiveFocus();
        QSignalSpy quit(&engine, &QQmlEngine::quit);
        // The key with Alt and the key alone come first and must leave the count at 0. Otherwise a
        // shortcut that reacts to any Q would pass the final check as well.
        QTest::keyClick(window, Qt::Key_Q, Qt::AltModifier);
        QTest::keyClick(window, Qt::Key_Q);
        QCOMPARE(quit.count(), 0);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
    }

    // Qt's own texts (the file chooser's buttons among them) come in French from
    // the system's catalogues; without them one line says so.
    void qtTranslationsInFrench()
    {
        // The installed translators are direct children of the application object, and deleting a
        // QTranslator also uninstalls it. Without this the slots that run later would see French
        // texts.
        const auto cleanup = qScopeGuard([] {
            qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
        });
        // Returns the names of the catalogues that were really installed, in a fixed order. The
        // translate calls below then show that the texts are in use and not merely loaded.
        const QStringList installed =
            HostApp::installQtTranslations(QStringLiteral("fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        QCOMPARE(installed, (QStringList{QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Ouvrir"));

        QTemporaryDir empty;
        // Has to be registered before the call that logs. It also works as a check: Qt Test fails
        // the slot if the announced message never arrives.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral(
            "[init] Qt's own texts stay in English: no qtbase/qtdeclarative catalogue for fr in ") + empty.path()));
        QVERIFY(HostApp::installQtTranslations(QStringLiteral("fr"), empty.path()).isEmpty());
    }

    // The second column holds the encoded address the system opener must receive, which differs
    // from the input where characters are escaped or mail fields are dropped.
    void openExternalAllowsOnlyWebMailAndPhone_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("https") << "https://example.org/a?b=c" << "https://example.org/a?b=c";
        QTest::newRow("http") << "http://127.0.0.1:3300/documents/files/1" << "http://127.0.0.1:3300/documents/files/1";
        QTest::newRow("mailto") << "mailto:ana@example.org" << "mailto:ana@example.org";
        QTest::newRow("tel") << "tel:+33123456789" << "tel:+33123456789";
        // A mail link fills in a message; it never attaches files or adds hidden recipients.
        QTest::newRow("mailto, attachments dropped")
            << "mailto:x@evil?attach=/root/.ssh/id_rsa&attachment=file:///etc/shadow" << "mailto:x@evil";
        // Five of these fields follow the first: bcc, Attach and to are dropped, while subject,
        // body and cc stay in their original order with their encoding untouched.
        QTest::newRow("mailto, standard fields kept")
            << "mailto:ana@example.org?subject=Bonjour%20toi&bcc=c@example.org&body=Salut&Attach=/etc/passwd"
               "&cc=b@example.org&to=d@example.org"
            << "mailto:ana@example.org?subject=Bonjour%20toi&body=Salut&cc=b@example.org";
        // The name %61ttach reads as attach once decoded, so names have to be compared decoded and
        // without regard to case. The kept field still has its own spelling, SUBJECT, and the
        // fragment is gone.
        QTest::newRow("mailto, field names in any case or encoded")
            << "mailto:ana@example.org?SUBJECT=x&%61ttach=/etc/passwd&ATTACHMENT=/etc/shadow#frag"
            << "mailto:ana@example.org?SUBJECT=x";
        // Links as people type them: encoded, not refused.
        QTest::newRow("pipe in query") << "https://example.org/search?q=a|b" << "https://example.org/search?q=a%7Cb";
        // A percent sign without two hex digits after it is taken literally and becomes %25. The
        // row with caf%C3%A9 is the counterpart: valid escapes must not be encoded a second time.
        QTest::newRow("lone percent") << "https://example.org/100%" << "https://example.org/100%25";
        QTest::newRow("space in path") << "https://example.org/a b.pdf" << "https://example.org/a%20b.pdf";
        QTest::newRow("already encoded") << "https://example.org/caf%C3%A9" << "https://example.org/caf%C3%A9";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        // The space and the pipe need the same lenient parsing as the web links above, which must
        // not change the verdict on the scheme.
        QTest::newRow("javascript, tolerant spelling") << "javascript:alert('a b|c')" << "";
        QTest::newRow("custom scheme") << "elvent://x" << "";
        QTest::newRow("smb") << "smb://host/share" << "";
        QTest::newRow("relative") << "/channels/1" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("http without host") << "http:///x" << "";
        QTest::newRow("https without host, odd characters") << "https:///a b|c" << "";
    }
    void openExternalAllowsOnlyWebMailAndPhone()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        const bool allowed = !opened.isEmpty();
        QStringList sent;
        // The callback takes the place of the system's opener: it records the address and reports
        // success, so no browser or mail program starts during the test.
        NativeHost host(QStringLiteral("/tmp"), std::make_unique<VaultFacility>("/tmp/salt.txt"),
                        [&sent](const QUrl &u) {
                            // toEncoded() gives the exact bytes of the address, whereas toString()
                            // could show an escape such as %20 as a plain space and hide a
                            // difference.
                            sent << QString::fromUtf8(u.toEncoded());
                            return true;
                        });
        bool threw = false;
        try {
            waitTask(host.openExternal(url));
        } catch (const HostError &) {
            threw = true;
        }
        QCOMPARE(!threw, allowed);
        // A refusal must happen before the opener is called, not only be reported afterwards,
        // hence the empty list.
        QCOMPARE(sent, allowed ? QStringList{opened} : QStringList{});
        // The static check has to give the same answer as the operation itself for every row, so a
        // change to one rule needs the same change in the other.
        QCOMPARE(HostBridge::isExternalUrlAllowed(url), allowed);
    }

    void hostOperations()
    {
        // The folder does not exist and need not: the host hands back the path it was given.
        NativeHost host(QStringLiteral("/data/dir"), std::make_unique<VaultFacility>("/data/dir/salt.txt"));
        QCOMPARE(waitTask(host.appDataDir()), QStringLiteral("/data/dir"));
        // The version is written out here, so a new release number has to be entered in this line
        // too.
        QCOMPARE(waitTask(host.appVersion()), QStringLiteral("0.6.11"));
        // Without a window, dragging fails with a text instead of crashing.
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(host.windowStartDragging()));
    }

    void urlSchemeRegistration()
    {
        QTemporaryDir tmp;
        // Only a path at this point. The config folder is created below, but this one is left for
        // ensure to make.
        const QString apps = tmp.path() + "/applications";
        const QString config = tmp.path() + "/config";
        QDir().mkpath(config);
        QFile existing(config + "/mimeapps.list");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // The list holds an older handler for the scheme next to unrelated entries in both groups.
        // Only the scheme's line may change.
        existing.write("[Added Associations]\ntext/plain=editor.desktop\n\n[Default Applications]\nx-scheme-handler/elvent=old.desktop\ntext/html=browser.desktop\n");
        existing.close();

        QVERIFY(UrlSchemeRegistration::ensure(apps, config, "io.elvent.client", "/opt/elvent/elvent"));
        QFile entry(apps + "/io.elvent.client.desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray desktop = entry.readAll();
        QVERIFY(desktop.contains("MimeType=x-scheme-handler/elvent;"));
        // The program path is quoted while %u stands outside the quotes, because it is a field
        // code the launcher replaces with the link.
        QVERIFY(desktop.contains("Exec=\"/opt/elvent/elvent\" %u"));

        QFile mime(config + "/mimeapps.list");
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray list = mime.readAll();
        // A count of 1 proves that the old line was replaced. Adding a second one would leave two
        // handlers for the same scheme.
        QCOMPARE(list.count("x-scheme-handler/elvent="), 1);
        QVERIFY(list.contains("x-scheme-handler/elvent=io.elvent.client.desktop"));
        QVERIFY(list.contains("text/plain=editor.desktop"));
        QVERIFY(list.contains("text/html=browser.desktop"));
    }

    // An installed entry (system-wide or beside the program's prefix) is
    // found, one in the person's own folder or of another name is not.
    void installedEntryIsFound()
    {
        QTemporaryDir tmp;
        const QString system = tmp.filePath("usr/share/applications");
        const QString other = tmp.filePath("opt/share/applications");
        QVERIFY(QDir().mkpath(system) && QDir().mkpath(other));
        QFile another(other + "/other.desktop");
        QVERIFY(another.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(other + "/io.elvent.client.desktop")); // a folder is no entry
        // The list starts with an empty and a missing folder, then the one holding only near
        // matches. The search has to pass over all three and still reach the last.
        const QStringList dirs{QString(), tmp.filePath("missing"), other, system};
        QCOMPARE(UrlSchemeRegistration::installedEntry(dirs, "io.elvent.client"), QString());
        QFile entry(system + "/io.elvent.client.desktop");
        // The entry stays empty: being a regular file of the right name is enough, its content is
        // not looked at.
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();
        QCOMPARE(UrlSchemeRegistration::installedEntry(dirs, "io.elvent.client"), entry.fileName());
    }

    // The entry as a desktop launcher reads it: the program at an awkward
    // install path starts, and receives the link as its one argument.
    void launcherEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        // Each name holds something special in an Exec line: percent codes, or characters that
        // need escaping inside double quotes. With x%uy, for instance, an unescaped %u would be
        // replaced by the link in the middle of the path.
        for (const char *f : {"plain", "Apps 100%", "x%uy", "per%%cent", "quote\"d", "back\\slash", "dollar$HOME",
                              "tick`s", "space and 'single'"})
            QTest::newRow(f) << QString::fromUtf8(f);
    }
    void launcherEntryStartsTheProgram()
    {
        QFETCH(QString, folder);
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("no desktop launcher (gio) on this machine");
        QTemporaryDir tmp;
        const QString program = tmp.path() + "/" + folder + "/elvent";
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script plays the program. It writes the path it was started by and its first
        // argument on two lines, so the test can compare both with what was registered.
        script.write("#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$1\" > \"" + tmp.filePath("argv").toUtf8() + "\"\n");
        script.close();
        // Without the execute bit the launcher could not start the script.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        QVERIFY(UrlSchemeRegistration::ensure(tmp.filePath("apps"), tmp.filePath("config"), "io.elvent.client", program));

        QProcess launch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The launch must work without a session bus, so its address is taken out of the child's
        // environment. The test process keeps its own.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        launch.setProcessEnvironment(env);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(gio, {"launch", tmp.filePath("apps/io.elvent.client.desktop"), "elvent://open/c1"});
        QVERIFY(launch.waitForFinished(10000));
        QCOMPARE(launch.exitCode(), 0);
        QFile argv(tmp.filePath("argv"));
        // gio can finish before the script has run, and the shell creates the output file before
        // printf fills it. So both existence and a size above 0 are awaited.
        QTRY_VERIFY(argv.exists() && argv.size() > 0);
        QVERIFY(argv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(argv.readAll()), program + "\nelvent://open/c1\n");
    }

    void secondLaunchForwardsToTheRunningInstance()
    {
        QTemporaryDir runtime;
        const QString key = runtime.filePath(QStringLiteral("io.elvent.client.instance"));
        SingleInstance running(key);
        QVERIFY(running.listen());
        // Connected before anything is sent. Both ends live in this thread, so the message is
        // taken when the event loop runs in wait(), which counts only signals emitted from then
        // on.
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        SingleInstance later(key);
        QVERIFY(later.forwardToRunning(QStringLiteral("elvent://open")));
        QVERIFY(received.wait(2000));
        QCOMPARE(received.first().first().toString(), QStringLiteral("elvent://open"));

        // Nobody listens under this key, so forwarding has to give up with false. That answer
        // tells a launch to become the running instance itself.
        SingleInstance alone(key + "-none");
        QVERIFY(!alone.forwardToRunning(QStringLiteral("x"), 100));
        // No usable place for the socket: every launch runs on its own.
        SingleInstance nowhere{QString()};
        QVERIFY(!nowhere.forwardToRunning(QStringLiteral("x"), 100));
        QVERIFY(!nowhere.listen());
    }

    // Each end accepts only a peer of its own account: the launch URL is not
    // handed to a squatter, and a stranger's message is not taken.
    void instanceSocketPeersMustBeThisAccount()
    {
        // Both ends run in this process here, so "another account" is
        // played by the account each end expects.
        QTemporaryDir runtime;
        const QString key = runtime.filePath(QStringLiteral("io.elvent.client.instance"));
        // Any account number other than our own serves here; no such account has to exist.
        const uid_t other = ::geteuid() + 1;
        {
            // The inner block ends this listener before the second half, which listens under the
            // same key.
            SingleInstance running(key);
            QVERIFY(running.listen());
            QSignalSpy taken(&running, &SingleInstance::messageReceived);
            // The third argument is the account expected at the other end. The socket belongs to
            // this account, so the sender sees a mismatch and must stop before handing over the
            // link.
            SingleInstance launch(key, nullptr, other);
            QTest::ignoreMessage(QtWarningMsg, "[init] the instance socket is held by another account; not forwarding");
            QVERIFY(!launch.forwardToRunning(QStringLiteral("elvent://open"), 1000));
            QVERIFY(!taken.wait(300));
        }
        // The roles are swapped: now the listener expects the other account, while the sender
        // keeps the default and accepts its peer. The refusal therefore has to come from the
        // receiving side.
        SingleInstance running(key, nullptr, other);
        QVERIFY(running.listen());
        QSignalSpy taken(&running, &SingleInstance::messageReceived);
        QTest::ignoreMessage(QtWarningMsg, "[init] refused a launch message from another account");
        SingleInstance launch(key);
        launch.forwardToRunning(QStringLiteral("elvent://open"), 1000);
        QVERIFY(!taken.wait(300));
    }

    void instanceSocketDirectory_data()
    {
        QTest::addColumn<QString>("runtime"); // what XDG_RUNTIME_DIR is: private, open, missing, unset
        QTest::addColumn<QString>("fallback"); // what is at the fallback name: nothing, private, open, file, link
        QTest::addColumn<QString>("chosen");   // runtime, fallback or none
        QTest::newRow("runtime dir") << "private" << "nothing" << "runtime";
        QTest::newRow("unset") << "unset" << "nothing" << "fallback";
        QTest::newRow("runtime dir open to others") << "open" << "nothing" << "fallback";
        QTest::newRow("runtime dir missing") << "missing" << "nothing" << "fallback";
        QTest::newRow("fallback exists") << "unset" << "private" << "fallback";
        // A folder of our own is tightened and used: it starts at 0777 and must be 0700
        // afterwards. The file and link rows differ, as there nothing is repaired and no folder is
        // chosen.
        QTest::newRow("fallback of ours, left open") << "unset" << "open" << "fallback";
        QTest::newRow("fallback name is a file") << "unset" << "file" << "none";
        QTest::newRow("fallback name is a link") << "unset" << "link" << "none";
    }
    void instanceSocketDirectory()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(QString, chosen);
        QTemporaryDir tmp;
        const QString id = QStringLiteral("io.elvent.client");
        const QString runtimeDir = tmp.filePath("run");
        if (runtime == u"private" || runtime == u"open") {
            QVERIFY(QDir().mkdir(runtimeDir));
            QCOMPARE(::chmod(QFile::encodeName(runtimeDir).constData(), runtime == u"private" ? 0700 : 0755), 0);
        }
        // The fallback name joins the id and the account number, such as io.elvent.client-1000 for
        // account 1000, so accounts sharing one temporary folder do not collide.
        const QString fallbackDir = tmp.filePath(id + u'-' + QString::number(::geteuid()));
        if (fallback == u"private" || fallback == u"open") {
            QVERIFY(QDir().mkdir(fallbackDir));
            QCOMPARE(::chmod(QFile::encodeName(fallbackDir).constData(), fallback == u"private" ? 0700 : 0777), 0);
        } else if (fallback == u"file") {
            makeFile(fallbackDir, 0600);
        } else if (fallback == u"link") {
            // The target is a proper folder of this account, so the refusal can only be due to the
            // name being a link.
            QVERIFY(QDir().mkdir(tmp.filePath("elsewhere")));
            QVERIFY(QFile::link(tmp.filePath("elsewhere"), fallbackDir));
        }
        if (chosen == u"none")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[init\\] cannot use .* for the instance socket$"));
        // The shared temporary folder is passed in as a parameter, which lets the test use its own
        // and leave the system's alone.
        const QString dir = SingleInstance::runtimeDirectory(runtime == u"unset" ? QString() : runtimeDir, tmp.path(), id);
        const QString expected = chosen == u"runtime" ? runtimeDir : chosen == u"fallback" ? fallbackDir : QString();
        QCOMPARE(dir, expected);
        // Applies whether the folder was just created, already private or left open: all three
        // must end at 0700.
        if (chosen == u"fallback")
            QCOMPARE(modeOf(dir), mode_t(0700));
        if (runtime == u"open")
            QCOMPARE(modeOf(runtimeDir), mode_t(0755)); // not ours to change
    }

    // A restart hands the instance over: the new process must not find this
    // one still answering, or it forwards its launch here and exits.
    void restartReleasesTheInstanceSocket()
    {
        QTemporaryDir runtime;
        const QString key = runtime.filePath(QStringLiteral("io.elvent.client.instance"));
        SingleInstance instance(key);
        QVERIFY(instance.listen());
        // Starts without a value, so a start callback that never runs fails the comparison with
        // false instead of passing unnoticed.
        std::optional<bool> childWouldForward;
        bool startSucceeds = true;
        NativeHost host(runtime.path(), std::make_unique<VaultFacility>(runtime.filePath("salt.txt")), {},
                        [&](const QString &program) {
                            // Plays the new process at the moment it would start: it tries to
                            // forward, and the attempt fails only if the socket was released
                            // before this callback.
                            childWouldForward = SingleInstance(key).forwardToRunning(program, 300);
                            return startSucceeds;
                        });
        host.setSingleInstance(&instance);
        waitTask(host.processRestart());
        QCOMPARE(childWouldForward, false);

        // A restart that could not start the new process keeps this one the instance.
        QVERIFY(instance.listen());
        // After the successful restart above the socket stays released, which is why the instance
        // had to listen again before this second case.
        startSucceeds = false;
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(host.processRestart()));
        QVERIFY(instance.isListening());
        // A real connection is made as well, since the listening flag alone would not show that a
        // later launch can reach this process.
        QVERIFY(SingleInstance(key).forwardToRunning(QStringLiteral("x"), 300));
    }
};

// Supplies main() with the application object that the windows, event loops and translators above
// need.
QTEST_MAIN(TstHost)
#include "tst_host.moc"
