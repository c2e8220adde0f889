/*
 * Tests the updater from version order and signature checks up to complete installs, using real
 * tools: minisign makes keys and signatures, the release script or tar makes packages, and local
 * servers deliver them. The usual path is check(), which reads the manifest, then
 * downloadAndInstall(), which fetches, verifies and unpacks a package and points the `current`
 * link at its folder under `versions`. One set of keys is shared by the tests, while each install
 * happens in a temporary folder of its own. Refusals are judged by the error text and by comparing
 * a listing of the install folder from before and after. Tests that have to run the generated
 * program are skipped on other machines than x86-64 Linux.
 */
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {
// JSON fixtures written with single quotes.
QByteArray j(const char *text) { return QByteArray(text).replace('\'', '"'); }

// The path is relative to this test's source folder, which the build supplies as a string literal
// so that it can be joined at compile time.
const QString releaseTool = QStringLiteral(QT_TESTCASE_SOURCEDIR "/../tools/release/make-release.sh");

// True only when the program ends by itself within 60 seconds with exit code 0; one that cannot be
// started also gives false. Its error output goes straight to the test log, where a tool's own
// complaint explains the failure. An empty `dir` keeps the current folder.
bool run(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file that cannot be opened gives the same empty result as an empty one, so callers check for
// emptiness.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything under `root`, with link targets, for "nothing changed" checks.
QStringList tree(const QString &root)
{
    QStringList out;
    // Hidden brings in names that start with a dot, such as staging folders, and System brings in
    // links whose target is gone. Links are not followed, so the files behind `current` are not
    // listed a second time.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // One entry reads "/current -> <target>" for a link, "/versions/0.7.0" for a folder and
        // "/versions/0.7.0/bin/elvent 166" for a file with its size. File contents are not part of
        // the listing.
        out << path.mid(root.size()) + (info.isSymLink() ? " -> " + info.symLinkTarget() : QString())
                   + (info.isFile() && !info.isSymLink() ? " " + QString::number(info.size()) : QString());
    }
    // The iterator promises no order, and the results are compared as lists.
    out.sort();
    return out;
}

// Keys made by the reference tool, and releases made by the release tool.
struct Keys {
    // Owns the key files and deletes them when this object goes, so it has to outlive each
    // signing.
    QTemporaryDir dir;
    QString publicKey;      // the Base64 line
    QString otherPublicKey; // a second pair's
    Keys()
    {
        // -W makes a key without a password, so that later signing never stops at a prompt. A .pub
        // file has a comment on its first line and the key on its second, hence value(1). If
        // either run fails both strings stay empty, which initTestCase() looks for.
        if (run("minisign", {"-G", "-W", "-p", "k.pub", "-s", "k.key"}, dir.path())
            && run("minisign", {"-G", "-W", "-p", "o.pub", "-s", "o.key"}, dir.path())) {
            publicKey = QString::fromUtf8(readAll(dir.filePath("k.pub")).split('\n').value(1));
            otherPublicKey = QString::fromUtf8(readAll(dir.filePath("o.pub")).split('\n').value(1));
        }
    }
    // Gives the path of the private key, not its content, because minisign and the release tool
    // both read it from a file.
    QString secret(bool other = false) const { return dir.filePath(other ? "o.key" : "k.key"); }
};

// Values of the machine field in an ELF header, by which a program can be told apart from one for
// another processor without running it.
constexpr quint16 MachineX86_64 = 62;
constexpr quint16 MachineAarch64 = 183;

// The smallest x86-64 Linux program that prints `text` and exits, whatever
// its arguments: a real program of this machine for the updater's checks.
// With another `machine` it is the same bytes labelled for another one.
QByteArray tinyProgram(const QByteArray &text, quint16 machine = MachineX86_64)
{
    QByteArray out;
    // Appends the lowest `bytes` bytes of a number, least significant first: le(62, 2) adds 3e 00.
    // ELF headers of this kind store their numbers that way.
    const auto le = [&out](quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    // The length is given because the code contains zero bytes, at which a plain C string would
    // end. The lea instruction ends at byte 17 and points 16 bytes further, to byte 33, where the
    // text begins: 18 bytes here, 4 of length and 11 more. Changing an instruction means changing
    // that distance too.
    QByteArray code("\xb8\x01\x00\x00\x00"           // mov eax, 1 (write)
                    "\xbf\x01\x00\x00\x00"           // mov edi, 1
                    "\x48\x8d\x35\x10\x00\x00\x00\xba", // lea rsi, [rip + 16]; mov edx, ...
                    18);
    // The text length is the operand of the `mov edx` begun above, so exactly four bytes have to
    // follow.
    for (int i = 0; i < 4; ++i)
        code.append(char((text.size() >> (8 * i)) & 0xff));
    code.append("\x0f\x05\xb8\x3c\x00\x00\x00\x31\xff\x0f\x05", 11); // syscall; exit(0)
    code += text;
    // The file is a 64-byte ELF header, one 56-byte program header and then the code, so execution
    // starts 120 bytes after `base`. For "elvent 0.7.0\n" the size is 120 + 33 + 13 = 166 bytes.
    const quint64 base = 0x400000, size = 64 + 56 + quint64(code.size());
    // The literal is split after \x7f because a hex escape takes in as many hex digits as follow,
    // and "E" is one.
    out.append("\x7f" "ELF\x02\x01\x01", 7);
    out.append(QByteArray(9, '\0'));
    // The rest of the ELF header: an executable for `machine`, its entry address, and the program
    // header at offset 64. There are no sections. With the 16 bytes already written, these two
    // lines have to come to 64 in total.
    le(2, 2), le(machine, 2), le(1, 4), le(base + 64 + 56, 8), le(64, 8), le(0, 8), le(0, 4);
    le(64, 2), le(56, 2), le(1, 2), le(64, 2), le(0, 2), le(0, 2);
    // The single program header maps the whole file, headers included, at `base` as readable and
    // executable. Its size fields cover exactly the generated bytes, so data appended to the file
    // later is not loaded.
    le(1, 4), le(5, 4), le(0, 8), le(base, 8), le(base, 8), le(size, 8), le(size, 8), le(0x1000, 8);
    return out + code;
}

// A program that says which version it is.
QString makeProgram(const QString &dir, const QString &version, quint16 machine = MachineX86_64)
{
    // Version and machine are both in the name, so the foreign program and the native one of the
    // same version can exist side by side.
    const QString path = dir + "/prog-" + version + (machine == MachineX86_64 ? "" : "-foreign");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(tinyProgram("elvent " + version.toUtf8() + "\n", machine));
    f.close();
    // Without the execute permission neither the tests nor the release tool, which asks the
    // program for its version, could start it.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

// A package as the release tool makes it, by hand: signed with `comment`.
QByteArray handMadePackage(const QString &work, const QString &program, const QString &secretKey,
                           const QString &comment, QByteArray *signature, bool legacy = false)
{
    // The archive has to contain bin/elvent, the path the updater later starts below `current`.
    // The folder is emptied first because QFile::copy() does not overwrite, and a program from an
    // earlier call would stay in place.
    const QString stage = work + "/hand/bin";
    QDir(work + "/hand").removeRecursively();
    QDir().mkpath(stage);
    QFile::copy(program, stage + "/elvent");
    const QString package = work + "/hand.tar.gz";
    QFile::remove(package);
    QFile::remove(package + ".minisig");
    if (!run("tar", {"-czf", package, "-C", work + "/hand", "bin"}))
        return {};
    // -t sets the trusted comment, which is signed together with the file signature; -l asks for
    // the legacy form, which signs the file itself instead of its hash.
    QStringList args{"-S", "-s", secretKey, "-m", package, "-t", comment};
    if (legacy)
        args << "-l";
    if (!run("minisign", args))
        return {};
    *signature = readAll(package + ".minisig").toBase64();
    // The signature is handed back as Base64 of the whole .minisig file, the form a manifest
    // carries. It is set only after both tools succeeded; on failure the returned package is empty
    // and `signature` is left as it was.
    return readAll(package);
}

// An empty `package` means that the release could not be made; callers check it before they go on.
struct ReleaseFiles {
    QByteArray manifest;
    QByteArray package;
    QString packageName;
};

ReleaseFiles makeRelease(const Keys &keys, const QString &work, const QString &version, const QString &baseUrl,
                         bool other = false, bool legacy = false, const QString &platform = {})
{
    // Each variant gets its own output folder, so a second release of 0.7.1 for another platform
    // does not mix with the first.
    const QString out = work + "/out-" + version + (other ? "-o" : "") + (legacy ? "-l" : "") + platform;
    // The program is an x86-64 one even when `platform` names another, so such a release differs
    // in its label and not in the machine code. "/elvent" in the base URL matches the paths the
    // test servers answer.
    QStringList args{releaseTool, "--program", makeProgram(work, version), "--version", version, "--secret-key",
                     keys.secret(other), "--base-url", baseUrl + "/elvent", "--out", out};
    if (legacy)
        args << "--legacy";
    if (!platform.isEmpty())
        args << "--platform" << platform;
    if (!run("bash", args))
        return {};
    ReleaseFiles r;
    r.manifest = readAll(out + "/latest.json");
    // The name has to be the one the release tool writes, because it is also the path under which
    // the server offers the package. If the two drift apart, reading gives an empty package.
    r.packageName = QStringLiteral("elvent-%1-%2.tar.gz")
                        .arg(version, platform.isEmpty() ? Updater::platformKeyOfThisBuild() : platform);
    r.package = readAll(out + "/" + r.packageName);
    return r;
}
// The test programs are x86-64 programs.
bool programsRunHere() { return Updater::platformKeyOfThisBuild() == QLatin1String("linux-x86_64"); }
} // namespace

class TstUpdater : public QObject {
    Q_OBJECT
    Keys m_keys;

private Q_SLOTS:
    // A failure here makes Qt Test skip the remaining tests, so a missing minisign shows up as one
    // clear message instead of many odd ones.
    void initTestCase() { QVERIFY2(!m_keys.publicKey.isEmpty(), "minisign could not make keys"); }

    void semverOrder()
    {
        // Strictly ascending. The neighbours cover the delicate rules: 9 before 11 as numbers,
        // "alpha" before "alpha.1", a number before a word ("alpha.1" before "alpha.beta"),
        // "beta.2" before "beta.11", and a release after its own pre-releases.
        const QStringList ordered{"0.6.9", "0.6.11-alpha", "0.6.11-alpha.1", "0.6.11-alpha.beta", "0.6.11-beta.2",
                                  "0.6.11-beta.11", "0.6.11-rc.1", "0.6.11", "0.7.0", "0.10.0", "1.0.0"};
        // Each neighbouring pair is compared in both directions, so a comparison that always
        // answers "less" would fail as well.
        for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
            const auto a = SemVer::parse(ordered[i]), b = SemVer::parse(ordered[i + 1]);
            QVERIFY2(a && b, qPrintable(ordered[i]));
            QVERIFY2(SemVer::compare(*a, *b) < 0 && SemVer::compare(*b, *a) > 0, qPrintable(ordered[i]));
        }
        // Build metadata has no part in precedence, so the two count as equal.
        QCOMPARE(SemVer::compare(*SemVer::parse("0.7.0+build.5"), *SemVer::parse("0.7.0")), 0);
        // Leading zeros are refused both in the version numbers ("01.7.0") and in a numeric
        // pre-release part ("0.7.0-01"), as is a dash with nothing after it.
        for (const char *bad : {"0.7", "0.7.0.1", "01.7.0", "0.7.0-01", "0.7.0-", "x.y.z", ""})
            QVERIFY2(!SemVer::parse(bad), bad);
    }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("offered"); // empty: nothing; "!": the check fails
        QTest::addColumn<QString>("url");
        // A fragment shared by the rows below: it closes `platforms` but not the object around it,
        // so each row adds the version in front and the last brace behind.
        const QByteArray entry = j("'platforms': {'linux-x86_64': {'url': 'https://r/p.tgz', 'signature': 'c2ln'}}");
        QTest::newRow("same version") << QByteArray(j("{'version': '0.6.11', ") + entry + "}") << "" << "";
        QTest::newRow("older") << QByteArray(j("{'version': '0.6.9', ") + entry + "}") << "" << "";
        QTest::newRow("pre-release of the running") << QByteArray(j("{'version': '0.6.11-rc.1', ") + entry + "}")
                                                    << "" << "";
        QTest::newRow("newer") << QByteArray(j("{'version': '0.7.0', 'notes': 'n', ") + entry + "}") << "0.7.0"
                               << "https://r/p.tgz";
        // Needs a numeric comparison with the running 0.6.11: as text, "100" would sort before
        // "11" and the update would be missed.
        QTest::newRow("patch 10 after 9") << QByteArray(j("{'version': '0.6.100', ") + entry + "}") << "0.6.100"
                                          << "https://r/p.tgz";
        QTest::newRow("top-level") << QByteArray(j("{'version': '0.7.0', 'url': 'https://r/t.tgz', 'signature': 'c2ln'}"))
                                   << "0.7.0" << "https://r/t.tgz";
        // A newer version without an entry for this platform is an error, not the quiet "nothing
        // newer" of the rows above.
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
            // Platform and running version are fixed here, so the rows mean the same on any
            // machine. No key is passed: this step demands that a signature is present, while
            // verifying it has to wait for the downloaded package.
            const auto release = Updater::readManifest(json, "linux-x86_64", "0.6.11");
            // Reaching this line means nothing was thrown, which is wrong for the "!" rows. For
            // the others, an empty result stands for nothing newer and is compared as empty text.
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
        // Two signature forms times four cases gives eight rows. An empty `refusal` means
        // accepted, since verify() answers with the reason for refusing.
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
        // More than one block of varied data: the values step by 7 and wrap around within a byte.
        QByteArray data(200000, 'x');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        // For the "key" case the second pair signs while the first pair's public key verifies, so
        // the signature is genuine but comes from the wrong signer.
        QStringList args{"-S", "-s", m_keys.secret(tamper == "key"), "-m", file, "-t", "elvent 0.7.0"};
        if (legacy)
            args << "-l";
        QVERIFY(run("minisign", args));
        QByteArray sigText = readAll(file + ".minisig");
        // Changed after signing. The file signature still fits; only the second signature, which
        // covers the comment, can reveal this.
        if (tamper == "comment")
            sigText.replace("trusted comment: elvent 0.7.0", "trusted comment: elvent 9.9.9");
        // One bit is flipped in memory only. verify() gets these bytes and not the file, so the
        // file on disk can stay as it was signed.
        if (tamper == "file")
            data[1000] = char(data[1000] ^ 1);
        const auto key = Minisign::PublicKey::parse(m_keys.publicKey);
        const auto sig = Minisign::Signature::parse(sigText.toBase64()); // as manifests carry it
        QVERIFY(key && sig);
        // The form is read from the signature itself, so verify() needs no hint from the caller
        // about which one was used.
        QCOMPARE(sig->prehashed, !legacy);
        QCOMPARE(Minisign::verify(*key, *sig, data), refusal);
    }

    void malformedSignatures()
    {
        // Parsing has to answer with nothing for empty, undecodable, cut-off and oversized input.
        // The last one consists of valid Base64 characters, so the alphabet alone does not rule it
        // out.
        for (const QByteArray &bad : {QByteArray(), QByteArray("garbage"), QByteArray("untrusted comment: x\nAAAA\n"),
                                      QByteArray(5000, 'A')})
            QVERIFY(!Minisign::Signature::parse(bad));
        QVERIFY(!Minisign::PublicKey::parse("RWQ"));
        // The complete .pub file with its comment line is accepted too, not just the bare key line
        // used elsewhere.
        QVERIFY(Minisign::PublicKey::parse(QString::fromUtf8(readAll(m_keys.dir.filePath("k.pub")))));
    }

    // The whole path: manifest, download with progress, verification,
    // installation beside the old version, and the restart into the new one.
    void installAndRestart()
    {
        if (!programsRunHere())
            QSKIP("no test program for this machine");
        QTemporaryDir work;
        TestHttpServer server;
        QVERIFY(server.listen());
        QHash<QByteArray, QByteArray> files;
        bool gzipEncoded = false; // a server that labels the archive as gzip-encoded
        // The handler looks into `files` when a request arrives, so the loop below can replace the
        // manifest and add packages while the server keeps running. Other paths get a 404.
        server.setHandler([&](const RecordedRequest &r) {
            if (!files.contains(r.path))
                return CannedResponse(404, "missing");
            CannedResponse response(200, files.value(r.path), "application/octet-stream");
            if (gzipEncoded && r.path.endsWith(".tar.gz"))
                response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            return response;
        });
        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.6.11";
        config.installRoot = work.filePath("app");
        // Plain HTTP has to be allowed explicitly, and only for the local machine; the test
        // servers speak nothing else.
        config.allowLoopbackHttp = true;
        QString started;
        // The last argument takes the place of really starting a program: it notes the path and
        // reports success, and the test starts that path itself further down.
        NativeHost host(work.path(), std::make_unique<VaultFacility>(work.filePath("salt.txt")), {},
                        [&](const QString &program) {
                            started = program;
                            return true;
                        });
        host.setUpdater(std::make_unique<Updater>(config));

        // The running version stays 0.6.11 in the configuration, so both releases count as newer.
        // The first round installs into an empty folder, the second one replaces an installed
        // version.
        for (const QString version : {"0.7.0", "0.7.1"}) {
            const ReleaseFiles r = makeRelease(m_keys, work.path(), version, server.baseUrl());
            QVERIFY(!r.package.isEmpty());
            files["/elvent/latest.json"] = r.manifest;
            files["/elvent/" + r.packageName.toUtf8()] = r.package;
            // In the second round the server labels the archive as gzip-encoded. The client must
            // still keep the bytes as sent: the signature covers the compressed file, and
            // unpacking it in transit would also upset the byte counts below.
            gzipEncoded = version == QLatin1String("0.7.1");
            const auto info = waitTask(host.updateCheck());
            QVERIFY(info);
            QCOMPARE(info->version, version);
            std::optional<qint64> length;
            qint64 received = 0;
            QStringList kinds;
            waitTask(host.updateDownloadAndInstall([&](const UpdateEvent &e) {
                // Runs of the same kind are folded into one, so any number of progress events
                // gives "0", "1", "2", while a late Started or a Progress after Finished would
                // lengthen the list.
                if (kinds.isEmpty() || kinds.last() != QString::number(int(e.kind)))
                    kinds << QString::number(int(e.kind));
                if (e.kind == UpdateEvent::Kind::Started)
                    length = e.contentLength;
                received += e.chunkLength;
            }));
            QCOMPARE(kinds, (QStringList{"0", "1", "2"})); // Started, Progress…, Finished
            QCOMPARE(length, std::optional<qint64>(r.package.size()));
            QCOMPARE(received, qint64(r.package.size()));
            // The download asks for the unaltered bytes. It is the last request so far, because
            // the manifest was fetched before it.
            QCOMPARE(server.requests().last().headers.value("accept-encoding"), QByteArray("identity"));
            QCOMPARE(QFileInfo(config.installRoot + "/current").symLinkTarget(),
                     QFileInfo(config.installRoot + "/versions/" + version).absoluteFilePath());

            waitTask(host.processRestart());
            // The restart goes through `current` and not through a version folder, so it enters
            // whichever version the link names at that moment.
            QCOMPARE(started, config.installRoot + "/current/bin/elvent");
            QProcess program;
            program.start(started);
            QVERIFY(program.waitForFinished(10000));
            // Running the installed file shows that it came through packing and unpacking complete
            // and still executable, and that the link leads to the new version.
            QCOMPARE(program.readAll().trimmed(), "elvent " + version.toUtf8());
        }
        // The version replaced stays as a fallback; nothing else is left over.
        QCOMPARE(QDir(config.installRoot + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"0.7.0", "0.7.1"}));
        QCOMPARE(QDir(config.installRoot + "/downloads").entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void refusedReleasesChangeNothing_data()
    {
        // The test body picks its preparation by comparing this text. A fault name that matches no
        // branch leaves the release valid, and the test then fails because there is no refusal.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why"); // part of the refusal
        QTest::newRow("tampered package") << "tampered package" << "signature does not match the file";
        QTest::newRow("tampered trusted comment") << "tampered trusted comment" << "trusted comment signature";
        QTest::newRow("other key") << "other key" << "signed by another key";
        QTest::newRow("truncated download") << "truncated download" << "download"; // failed, or incomplete
        QTest::newRow("not a package") << "not a package" << "could not be unpacked";
        // Genuine packages offered as something else.
        QTest::newRow("older release offered as newer") << "older release offered as newer" << "signed as version 0.7.0";
        QTest::newRow("release for another platform") << "release for another platform" << "signed for linux-aarch64";
        QTest::newRow("program for another machine") << "program for another machine" << "another machine";
        QTest::newRow("unsigned comment") << "unsigned comment" << "names no elvent release";
        QTest::newRow("large legacy signature") << "large legacy signature" << "legacy signature refused";
    }
    void refusedReleasesChangeNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, why);
        if (!programsRunHere())
            QSKIP("no test program for this machine");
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
        // Installs the archive directly, without manifest, download or signature, just to have a
        // working 0.7.0 in place.
        waitTask(Updater::install(root, pkg.fileName(), "0.7.0"));
        const QStringList before = tree(root);

        // For "other key" the whole release is made properly, but with the second pair, while the
        // updater is configured with the first pair's public key.
        ReleaseFiles r = makeRelease(m_keys, work.path(), "0.7.1", server.baseUrl(), fault == "other key");
        QVERIFY(!r.package.isEmpty());
        // JSON objects are handed out as copies, so the changes to `entry` only count once they
        // are put back into `platforms` and `manifest` further down.
        QJsonObject manifest = QJsonDocument::fromJson(r.manifest).object();
        const QString platform = Updater::platformKeyOfThisBuild();
        QJsonObject platforms = manifest.value("platforms").toObject();
        QJsonObject entry = platforms.value(platform).toObject();
        CannedResponse package(200, r.package, "application/octet-stream");
        // One bit in the middle of the body changes and the length stays the same, so the byte
        // count gives nothing away and the signature has to.
        if (fault == "tampered package")
            package.body[package.body.size() / 2] = char(package.body[package.body.size() / 2] ^ 0x20);
        // The full length is announced and a third is then cut off: of 900 bytes, 600 would arrive
        // under a header that says 900. The length has to be noted before the cut.
        if (fault == "truncated download") {
            package.declaredLength = package.body.size();
            package.body.chop(package.body.size() / 3);
        }
        if (fault == "tampered trusted comment") {
            // The manifest holds the .minisig text as Base64, so it is decoded, edited and encoded
            // again. The package and its own signature stay valid.
            QByteArray sig = QByteArray::fromBase64(entry.value("signature").toString().toUtf8());
            sig.replace("trusted comment: elvent 0.7.1", "trusted comment: elvent 0.7.2");
            entry["signature"] = QString::fromUtf8(sig.toBase64());
        }
        const QString rightComment = "elvent 0.7.1 " + platform;
        if (fault == "not a package") {
            // Signed properly, but not an archive holding the program.
            QFile junk(work.filePath("junk"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not an archive");
            junk.close();
            // Right key and right comment, so this passes the signature checks and is refused only
            // when it is unpacked.
            QVERIFY(run("minisign", {"-S", "-s", m_keys.secret(), "-m", junk.fileName(), "-t", rightComment}));
            package.body = readAll(junk.fileName());
            entry["signature"] = QString::fromUtf8(readAll(junk.fileName() + ".minisig").toBase64());
        }
        if (fault == "older release offered as newer") {
            package.body = installed.package;
            // Package and signature are a genuine 0.7.0 pair under a manifest that says 0.7.1.
            // Only the signed comment tells what was really signed.
            entry["signature"] = QJsonDocument::fromJson(installed.manifest)["platforms"][platform]["signature"];
        }
        if (fault == "release for another platform") {
            const ReleaseFiles foreign = makeRelease(m_keys, work.path(), "0.7.1", server.baseUrl(), false, false,
                                                     "linux-aarch64");
            QVERIFY(!foreign.package.isEmpty());
            package.body = foreign.package;
            // The foreign release's signature is put under this machine's platform entry, so the
            // manifest looks right and the signed comment contradicts it.
            entry["signature"] = QJsonDocument::fromJson(foreign.manifest)["platforms"]["linux-aarch64"]["signature"];
        }
        // These three are packed by hand, because each needs a program, a comment or a size that
        // is chosen here.
        if (fault == "program for another machine" || fault == "unsigned comment" || fault == "large legacy signature") {
            // Begins with the foreign program and returns to a native one for the other two
            // faults, so that each case has just one thing wrong.
            QString program = makeProgram(work.path(), "0.7.1", MachineAarch64);
            if (fault != "program for another machine") {
                program = makeProgram(work.path(), "0.7.1");
                if (fault == "large legacy signature") {
                    // Incompressible bytes after the program make the package larger than the bound.
                    QFile grow(program);
                    QVERIFY(grow.open(QIODevice::Append));
                    // Random-looking bytes keep their size in the gzip archive, whereas a run of
                    // zeros would shrink far below the bound. The array need not be initialised,
                    // as the loop writes each byte.
                    QByteArray noise(int(Minisign::LegacyMaxBytes) + 4096, Qt::Uninitialized);
                    // A fixed start value gives the same bytes in each run. The top eight bits are
                    // used because the low bits of such a generator repeat after a few steps; the
                    // multiplication wraps around, which is well defined for unsigned numbers.
                    quint32 x = 1;
                    for (char &c : noise)
                        c = char((x = x * 1664525u + 1013904223u) >> 24);
                    grow.write(noise);
                }
            }
            // The comment is wrong only for "unsigned comment", and the legacy form is used only
            // for the size case.
            QByteArray signature;
            package.body = handMadePackage(work.path(), program, m_keys.secret(),
                                           fault == "unsigned comment" ? "release 0.7.1" : rightComment, &signature,
                                           fault == "large legacy signature");
            QVERIFY(!package.body.isEmpty());
            entry["signature"] = QString::fromUtf8(signature);
        }
        platforms[platform] = entry;
        manifest["platforms"] = platforms;
        // Any path other than the manifest's gets the prepared package, so its name does not
        // matter here.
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
        // The check still has to succeed for each fault: these releases look normal in the
        // manifest and are found out only during download and install.
        QCOMPARE(waitTask(updater.check())->version, QStringLiteral("0.7.1"));
        QString refusal;
        try {
            waitTask(updater.downloadAndInstall([](const UpdateEvent &) {}));
        } catch (const HostError &e) {
            refusal = QString::fromUtf8(e.what());
        }
        // If nothing was thrown `refusal` is empty and contains no reason, so an accepted release
        // fails here too.
        QVERIFY2(refusal.contains(why), qPrintable(refusal));
        // The listing was taken before any download, so a leftover download folder counts as a
        // change just like a moved link.
        QCOMPARE(tree(root), before);
        QCOMPARE(updater.installedProgram(), root + "/current/bin/elvent");
    }

    void onlyHttps()
    {
        Updater::Config config;
        // No loopback permission is set and the host is not local, so check() has to fail for a
        // plain HTTP address.
        config.manifestUrl = QUrl("http://example.org/elvent/latest.json");
        config.currentVersion = "0.6.11";
        Updater updater(config);
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(updater.check()));
        // A program at <root>/versions/<version>/bin belongs to an updater layout, and its root is
        // used again. Elsewhere, as in /usr/bin, the fallback folder is taken.
        QCOMPARE(Updater::installRootFor("/opt/x/versions/0.7.0/bin/elvent", "/fallback"), QStringLiteral("/opt/x"));
        QCOMPARE(Updater::installRootFor("/usr/bin/elvent", "/fallback"), QStringLiteral("/fallback"));
    }

    // A program the package manager installed is updated by it alone: the
    // updater asks nothing, installs nothing and restarts the same program.
    void systemPackageIsLeftToThePackageManager_data()
    {
        // Both paths are relative to a temporary root. An empty `entry` means that no desktop file
        // is created.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("systemPackage");
        // What counts is <prefix>/bin/elvent together with
        // <prefix>/share/applications/<id>.desktop under the same prefix, whatever that prefix is.
        QTest::newRow("package under usr") << "usr/bin/elvent" << "usr/share/applications/io.elvent.client.desktop"
                                           << true;
        QTest::newRow("package under opt") << "opt/elvent/bin/elvent"
                                           << "opt/elvent/share/applications/io.elvent.client.desktop" << true;
        QTest::newRow("prefix without the entry") << "usr/bin/elvent" << "" << false;
        QTest::newRow("another application's entry") << "usr/bin/elvent" << "usr/share/applications/other.desktop"
                                                     << false;
        QTest::newRow("updater layout") << "app/versions/0.7.0/bin/elvent" << "" << false;
        // The desktop file has the right name but lies beside the program instead of in
        // share/applications, so a build folder is not taken for a package.
        QTest::newRow("build tree") << "build/dev/host/elvent" << "build/dev/host/io.elvent.client.desktop" << false;
    }
    void systemPackageIsLeftToThePackageManager()
    {
        QFETCH(QString, program);
        QFETCH(QString, entry);
        QFETCH(bool, systemPackage);
        QTemporaryDir root;
        // Opening for writing creates an empty file. The answer expected below depends on where
        // the files are, not on what they contain.
        for (const QString &file : {program, entry}) {
            if (file.isEmpty())
                continue;
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(file)).path()));
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(Updater::isSystemPackage(root.filePath(program), "io.elvent.client"), systemPackage);
        if (!systemPackage)
            return;

        TestHttpServer server;
        QVERIFY(server.listen());
        // Offers a far newer version on purpose: if check() did ask, it would find something. The
        // empty result and the empty request list together show that it stayed silent.
        server.setHandler([](const RecordedRequest &) {
            return CannedResponse(200, "{\"version\":\"9.0.0\",\"url\":\"https://x/p.tar.gz\",\"signature\":\"c2ln\"}");
        });
        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.6.11";
        config.installRoot = root.filePath("data/app");
        config.allowLoopbackHttp = true;
        config.systemPackage = true;
        Updater updater(config);
        QVERIFY(!waitTask(updater.check()));
        QVERIFY_THROWS_EXCEPTION(HostError, waitTask(updater.downloadAndInstall([](const UpdateEvent &) {})));
        QCOMPARE(updater.installedProgram(), QString());
        QVERIFY(server.requests().isEmpty());
        // Even the install folder must not appear, so the refusal has to come before anything is
        // prepared on disk.
        QVERIFY(!QFileInfo::exists(config.installRoot));
    }

    void signedComment_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("refusal"); // part of it; empty: accepted
        // The accepted form is the product, the version and the platform, separated by spaces;
        // what follows, such as a date, is allowed but not required.
        QTest::newRow("release tool's") << QByteArray("elvent 0.7.1 linux-x86_64 2026-12-01T10:00:00Z") << "";
        QTest::newRow("without date") << QByteArray("elvent 0.7.1 linux-x86_64") << "";
        QTest::newRow("v prefix") << QByteArray("elvent v0.7.1 linux-x86_64") << "";
        QTest::newRow("other version") << QByteArray("elvent 0.7.0 linux-x86_64") << "signed as version 0.7.0";
        // Stricter than precedence, by which 0.7.1+b2 and 0.7.1 are equal: a build other than the
        // one announced is refused.
        QTest::newRow("build metadata differs") << QByteArray("elvent 0.7.1+b2 linux-x86_64") << "signed as version";
        QTest::newRow("other platform") << QByteArray("elvent 0.7.1 linux-aarch64") << "signed for linux-aarch64";
        QTest::newRow("other product") << QByteArray("other 0.7.1 linux-x86_64") << "names no elvent release";
        QTest::newRow("no platform") << QByteArray("elvent 0.7.1") << "names no elvent release";
        QTest::newRow("minisign default") << QByteArray("timestamp:1734200000\tfile:p.tgz") << "names no elvent";
    }
    void signedComment()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, refusal);
        const QString why = Updater::commentRefusal(comment, "0.7.1", "linux-x86_64");
        // An accepted comment needs its own test, because any text contains the empty string and a
        // wrong refusal would pass as a match.
        QVERIFY2(refusal.isEmpty() ? why.isEmpty() : why.contains(refusal), qPrintable(why));
    }

    // What an interrupted update leaves is gone after the next check, and an
    // install never renames a folder that `current` may point at, so the
    // program `current` names exists at every step.
    void interruptedUpdatesAreCleanedUp()
    {
        if (!programsRunHere())
            QSKIP("no test program for this machine");
        QTemporaryDir work;
        TestHttpServer server;
        QVERIFY(server.listen());
        const QString root = work.filePath("app");
        const ReleaseFiles old = makeRelease(m_keys, work.path(), "0.7.0", server.baseUrl());
        const ReleaseFiles next = makeRelease(m_keys, work.path(), "0.7.1", server.baseUrl());
        QVERIFY(!old.package.isEmpty() && !next.package.isEmpty());
        QFile pkg(work.filePath("old.tar.gz"));
        QVERIFY(pkg.open(QIODevice::WriteOnly));
        pkg.write(old.package);
        pkg.close();
        waitTask(Updater::install(root, pkg.fileName(), "0.7.0"));

        // Left by kills at each step: a download, an unpacking, an unpacked
        // version never switched to, a link never renamed, an earlier layout's copy.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            // Creates the parent folders first and reports success only if the file opened and
            // took each byte.
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QVERIFY(write(root + "/downloads/0.7.1.part", "half"));
        QVERIFY(write(root + "/versions/.staging-0.7.1/bin/elvent", "half"));
        QVERIFY(write(root + "/versions/.replaced-0.7.0-17/bin/elvent", "old"));
        // This folder is complete and has a proper version name, unlike the leftovers above, but
        // `current` still points at 0.7.0.
        QVERIFY(QDir().mkpath(root + "/versions/0.7.1/bin"));
        QVERIFY(QFile::copy(makeProgram(work.path(), "0.7.1"), root + "/versions/0.7.1/bin/elvent"));
        // The target is relative to the folder that holds the link, so it names
        // <root>/versions/0.7.1.
        QVERIFY(QFile::link("versions/0.7.1", root + "/.current-new"));

        server.setHandler([&](const RecordedRequest &r) {
            if (r.path == "/elvent/latest.json")
                return CannedResponse(200, next.manifest);
            return CannedResponse(200, next.package, "application/octet-stream");
        });
        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.7.0";
        config.installRoot = root;
        config.allowLoopbackHttp = true;
        Updater updater(config);
        QVERIFY(waitTask(updater.check()));
        // Both version texts have five characters, so one size fits both programs: 64 + 56 + 33 +
        // 13 = 166 bytes.
        const QString size = QString::number(tinyProgram("elvent 0.7.0\n").size());
        // After the check, the partial download with its folder, the staging and replaced folders
        // and the spare link are gone. The complete 0.7.1 stays, since check() removes only what
        // can be seen to be unfinished or out of use.
        QCOMPARE(tree(root), (QStringList{"/current -> " + root + "/versions/0.7.0", "/versions", "/versions/0.7.0",
                                          "/versions/0.7.0/bin", "/versions/0.7.0/bin/elvent " + size,
                                          "/versions/0.7.1", "/versions/0.7.1/bin",
                                          "/versions/0.7.1/bin/elvent " + size}));

        // The folder of the same version stays untouched until `current` has moved on.
        waitTask(updater.downloadAndInstall([](const UpdateEvent &) {}));
        // The name 0.7.1 is taken by the leftover folder, so the new copy goes to 0.7.1~1 and the
        // link is moved there.
        QCOMPARE(QFileInfo(root + "/current").symLinkTarget(), root + "/versions/0.7.1~1");
        // Once the link has moved, the unused 0.7.1 is removed, while 0.7.0 stays as the version
        // just replaced.
        QCOMPARE(QDir(root + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"0.7.0", "0.7.1~1"}));
        // Installing the running version again takes the free name.
        QFile again(work.filePath("again.tar.gz"));
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write(next.package);
        again.close();
        // Now the running copy is in 0.7.1~1 and the plain name is free again, so this install
        // goes there. The two names take turns, and the folder in use is not overwritten.
        waitTask(Updater::install(root, again.fileName(), "0.7.1"));
        QCOMPARE(QFileInfo(root + "/current").symLinkTarget(), root + "/versions/0.7.1");
        QProcess program;
        program.start(root + "/current/bin/elvent");
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.readAll(), QByteArray("elvent 0.7.1\n"));
    }

    // A server that sends a byte now and then never trips the time-out
    // without bytes; the whole download has a deadline.
    void tricklingDownloadEnds()
    {
        QTemporaryDir work;
        // Nothing is fetched from this base URL, as the download address in the manifest is
        // replaced below.
        const ReleaseFiles r = makeRelease(m_keys, work.path(), "0.7.1", "http://127.0.0.1:1");
        if (r.package.isEmpty())
            QSKIP("no test program for this machine");
        QTcpServer trickle;
        QVERIFY(trickle.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> clients;
        QTimer drip;
        QObject::connect(&trickle, &QTcpServer::newConnection, [&] {
            QTcpSocket *c = trickle.nextPendingConnection();
            // The header announces the full package, so the client keeps waiting for the rest
            // instead of taking the first bytes for a short file.
            clients << c;
            c->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                     + QByteArray::number(r.package.size()) + "\r\n\r\n");
        });
        qsizetype sent = 0;
        // One byte every 20 ms is about 50 bytes a second, often enough that a time-out for
        // silence would not fire.
        QObject::connect(&drip, &QTimer::timeout, [&] {
            for (QTcpSocket *c : clients)
                c->write(r.package.mid(sent, 1));
            ++sent;
        });
        drip.start(20);
        TestHttpServer server;
        QVERIFY(server.listen());
        // A second, ordinary server delivers the manifest at once, so only the package download is
        // slow.
        QJsonObject manifest = QJsonDocument::fromJson(r.manifest).object();
        QJsonObject platforms = manifest["platforms"].toObject();
        QJsonObject entry = platforms[Updater::platformKeyOfThisBuild()].toObject();
        entry["url"] = QStringLiteral("http://127.0.0.1:%1/p.tar.gz").arg(trickle.serverPort());
        platforms[Updater::platformKeyOfThisBuild()] = entry;
        manifest["platforms"] = platforms;
        server.setHandler([&](const RecordedRequest &) { return CannedResponse(200, QJsonDocument(manifest).toJson()); });

        Updater::Config config;
        config.manifestUrl = QUrl(server.baseUrl() + "/elvent/latest.json");
        config.publicKey = m_keys.publicKey;
        config.currentVersion = "0.7.0";
        config.installRoot = work.filePath("app");
        config.allowLoopbackHttp = true;
        config.minBytesPerSecond = 1 << 20; // the package would take far less than the floor
        // With so high a minimum rate the size would allow only a tiny fraction of a second, so
        // this floor of one second is the deadline. Some 50 bytes arrive by then, well short of
        // the package.
        config.downloadFloorMs = 1000;
        Updater updater(config);
        QVERIFY(waitTask(updater.check()));
        QString refusal;
        try {
            // The wait is far longer than the one-second deadline, so it is the updater that ends
            // the download and not the test.
            waitTask(updater.downloadAndInstall([](const UpdateEvent &) {}), 30000);
        } catch (const HostError &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.startsWith("download too slow"), qPrintable(refusal));
        QVERIFY(sent < r.package.size());
        // Giving up also removes the partial file together with its folder, and no installed
        // program is reported.
        QVERIFY(!QFileInfo::exists(config.installRoot + "/downloads"));
        QVERIFY(updater.installedProgram().isEmpty());
    }

    void deadlineFollowsTheAnnouncedSize()
    {
        Updater::Config config;
        config.minBytesPerSecond = 1000;
        config.downloadFloorMs = 60000;
        config.maxPackageBytes = 10000000;
        Updater updater(config);
        // The time is the size divided by the minimum rate, but at least the floor: 1000 bytes
        // would need 1 second, so 60 seconds apply.
        QCOMPARE(updater.downloadDeadlineMs(1000), qint64(60000));             // the floor
        QCOMPARE(updater.downloadDeadlineMs(600000), qint64(600000));          // 600 s at 1000 bytes/s
        QCOMPARE(updater.downloadDeadlineMs(std::nullopt), qint64(10000000));  // unknown: the largest package
        // An announced size above the largest allowed package is cut to it: 10,000,000 bytes at
        // 1000 bytes/s make 10,000 seconds, the same as for an unknown size. A server cannot
        // stretch the deadline by claiming more.
        QCOMPARE(updater.downloadDeadlineMs(qint64(1) << 40), qint64(10000000));
    }

    // The release tool publishes a program only as the version it says it is.
    void releaseToolRefusals_data()
    {
        // `says` is the version the program prints, `released` the one given to the release tool,
        // and `made` whether a release should result.
        QTest::addColumn<QString>("says");
        QTest::addColumn<QString>("released");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("made");
        QTest::newRow("same") << "0.7.0" << "0.7.0" << false << true;
        QTest::newRow("other version") << "0.6.11" << "0.7.0" << false << false;
        // "0.7.0-rc.1" begins with "0.7.0", so the tool has to compare the complete version and
        // not just its beginning.
        QTest::newRow("pre-release of it") << "0.7.0-rc.1" << "0.7.0" << false << false;
        // The legacy form is accepted for a small package; the size limit on it is tested with the
        // refused releases above.
        QTest::newRow("small legacy") << "0.7.0" << "0.7.0" << true << true;
    }
    void releaseToolRefusals()
    {
        QFETCH(QString, says);
        QFETCH(QString, released);
        QFETCH(bool, legacy);
        QFETCH(bool, made);
        if (!programsRunHere())
            QSKIP("no test program for this machine");
        QTemporaryDir work;
        QStringList args{releaseTool, "--program", makeProgram(work.path(), says), "--version", released,
                         "--secret-key", m_keys.secret(), "--base-url", "https://r/elvent", "--out", work.filePath("out")};
        if (legacy)
            args << "--legacy";
        // A refusal has to show in the exit code, which run() turns into false, and must leave no
        // manifest behind that could be published.
        QCOMPARE(run("bash", args), made);
        QCOMPARE(QFileInfo::exists(work.filePath("out/latest.json")), made);
    }
};

QTEST_MAIN(TstUpdater)
#include "tst_updater.moc"
