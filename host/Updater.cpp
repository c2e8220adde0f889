/*
 * Finds, downloads, verifies and installs new versions of the program. check() reads the release
 * manifest and keeps a newer release in m_pending; downloadAndInstall() needs that, fetches the
 * package into a .part file, checks its signature and signed comment, and hands it to install().
 * That unpacks into a staging folder, renames it into `versions` and switches the `current` link,
 * which installedProgram() follows for the restart. Failures are thrown as HostError. The
 * coroutines hold a weak reference to m_life, because the updater can be destroyed while they wait
 * for the network.
 */
#include "Updater.h"

#include "SemVer.h"

#include <QCoroNetworkReply>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {
// 1,048,576 bytes. check() applies it while the reply arrives, so an endless answer does not fill
// the memory.
constexpr qsizetype MaxManifestBytes = 1 << 20;

[[noreturn]] void fail(const QString &why) { throw HostError(why); }

// A missing member and one that is not a string both give an empty string, so callers need only
// one test.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

void removeTree(const QString &path)
{
    // QDir takes an empty path as the current directory, which would then be deleted with all its
    // contents.
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

// Takes off one leading "v", so "v1.4.0" and "1.4.0" compare as the same version.
QString bareVersion(const QString &version) { return version.startsWith(u'v') ? version.mid(1) : version; }

// Class, byte order and machine of an ELF file: what decides whether this
// kernel can run it. Empty when the file is not an ELF program.
QByteArray elfIdentity(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = f.read(20);
    // The literal is split because E is a hexadecimal digit: in one piece, the escape would
    // swallow it.
    if (header.size() < 20 || !header.startsWith("\x7f" "ELF"))
        return {};
    // e_type (16, 2 bytes) must be an executable or a position-independent one.
    const bool little = header[5] == 1;
    // The byte at offset 5 gives the file's byte order. In a little-endian file the bytes 03 00
    // make type 3, a position-independent program; a shared library has that type too.
    const int type = little ? (uchar(header[16]) | uchar(header[17]) << 8) : (uchar(header[16]) << 8 | uchar(header[17]));
    if (type != 2 && type != 3)
        return {};
    // Bytes 4 and 5 are class and byte order, 18 and 19 the machine. They are compared raw, so the
    // machine field needs no decoding: a 64-bit x86 program gives 02 01 3e 00.
    return header.mid(4, 2) + header.mid(18, 2);
}
} // namespace

Updater::Updater(Config config)
    : m_config(std::move(config)), m_network(std::make_unique<QNetworkAccessManager>())
{
}

Updater::~Updater() = default;

// Names the platform the way manifests and signed comments do, such as "linux-x86_64". The
// architecture is the one this program was built for, not the one the kernel reports.
QString Updater::platformKeyOfThisBuild()
{
    // The machine names of `uname -m`, which the release tool writes.
    QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        arch = QStringLiteral("aarch64");
    else if (arch == QLatin1String("i386"))
        arch = QStringLiteral("i686");
    return QStringLiteral("%1-%2").arg(QSysInfo::kernelType(), arch);
}

// Expects at least three words: "elvent", the version and the platform key; further words are
// ignored. "elvent v1.4.0 linux-x86_64" passes for version "1.4.0" on that platform. Returns an
// empty string when all agree. The comment means something only after Minisign::verify() has
// accepted the signature.
QString Updater::commentRefusal(const QByteArray &trustedComment, const QString &version, const QString &platformKey)
{
    const QStringList words = QString::fromUtf8(trustedComment).split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 3 || words[0] != QLatin1String("elvent"))
        return QStringLiteral("the signed comment names no elvent release");
    if (bareVersion(words[1]) != bareVersion(version))
        return QStringLiteral("the package is signed as version %1, not %2").arg(words[1], version);
    if (words[2] != platformKey)
        return QStringLiteral("the package is signed for %1, not %2").arg(words[2], platformKey);
    return {};
}

QString Updater::programRefusal(const QString &program)
{
    const QByteArray mine = elfIdentity(QStringLiteral("/proc/self/exe"));
    const QByteArray theirs = elfIdentity(program);
    if (theirs.isEmpty())
        return QStringLiteral("bin/elvent is not a program");
    // If this process's own header cannot be read, there is nothing to compare with, and being an
    // ELF program is enough.
    if (!mine.isEmpty() && theirs != mine)
        return QStringLiteral("bin/elvent is built for another machine");
    return {};
}

