#include "AppIdentity.h"
#include "HostApp.h"
#include "HostSetup.h"
#include "NativeHost.h"
#include "SingleInstance.h"
#include "UrlSchemeRegistration.h"
#include "VaultFacility.h"
#include "TestWait.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TstHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

    // The real executable stops with the exact message and a failure status.
    void uncreatableDirectoryIsFatalAtStart()
    {
        QTemporaryDir tmp;
        QFile blocker(tmp.path() + "/data");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp.path() + "/data");
        env.insert("XDG_CONFIG_HOME", tmp.path() + "/config");
        env.insert("XDG_RUNTIME_DIR", tmp.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(qEnvironmentVariable("ELVENT_APP"), {});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        QVERIFY2(app.readAllStandardError().contains("could not create app local data directory\n"),
                 "fatal message on standard error");
    }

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
    }

    void openExternalAllowsOnlyWebMailAndPhone_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.org/a?b=c" << true;
        QTest::newRow("http") << "http://127.0.0.1:3300/documents/files/1" << true;
        QTest::newRow("mailto") << "mailto:ana@example.org" << true;
        QTest::newRow("tel") << "tel:+33123456789" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "elvent://x" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        QTest::newRow("relative") << "/channels/1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("http without host") << "http:///x" << false;
    }
    void openExternalAllowsOnlyWebMailAndPhone()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QStringList opened;
        NativeHost host(QStringLiteral("/tmp"), std::make_unique<VaultFacility>("/tmp/salt.txt"),
                        [&opened](const QUrl &u) {
                            opened << u.toString();
                            return true;
                        });
        bool threw = false;
        try {
            waitTask(host.openExternal(url));
        } catch (const HostError &) {
            threw = true;
        }
        QCOMPARE(!threw, allowed);
        QCOMPARE(opened.size(), allowed ? 1 : 0);
    }

    void hostOperations()
    {
        NativeHost host(QStringLiteral("/data/dir"), std::make_unique<VaultFacility>("/data/dir/salt.txt"));
        QCOMPARE(waitTask(host.appDataDir()), QStringLiteral("/data/dir"));
        QCOMPARE(waitTask(host.appVersion()), QStringLiteral("0.6.11"));
        // Without a window, dragging fails with a text instead of crashing.
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(host.windowStartDragging()));
    }

    void urlSchemeRegistration()
    {
        QTemporaryDir tmp;
        const QString apps = tmp.path() + "/applications";
        const QString config = tmp.path() + "/config";
        QDir().mkpath(config);
        QFile existing(config + "/mimeapps.list");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("[Added Associations]\ntext/plain=editor.desktop\n\n[Default Applications]\nx-scheme-handler/elvent=old.desktop\ntext/html=browser.desktop\n");
        existing.close();

        QVERIFY(UrlSchemeRegistration::ensure(apps, config, "io.elvent.client", "/opt/elvent/elvent"));
        QFile entry(apps + "/io.elvent.client.desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray desktop = entry.readAll();
        QVERIFY(desktop.contains("MimeType=x-scheme-handler/elvent;"));
        QVERIFY(desktop.contains("Exec=\"/opt/elvent/elvent\" %u"));

        QFile mime(config + "/mimeapps.list");
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray list = mime.readAll();
        QCOMPARE(list.count("x-scheme-handler/elvent="), 1);
        QVERIFY(list.contains("x-scheme-handler/elvent=io.elvent.client.desktop"));
        QVERIFY(list.contains("text/plain=editor.desktop"));
        QVERIFY(list.contains("text/html=browser.desktop"));
    }

    void secondLaunchForwardsToTheRunningInstance()
    {
        const QString key = QStringLiteral("elvent-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance running(key);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        SingleInstance later(key);
        QVERIFY(later.forwardToRunning(QStringLiteral("elvent://open")));
        QVERIFY(received.wait(2000));
        QCOMPARE(received.first().first().toString(), QStringLiteral("elvent://open"));

        SingleInstance alone(key + "-none");
        QVERIFY(!alone.forwardToRunning(QStringLiteral("x"), 100));
    }
};

QTEST_MAIN(TstHost)
#include "tst_host.moc"
