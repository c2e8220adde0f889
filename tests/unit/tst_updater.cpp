#include "Minisign.h"
#include "NativeHost.h"
#include "SemVer.h"
#include "TestHttpServer.h"
#include "TestWait.h"
#include "Updater.h"
#include "VaultFacility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// JSON fixtures written with single quotes.
QByteArray j(const char *text) { return QByteArray(text).replace('\'', '"'); }

const QString releaseTool = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/release/make-release.sh");

bool run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything under `root`, with link targets, for "nothing changed" checks.
QStringList tree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        out << path.mid(root.size()) + (info.isSymLink() ? " -> " + info.symLinkTarget() : QString())
                   + (info.isFile() && !info.isSymLink() ? " " + QString::number(info.size()) : QString());
    }
    out.sort();
    return out;
}

// Keys made by the reference tool, and releases made by the release tool.
struct Keys {
    QTemporaryDir dir;
    QString publicKey;      // the Base64 line
    QString otherPublicKey; // a second pair's
    Keys()
    {
        if (run("minisign", {"-G", "-W", "-p", "k.pub", "-s", "k.key"}, dir.path())
            && run("minisign", {"-G", "-W", "-p", "o.pub", "-s", "o.key"}, dir.path())) {
            publicKey = QString::fromUtf8(readAll(dir.filePath("k.pub")).split('\n').value(1));
            otherPublicKey = QString::fromUtf8(readAll(dir.filePath("o.pub")).split('\n').value(1));
        }
    }
    QString secret(bool other = false) const { return dir.filePath(other ? "o.key" : "k.key"); }
};

// A program that says which version it is.
QString makeProgram(const QString &dir, const QString &version)
{
    const QString path = dir + "/prog-" + version;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho elvent " + version.toUtf8() + "\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

struct ReleaseFiles {
    QByteArray manifest;
    QByteArray package;
    QString packageName;
};

ReleaseFiles makeRelease(const Keys &keys, const QString &work, const QString &version, const QString &baseUrl,
                         bool other = false, bool legacy = false)
{
    const QString out = work + "/out-" + version + (other ? "-o" : "") + (legacy ? "-l" : "");
    QStringList args{releaseTool, "--program", makeProgram(work, version), "--version", version, "--secret-key",
                     keys.secret(other), "--base-url", baseUrl + "/elvent", "--out", out};
    if (legacy)
        args << "--legacy";
    if (!run("bash", args))
        return {};
    ReleaseFiles r;
    r.manifest = readAll(out + "/latest.json");
    r.packageName = QStringLiteral("elvent-%1-%2.tar.gz").arg(version, Updater::platformKeyOfThisBuild());
    r.package = readAll(out + "/" + r.packageName);
    return r;
}
} // namespace