// Deletes what an interrupted update can leave behind. It must not run during an installation,
// whose .part file and staging folder match these patterns. The names that begin with a dot are
// listed only because of QDir::Hidden.
void Updater::removeLeftovers(const QString &installRoot)
{
    // With an empty root the paths below would start at the top of the file system.
    if (installRoot.isEmpty())
        return;
    const QString downloads = installRoot + QStringLiteral("/downloads");
    for (const QString &name : QDir(downloads).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(downloads + u'/' + name);
    QDir().rmdir(downloads); // only when empty
    const QString versions = installRoot + QStringLiteral("/versions");
    for (const QString &name : QDir(versions).entryList({QStringLiteral(".staging-*"), QStringLiteral(".replaced-*")},
                                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        removeTree(versions + u'/' + name);
    QFile::remove(installRoot + QStringLiteral("/.current-new"));
}

// Time allowed for the whole transfer: size divided by the slowest accepted rate, but at least the
// configured floor. 50,000,000 bytes at 50,000 bytes per second give 1,000,000 ms. A size that is
// unknown, zero or negative counts as the largest package, and a larger announcement is cut to
// that, so a server cannot buy more time.
qint64 Updater::downloadDeadlineMs(std::optional<qint64> announced) const
{
    const qint64 size = announced && *announced > 0 ? std::min(*announced, m_config.maxPackageBytes)
                                                    : m_config.maxPackageBytes;
    // At least 1, so that a configured rate of zero does not divide by zero.
    const qint64 rate = std::max<qint64>(1, m_config.minBytesPerSecond);
    return std::max<qint64>(m_config.downloadFloorMs, size * 1000 / rate);
}

// Works on the text of the path: "/opt/app/versions/1.4.0/bin/elvent" gives "/opt/app". Symbolic
// links are not resolved, so `program` must itself contain the `versions` folder; otherwise the
// fallback is returned.
QString Updater::installRootFor(const QString &program, const QString &fallback)
{
    // <root>/versions/<version>/bin/elvent
    const QStringList parts = QDir::cleanPath(QFileInfo(program).absoluteFilePath()).split(u'/');
    const qsizetype n = parts.size();
    if (n >= 5 && parts[n - 2] == QLatin1String("bin") && parts[n - 4] == QLatin1String("versions"))
        return parts.mid(0, n - 4).join(u'/');
    return fallback;
}

// True when a desktop entry lies beside the program's bin folder, as with /usr/bin and
// /usr/share/applications. Links are resolved first; a program that does not exist has an empty
// canonical path and gives false.
bool Updater::isSystemPackage(const QString &program, const QString &identifier)
{
    const QFileInfo info(QFileInfo(program).canonicalFilePath());
    const QDir bin = info.dir();
    if (info.fileName().isEmpty() || bin.dirName() != QLatin1String("bin"))
        return false;
    return QFileInfo::exists(bin.absoluteFilePath(QStringLiteral("../share/applications/%1.desktop").arg(identifier)));
}

bool Updater::addressAllowed(const QUrl &url) const
{
    if (url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return true;
    return m_config.allowLoopbackHttp && url.scheme() == QLatin1String("http")
           && url.host() == QLatin1String("127.0.0.1");
}

// Returns nothing when the offered version is not newer, and throws when the manifest is unusable.
// The version is judged first, so an old manifest without a package for this platform is no error.
// A "v" is taken off the offered version only; `currentVersion` must come without one.
std::optional<Updater::Release> Updater::readManifest(const QByteArray &json, const QString &platformKey,
                                                      const QString &currentVersion)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject())
        fail(QStringLiteral("release manifest is not a JSON object"));
    const QJsonObject m = doc.object();
    const QString version = text(m, "version");
    const auto offered = SemVer::parse(version.startsWith(u'v') ? version.mid(1) : version);
    if (!offered)
        fail(QStringLiteral("release manifest has no valid version"));
    const auto running = SemVer::parse(currentVersion);
    if (!running)
        fail(QStringLiteral("running version is not a semantic version"));
    if (SemVer::compare(*offered, *running) <= 0)
        return std::nullopt;

    // The package fields come from this platform's entry if there is one, otherwise from the top
    // level of the manifest. Version, date and notes are read from the top level in both cases.
    QJsonObject entry = m;
    const QJsonValue platforms = m.value(QLatin1String("platforms"));
    if (platforms.isObject() && platforms.toObject().value(platformKey).isObject())
        entry = platforms.toObject().value(platformKey).toObject();
    Release r;
    r.url = QUrl(text(entry, "url"), QUrl::StrictMode);
    r.signature = text(entry, "signature").toUtf8();
    if (!r.url.isValid() || r.url.isRelative() || r.signature.isEmpty())
        fail(QStringLiteral("release manifest has no package for %1").arg(platformKey));
    r.info.version = offered ? version : QString();
    r.info.currentVersion = currentVersion;
    r.info.date = text(m, "pub_date");
    r.info.notes = text(m, "notes");
    return r;
}

QCoro::Task<std::optional<UpdateInfo>> Updater::check()
{
    if (m_config.systemPackage)
        co_return std::nullopt;
    if (!addressAllowed(m_config.manifestUrl))
        fail(QStringLiteral("release manifest address must be https"));
    // An update killed or quit half-way leaves its parts; none is resumed.
    if (!m_installing)
        removeLeftovers(m_config.installRoot);
    QNetworkRequest request(m_config.manifestUrl);
    request.setTransferTimeout(m_config.timeoutMs);
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    const std::weak_ptr<int> alive = m_life;
    QByteArray body;
    // The size is tested at each arrival, so an oversized reply is cut off early; the test after
    // the wait then reports it as too large rather than as a network error.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [r = reply.get(), &body] {
        body += r->readAll();
        if (body.size() > MaxManifestBytes)
            r->abort();
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // The updater may have been destroyed during the wait. Its members must not be read before
    // this test.
    if (alive.expired())
        fail(QStringLiteral("updater stopped"));
    body += reply->readAll();
    if (body.size() > MaxManifestBytes)
        fail(QStringLiteral("release manifest is too large"));
    if (reply->error() != QNetworkReply::NoError)
        fail(QStringLiteral("release manifest unreachable: %1").arg(reply->errorString()));
    auto release = readManifest(body, m_config.platformKey, m_config.currentVersion);
    if (!release)
        co_return std::nullopt;
    if (!addressAllowed(release->url))
        fail(QStringLiteral("package address must be https"));
    // Stored only after the package address was accepted, so downloadAndInstall() is not given a
    // refused one.
    m_pending = release;
    co_return release->info;
}

// `onEvent` must hold a callable function. It hears Started once, then Progress with the size of
// each chunk rather than a running total, then Finished when the file is complete but not yet
// verified or installed. Errors are thrown, not sent as events.
QCoro::Task<void> Updater::downloadAndInstall(std::function<void(const UpdateEvent &)> onEvent)
{
    if (m_config.systemPackage)
        fail(QStringLiteral("this installation is updated by the system's package manager"));
    if (!m_pending)
        fail(QStringLiteral("no update to install"));
    if (m_installing)
        fail(QStringLiteral("an update is being installed"));
    m_installing = true;
    const std::weak_ptr<int> alive = m_life;
    // Clears m_installing on every way out, including the throws. The flag lies inside the
    // updater, so it is written only while the updater still exists.
    struct Done {
        std::weak_ptr<int> alive;
        bool *flag;
        ~Done()
        {
            if (!alive.expired())
                *flag = false;
        }
    } done{alive, &m_installing};
    // A copy, because a check() that runs during the download can replace m_pending.
    const Release release = *m_pending;
    const auto offered = SemVer::parse(bareVersion(release.info.version));
    const auto running = SemVer::parse(bareVersion(m_config.currentVersion));
    if (!offered || !running || SemVer::compare(*offered, *running) <= 0)
        fail(QStringLiteral("version %1 is not newer than %2").arg(release.info.version, m_config.currentVersion));
    // Key and signature are parsed before anything is fetched, so a malformed one costs no
    // download.
    const auto key = Minisign::PublicKey::parse(m_config.publicKey);
    if (!key)
        fail(QStringLiteral("no valid update public key in this build"));
    const auto signature = Minisign::Signature::parse(release.signature);
    if (!signature)
        fail(QStringLiteral("release signature is malformed"));

    const QString downloads = m_config.installRoot + QStringLiteral("/downloads");
    if (!QDir().mkpath(downloads))
        fail(QStringLiteral("could not create %1").arg(downloads));
    const QString partPath = downloads + u'/' + release.info.version + QStringLiteral(".part");
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("could not write %1").arg(partPath));
    // Removes the download on success and failure alike. It lives until this coroutine ends, which
    // is after install() has unpacked the file.
    struct RemovePart {
        QString path, dir;
        ~RemovePart()
        {
            QFile::remove(path);
            QDir().rmdir(dir); // only when empty
        }
    } removePart{partPath, downloads};

    QNetworkRequest request(release.url);
    request.setTransferTimeout(m_config.timeoutMs);
    // The signature covers the bytes as published: a server that labels the
    // archive gzip-encoded must not have it unpacked on the way. Asking for
    // "identity" also turns off the network layer's own decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply> reply(m_network->get(request));
    // A trickle keeps the inactivity time-out quiet; the whole transfer has a deadline.
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    bool tooSlow = false;
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
        tooSlow = true;
        reply->abort();
    });
    // The length is not known yet, so the time for the largest package applies until the headers
    // arrive.
    deadline.start(int(std::min<qint64>(downloadDeadlineMs(std::nullopt), INT_MAX)));
    bool started = false;
    qint64 received = 0;
    std::optional<qint64> expected;
    bool writeFailed = false;
    const qint64 limit = m_config.maxPackageBytes;
    // Runs once, at the first data. The later call after the wait covers an empty body, so that
    // Started still comes before Finished.
    auto start = [&] {
        if (started)
            return;
        started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            expected = length.toLongLong();
        // The time already spent counts: with 100,000 ms allowed and 4,000 gone, 96,000 remain.
        // The clamp keeps the value within the timer's int; 0 fires as soon as the event loop
        // runs.
        if (expected)
            deadline.start(int(std::clamp<qint64>(downloadDeadlineMs(expected) - clock.elapsed(), 0, INT_MAX)));
        onEvent(UpdateEvent{UpdateEvent::Kind::Started, expected, 0});
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        start();
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // The limit is tested before the write, so a chunk that goes over it does not reach the
        // disk. writeFailed is set only when the limit was not the cause.
        if (received > limit || part.write(chunk) != chunk.size()) {
            writeFailed = received <= limit;
            reply->abort();
            return;
        }
        onEvent(UpdateEvent{UpdateEvent::Kind::Progress, std::nullopt, chunk.size()});
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (alive.expired())
        fail(QStringLiteral("updater stopped"));
    deadline.stop();
    // Our own abort() also shows up as a network error, so its causes are tested first, while the
    // real reason can still be told.
    if (tooSlow)
        fail(QStringLiteral("download too slow: not complete after %1 s").arg(clock.elapsed() / 1000));
    if (received > limit)
        fail(QStringLiteral("package is larger than %1 bytes").arg(limit));
    if (writeFailed)
        fail(QStringLiteral("could not write the download"));
    if (reply->error() != QNetworkReply::NoError)
        fail(QStringLiteral("download failed: %1").arg(reply->errorString()));
    start();
    if (expected && received != *expected)
        fail(QStringLiteral("download incomplete: %1 of %2 bytes").arg(received).arg(*expected));
    // QFile buffers writes, so a full disk may only show here.
    if (!part.flush())
        fail(QStringLiteral("could not write the download"));
    part.close();
    onEvent(UpdateEvent{UpdateEvent::Kind::Finished, std::nullopt, 0});

    QFile package(partPath);
    if (!package.open(QIODevice::ReadOnly))
        fail(QStringLiteral("could not read the download"));
    // Reads the file back from the disk, so the check covers what was written there, the same path
    // that is unpacked later.
    const QString refusal = Minisign::verify(*key, *signature, package);
    package.close();
    if (!refusal.isEmpty())
        fail(QStringLiteral("package refused: %1").arg(refusal));
    // A genuine package offered as another version or for another machine is refused.
    if (const QString wrong = commentRefusal(signature->trustedComment, release.info.version, m_config.platformKey);
        !wrong.isEmpty())
        fail(QStringLiteral("package refused: %1").arg(wrong));
    qInfo().noquote() << "[AutoUpdate] signature verified for" << release.info.version;

    // install() takes its arguments by value and reads no members, so it needs no test of m_life
    // after its own wait.
    auto installing = install(m_config.installRoot, partPath, release.info.version);
    co_await std::move(installing);
}

