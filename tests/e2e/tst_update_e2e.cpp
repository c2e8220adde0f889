/*
 * Takes an application binary through a whole update: it is asked for its version, packed and
 * signed with a fresh key, served over HTTP, installed through the host and started from its new
 * place. One temporary folder holds the keys, the release, the install root and the started
 * program's home, so each stage finds what an earlier one left. The order matters: the server
 * listens before the release is made, because its address goes into the release, and the host
 * checks, then installs, then restarts.
 */
#include "NativeHost.h"
#include "TestHttpServer.h"
#include "TestWait.h"
#include "Updater.h"
#include "VaultFacility.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// True only for a program that started, ended by itself within 240 seconds and returned 0. Its
// error output goes to the test's own, so a failing tool explains itself there. An empty `dir`
// keeps the current directory.
bool run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(240000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The real application, released by the release tool and signed by the
// minisign tool, served from 127.0.0.1, installed by the updater and started.
class TstUpdateE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void releasedInstalledStarted()
    {
        const QString app = qEnvironmentVariable("ELVENT_APP");
        QVERIFY2(QFileInfo(app).isExecutable(), "ELVENT_APP is not set");
        // Released as the version it is, to a client that runs an older one.
        QProcess asking;
        asking.start(app, {"--version"});
        QVERIFY(asking.waitForFinished(60000));
        // Takes the last word of the output: "name X.Y.Z" with a line end gives "X.Y.Z", whose two
        // dots pass the check below.
        const QString version = QString::fromUtf8(asking.readAllStandardOutput()).trimmed().section(u' ', -1);
        QVERIFY2(version.count(u'.') == 2, qPrintable(version));
        QTemporaryDir work;
        // -W makes a key without a password; otherwise the tool would stop to ask for one.
        QVERIFY(run("minisign", {"-G", "-W", "-p", "k.pub", "-s", "k.key"}, work.path()));
        // The first line of a minisign public key file is a comment and the second is the key,
        // hence index 1. A missing line gives an empty string.
        const QString publicKey = QString::fromUtf8(readAll(work.filePath("k.pub")).split('\n').value(1));

        TestHttpServer server;
        QVERIFY(server.listen());
        QVERIFY(run("bash", {QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/release/make-release.sh"), "--program",
                             app, "--version", version, "--secret-key", work.filePath("k.key"), "--base-url",
                             server.baseUrl() + "/elvent", "--out", work.filePath("out")}));
        // Has to equal the name the release script gives its package for this platform. Otherwise
        // the read below comes back empty and the test stops there.
        const QString packageName = "elvent-" + version + "-" + Updater::platformKeyOfThisBuild() + ".tar.gz";
        const QByteArray manifest = readAll(work.filePath("out/latest.json"));
        const QByteArray package = readAll(work.filePath("out/" + packageName));
        QVERIFY(!package.isEmpty());
        // The handler refers to the manifest, package and name by reference, so they must live as
        // long as requests can come in.
        server.setHandler([&](const RecordedRequest &r) {
            if (r.path == "/elvent/latest.json")
                return CannedResponse(200, manifest);
            if (r.path == "/elvent/" + packageName.toUtf8())
                return CannedResponse(200, package, "application/gzip");
            return CannedResponse(404, "missing");
        });

        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = publicKey;
        config.currentVersion = "0.0.1";
        config.installRoot = work.filePath("app");
        config.allowLoopbackHttp = true;
        QString program;
        // The restart callback only records the path it is given. The program is started further
        // down, where its environment can be controlled.
        NativeHost host(work.path(), std::make_unique<VaultFacility>(work.filePath("salt.txt")), {},
                        [&](const QString &p) {
                            program = p;
                            return true;
                        });
        host.setUpdater(std::make_unique<Updater>(config));
        const auto info = waitTask(host.updateCheck());
        QVERIFY(info);
        QCOMPARE(info->version, version);
        // Gets the long limit because it covers both the download and the installation.
        waitTask(host.updateDownloadAndInstall([](const UpdateEvent &) {}), 240000);
        waitTask(host.processRestart());
        QCOMPARE(program, config.installRoot + "/current/bin/elvent");

        // Start it as the restart would, in a home of its own, until it reports its start-up.
        QProcess started;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each variable gets a folder named after itself, so XDG_DATA_HOME becomes
        // home/XDG_DATA_HOME, where the launcher entry is read later. The user's own settings and
        // data stay out of the run.
        for (const char *v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = work.filePath(QString("home/") + v);
            QDir().mkpath(dir);
            // A runtime directory has to be open to its owner alone; the same mode does for the
            // others.
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(v, dir);
        }
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        started.setProcessEnvironment(env);
        started.setProcessChannelMode(QProcess::MergedChannels);
        started.start(program);
        QVERIFY(started.waitForStarted(10000));
        QByteArray output;
        // The condition is evaluated again at each try and appends what has come in since, so a
        // message split over two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((output += started.readAll()).contains("[init] updater registered"), 60000);
        // Its launcher entry goes through `current`, which later updates keep valid.
        const QByteArray entry = readAll(work.filePath("home/XDG_DATA_HOME/applications/io.elvent.client.desktop"));
        QVERIFY2(entry.contains(QByteArray("Exec=\"" + program.toUtf8() + "\" %u")), entry.constData());
        started.terminate();
        // A polite end first, then a forced one after 10 seconds, so the program does not outlive
        // the test.
        if (!started.waitForFinished(10000)) {
            started.kill();
            started.waitForFinished(5000);
        }
    }
};

QTEST_MAIN(TstUpdateE2e)
#include "tst_update_e2e.moc"