class TstUpdater : public QObject {
    Q_OBJECT
    Keys m_keys;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!m_keys.publicKey.isEmpty(), "minisign could not make keys"); }

    void semverOrder()
    {
        const QStringList ordered{"0.6.9", "0.6.11-alpha", "0.6.11-alpha.1", "0.6.11-alpha.beta", "0.6.11-beta.2",
                                  "0.6.11-beta.11", "0.6.11-rc.1", "0.6.11", "0.7.0", "0.10.0", "1.0.0"};
        for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
            const auto a = SemVer::parse(ordered[i]), b = SemVer::parse(ordered[i + 1]);
            QVERIFY2(a && b, qPrintable(ordered[i]));
            QVERIFY2(SemVer::compare(*a, *b) < 0 && SemVer::compare(*b, *a) > 0, qPrintable(ordered[i]));
        }
        QCOMPARE(SemVer::compare(*SemVer::parse("0.7.0+build.5"), *SemVer::parse("0.7.0")), 0);
        for (const char *bad : {"0.7", "0.7.0.1", "01.7.0", "0.7.0-01", "0.7.0-", "x.y.z", ""})
            QVERIFY2(!SemVer::parse(bad), bad);
    }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("offered"); // empty: nothing; "!": the check fails
        QTest::addColumn<QString>("url");
        const QByteArray entry = j("'platforms': {'linux-x86_64': {'url': 'https://r/p.tgz', 'signature': 'c2ln'}}");
        QTest::newRow("same version") << QByteArray(j("{'version': '0.6.11', ") + entry + "}") << "" << "";
        QTest::newRow("older") << QByteArray(j("{'version': '0.6.9', ") + entry + "}") << "" << "";
        QTest::newRow("pre-release of the running") << QByteArray(j("{'version': '0.6.11-rc.1', ") + entry + "}")
                                                    << "" << "";
        QTest::newRow("newer") << QByteArray(j("{'version': '0.7.0', 'notes': 'n', ") + entry + "}") << "0.7.0"
                               << "https://r/p.tgz";
        QTest::newRow("patch 10 after 9") << QByteArray(j("{'version': '0.6.100', ") + entry + "}") << "0.6.100"
                                          << "https://r/p.tgz";
        QTest::newRow("top-level") << QByteArray(j("{'version': '0.7.0', 'url': 'https://r/t.tgz', 'signature': 'c2ln'}"))
                                   << "0.7.0" << "https://r/t.tgz";
        QTest::newRow("other platform only")
            << QByteArray(j("{'version': '0.7.0', 'platforms': {'windows-x86_64': {'url': 'https://r/w', 'signature': 'c2ln'}}}"))
            << "!" << "";
        QTest::newRow("no signature") << QByteArray(j("{'version': '0.7.0', 'url': 'https://r/t.tgz'}")) << "!" << "";
        QTest::newRow("bad version") << QByteArray(j("{'version': '0.7', 'url': 'https://r/t.tgz', 'signature': 'c2ln'}"))
                                     << "!" << "";
        QTest::newRow("version not text") << QByteArray(j("{'version': 7}")) << "!" << "";
        QTest::newRow("not json") << QByteArray("<html>") << "!" << "";
    }
    void manifest()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, offered);
        QFETCH(QString, url);
        try {
            const auto release = Updater::readManifest(json, "linux-x86_64", "0.6.11");
            QVERIFY2(offered != "!", "the check should have failed");
            QCOMPARE(release ? release->info.version : QString(), offered);
            QCOMPARE(release ? release->url.toString() : QString(), url);
        } catch (const HostError &) {
            QCOMPARE(offered, QStringLiteral("!"));
        }
    }

    // Signatures made by the reference tool, in both forms, and what breaks them.
    void signatures_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("tamper"); // "", "file", "comment", "key"
        QTest::addColumn<QString>("refusal");
        for (bool legacy : {false, true}) {
            const QByteArray form = legacy ? "legacy " : "prehashed ";
            QTest::newRow(QByteArray(form + "valid").constData()) << legacy << "" << "";
            QTest::newRow(QByteArray(form + "file").constData()) << legacy << "file" << "signature does not match the file";
            QTest::newRow(QByteArray(form + "comment").constData()) << legacy << "comment" << "trusted comment signature does not match";
            QTest::newRow(QByteArray(form + "key").constData()) << legacy << "key" << "signed by another key";
        }
    }
    void signatures()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, tamper);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString file = dir.filePath("data.bin");
        QByteArray data(200000, 'x');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        QStringList args{"-S", "-s", m_keys.secret(tamper == "key"), "-m", file, "-t", "elvent 0.7.0"};
        if (legacy)
            args << "-l";
        QVERIFY(run("minisign", args));
        QByteArray sigText = readAll(file + ".minisig");
        if (tamper == "comment")
            sigText.replace("trusted comment: elvent 0.7.0", "trusted comment: elvent 9.9.9");
        if (tamper == "file")
            data[1000] = char(data[1000] ^ 1);
        const auto key = Minisign::PublicKey::parse(m_keys.publicKey);
        const auto sig = Minisign::Signature::parse(sigText.toBase64()); // as manifests carry it
        QVERIFY(key && sig);
        QCOMPARE(sig->prehashed, !legacy);
        QCOMPARE(Minisign::verify(*key, *sig, data), refusal);
    }

    void malformedSignatures()
    {
        for (const QByteArray &bad : {QByteArray(), QByteArray("garbage"), QByteArray("untrusted comment: x\nAAAA\n"),
                                      QByteArray(5000, 'A')})
            QVERIFY(!Minisign::Signature::parse(bad));
        QVERIFY(!Minisign::PublicKey::parse("RWQ"));
        QVERIFY(Minisign::PublicKey::parse(QString::fromUtf8(readAll(m_keys.dir.filePath("k.pub")))));
    }

    // The whole path: manifest, download with progress, verification,
    // installation beside the old version, and the restart into the new one.
    void installAndRestart()
    {
        QTemporaryDir work;
        TestHttpServer server;
        QVERIFY(server.listen());
        QHash<QByteArray, QByteArray> files;
        server.setHandler([&](const RecordedRequest &r) {
            return files.contains(r.path) ? CannedResponse(200, files.value(r.path), "application/octet-stream")
                                          : CannedResponse(404, "missing");
        });
        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.6.11";
        config.installRoot = work.filePath("app");
        config.allowLoopbackHttp = true;
        QString started;
        NativeHost host(work.path(), std::make_unique<VaultFacility>(work.filePath("salt.txt")), {},
                        [&](const QString &program) {
                            started = program;
                            return true;
                        });
        host.setUpdater(std::make_unique<Updater>(config));

        for (const QString version : {"0.7.0", "0.7.1"}) {
            const ReleaseFiles r = makeRelease(m_keys, work.path(), version, server.baseUrl());
            QVERIFY(!r.package.isEmpty());
            files["/elvent/latest.json"] = r.manifest;
            files["/elvent/" + r.packageName.toUtf8()] = r.package;
            const auto info = waitTask(host.updateCheck());
            QVERIFY(info);
            QCOMPARE(info->version, version);
            std::optional<qint64> length;
            qint64 received = 0;
            QStringList kinds;
            waitTask(host.updateDownloadAndInstall([&](const UpdateEvent &e) {
                if (kinds.isEmpty() || kinds.last() != QString::number(int(e.kind)))
                    kinds << QString::number(int(e.kind));
                if (e.kind == UpdateEvent::Kind::Started)
                    length = e.contentLength;
                received += e.chunkLength;
            }));
            QCOMPARE(kinds, (QStringList{"0", "1", "2"})); // Started, Progress…, Finished
            QCOMPARE(length, std::optional<qint64>(r.package.size()));
            QCOMPARE(received, qint64(r.package.size()));
            QCOMPARE(QFileInfo(config.installRoot + "/current").symLinkTarget(),
                     QFileInfo(config.installRoot + "/versions/" + version).absoluteFilePath());

            waitTask(host.processRestart());
            QCOMPARE(started, config.installRoot + "/current/bin/elvent");
            QProcess program;
            program.start(started);
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.readAll().trimmed(), "elvent " + version.toUtf8());
        }
        // The version replaced stays as a fallback; nothing else is left over.
        QCOMPARE(QDir(config.installRoot + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"0.7.0", "0.7.1"}));
        QCOMPARE(QDir(config.installRoot + "/downloads").entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void refusedReleasesChangeNothing_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *f : {"tampered package", "tampered trusted comment", "other key", "truncated download",
                              "not a package"})
            QTest::newRow(f) << QString(f);
    }
    void refusedReleasesChangeNothing()
    {
        QFETCH(QString, fault);
        QTemporaryDir work;
        TestHttpServer server;
        QVERIFY(server.listen());
        // 0.7.0 is installed; 0.7.1 comes with a fault.
        const QString root = work.filePath("app");
        const ReleaseFiles installed = makeRelease(m_keys, work.path(), "0.7.0", server.baseUrl());
        QFile pkg(work.filePath("installed.tar.gz"));
        QVERIFY(pkg.open(QIODevice::WriteOnly));
        pkg.write(installed.package);
        pkg.close();
        waitTask(Updater::install(root, pkg.fileName(), "0.7.0"));
        const QStringList before = tree(root);

        ReleaseFiles r = makeRelease(m_keys, work.path(), "0.7.1", server.baseUrl(), fault == "other key");
        QVERIFY(!r.package.isEmpty());
        QJsonObject manifest = QJsonDocument::fromJson(r.manifest).object();
        const QString platform = Updater::platformKeyOfThisBuild();
        QJsonObject platforms = manifest.value("platforms").toObject();
        QJsonObject entry = platforms.value(platform).toObject();
        CannedResponse package(200, r.package, "application/octet-stream");
        if (fault == "tampered package")
            package.body[package.body.size() / 2] = char(package.body[package.body.size() / 2] ^ 0x20);
        if (fault == "truncated download") {
            package.declaredLength = package.body.size();
            package.body.chop(package.body.size() / 3);
        }
        if (fault == "tampered trusted comment") {
            QByteArray sig = QByteArray::fromBase64(entry.value("signature").toString().toUtf8());
            sig.replace("trusted comment: elvent 0.7.1", "trusted comment: elvent 0.7.2");
            entry["signature"] = QString::fromUtf8(sig.toBase64());
        }
        if (fault == "not a package") {
            // Signed properly, but not an archive holding the program.
            QFile junk(work.filePath("junk"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not an archive");
            junk.close();
            QVERIFY(run("minisign", {"-S", "-s", m_keys.secret(), "-m", junk.fileName(), "-t", "junk"}));
            package.body = readAll(junk.fileName());
            entry["signature"] = QString::fromUtf8(readAll(junk.fileName() + ".minisig").toBase64());
        }
        platforms[platform] = entry;
        manifest["platforms"] = platforms;
        server.setHandler([&](const RecordedRequest &req) {
            if (req.path == "/elvent/latest.json")
                return CannedResponse(200, QJsonDocument(manifest).toJson());
            return package;
        });

        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.7.0";
        config.installRoot = root;
        config.allowLoopbackHttp = true;
        Updater updater(config);
        QCOMPARE(waitTask(updater.check())->version, QStringLiteral("0.7.1"));
        bool refused = false;
        try {
            waitTask(updater.downloadAndInstall([](const UpdateEvent &) {}));
        } catch (const HostError &e) {
            refused = true;
            qInfo() << "refused:" << e.what();
        }
        QVERIFY(refused);
        QCOMPARE(tree(root), before);
        QCOMPARE(updater.installedProgram(), root + "/current/bin/elvent");
    }

    void onlyHttps()
    {
        Updater::Config config;
        config.manifestUrl = QUrl("http://example.org/elvent/latest.json");
        config.currentVersion = "0.6.11";
        Updater updater(config);
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(updater.check()));
        QCOMPARE(Updater::installRootFor("/opt/x/versions/0.7.0/bin/elvent", "/fallback"), QStringLiteral("/opt/x"));
        QCOMPARE(Updater::installRootFor("/usr/bin/elvent", "/fallback"), QStringLiteral("/fallback"));
    }
};

QTEST_MAIN(TstUpdater)
#include "tst_updater.moc"