// Until the link is switched, a failure leaves `current` as it was and removes what was unpacked.
QCoro::Task<void> Updater::install(QString installRoot, QString packagePath, QString version)
{
    // The version becomes part of folder names, so it must be a valid version and hold no path
    // separator.
    if (!SemVer::parse(bareVersion(version)) || version.contains(u'/'))
        fail(QStringLiteral("invalid version %1").arg(version));
    const QString versions = installRoot + QStringLiteral("/versions");
    // Staging lies inside `versions`, next to its final place, so a plain rename can move it
    // there. A folder left by an earlier attempt is removed first, or old files would mix with new
    // ones.
    const QString staging = versions + QStringLiteral("/.staging-") + version;
    removeTree(staging);
    if (!QDir().mkpath(staging))
        fail(QStringLiteral("could not create %1").arg(staging));

    // GNU tar refuses members that climb out of the folder ("..", absolute paths).
    QProcess tar;
    // Puts tar's error messages into the output that the failure below quotes, up to 500 bytes.
    tar.setProcessChannelMode(QProcess::MergedChannels);
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), packagePath, QStringLiteral("-C"), staging,
                                      QStringLiteral("--no-same-owner")});
    auto finished = qCoro(tar).waitForFinished(std::chrono::minutes(2));
    const bool ok = co_await std::move(finished);
    if (!ok || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QByteArray output = tar.readAll().left(500);
        removeTree(staging);
        fail(QStringLiteral("package could not be unpacked: %1").arg(QString::fromUtf8(output).trimmed()));
    }
    const QFileInfo program(staging + QStringLiteral("/bin/elvent"));
    // isFile() and isExecutable() follow links, so a link in place of the program needs its own
    // test.
    if (!program.isFile() || !program.isExecutable() || program.isSymLink()) {
        removeTree(staging);
        fail(QStringLiteral("package holds no bin/elvent program"));
    }
    // A program this machine cannot run would leave nothing that starts.
    if (const QString refusal = programRefusal(program.filePath()); !refusal.isEmpty()) {
        removeTree(staging);
        fail(QStringLiteral("package refused: %1").arg(refusal));
    }

    // The new version goes to a folder nothing points at, so that `current`
    // changes in one step whatever is there already (a re-install of the
    // running version, a folder left by an interrupted update).
    QString name = version;
    // Tries "1.4.0", then "1.4.0~1", "1.4.0~2" and so on. No valid version contains "~", so the
    // name cannot be that of another version. exists() is false for a link whose target is
    // missing, hence the second test.
    for (int n = 1; QFileInfo::exists(versions + u'/' + name) || QFileInfo(versions + u'/' + name).isSymLink(); ++n)
        name = version + u'~' + QString::number(n);
    const QString target = versions + u'/' + name;
    if (!QDir().rename(staging, target)) {
        removeTree(staging);
        fail(QStringLiteral("could not place version %1").arg(version));
    }

    // Switch `current` in one step: a new link renamed over the old one.
    const QString current = installRoot + QStringLiteral("/current");
    // Must be read before the switch, which replaces the link. Empty when there is no `current`
    // link yet.
    const QString previous = QFileInfo(current).symLinkTarget();
    const QString link = installRoot + QStringLiteral("/.current-new");
    // symlink() fails if the name is taken, for example by a link from an interrupted switch.
    QFile::remove(link);
    // Relative to the folder that holds the link, so the installation still works after its root
    // has been moved.
    const QByteArray relative = (QStringLiteral("versions/") + name).toLocal8Bit();
    if (::symlink(relative.constData(), QFile::encodeName(link).constData()) != 0
        || ::rename(QFile::encodeName(link).constData(), QFile::encodeName(current).constData()) != 0) {
        // Saved at once, because the clean-up calls can change errno before the message is made.
        const int err = errno;
        QFile::remove(link);
        removeTree(target);
        fail(QStringLiteral("could not switch to version %1: %2").arg(version, QString::fromLocal8Bit(strerror(err))));
    }

    // Keep the new version and the one it replaced (a fallback); drop the rest.
    const QString keepPrevious = previous.isEmpty() ? QString() : QFileInfo(previous).fileName();
    // Hidden folders are listed too, so old staging folders go as well. After a switch from 1.3.0
    // to 1.4.0 just these two stay; on a first install keepPrevious is empty and matches no entry.
    const QStringList entries = QDir(versions).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries)
        if (entry != name && entry != keepPrevious)
            removeTree(versions + u'/' + entry);
    qInfo().noquote() << "[AutoUpdate] installed" << version << "in" << installRoot;
}

// Gives the path through `current`, so it names whichever version was switched to last. An empty
// result tells processRestart() to start the running program's own path.
QString Updater::installedProgram() const
{
    if (m_config.systemPackage)
        return {};
    const QString program = m_config.installRoot + QStringLiteral("/current/bin/elvent");
    return QFileInfo(program).isExecutable() ? program : QString();
}
