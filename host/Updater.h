#pragma once

#include "HostBridge.h"
#include "Minisign.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Signed updates: reads the release manifest, offers only newer versions,
// downloads the package, verifies its minisign signature and installs it
// beside the running version with an atomic switch (see README, "Updates").
//
// Install layout under the install root:
//   versions/<version>/bin/elvent   one complete, verified version per folder
//                                   (<version>~<n> when that name is taken)
//   current -> versions/<version>   symbolic link, replaced by rename(2)
//   downloads/                      partial downloads, removed after use
// What an interrupted update leaves (downloads/*.part, versions/.staging-*)
// is removed at the start of the next check.
//
// A program installed by the system's package manager (see
// isSystemPackage) is updated by that manager only: it offers nothing and
// installs nothing, so no user-writable copy ever shadows the package.
class Updater {
public:
    struct Config {
        QUrl manifestUrl;
        QString publicKey; // Base64 minisign public key
        QString currentVersion;
        QString installRoot;
        bool systemPackage = false; // updates come from the package manager
        QString platformKey = platformKeyOfThisBuild();
        bool allowLoopbackHttp = false; // tests serve releases from 127.0.0.1
        qint64 maxPackageBytes = qint64(512) << 20;
        int timeoutMs = 60000; // without a byte
        // The whole download must end within max(floor, announced size / rate).
        qint64 minBytesPerSecond = 32 * 1024;
        int downloadFloorMs = 5 * 60 * 1000;
    };
    struct Release {
        UpdateInfo info;
        QUrl url;
        QByteArray signature;
    };

    explicit Updater(Config config);
    ~Updater();

    // Nothing, or a newer release (remembered for the download). Throws
    // HostError when the manifest cannot be read or is not usable here.
    QCoro::Task<std::optional<UpdateInfo>> check();
    // Downloads, verifies and installs the release the last check found. The
    // installed versions change only once the new one is complete and verified.
    QCoro::Task<void> downloadAndInstall(std::function<void(const UpdateEvent &)> onEvent);

    // The program a restart starts: the current installed version, if any.
    QString installedProgram() const;
    const Config &config() const { return m_config; }

    static QString platformKeyOfThisBuild(); // e.g. "linux-x86_64"
    // The root of the layout `program` runs from, or `fallback` when it runs
    // from elsewhere (a development build, a system package).
    static QString installRootFor(const QString &program, const QString &fallback);
    // Whether `program` was installed by the system's package manager: it
    // runs as <prefix>/bin/<name> and the package's desktop entry
    // <prefix>/share/applications/<identifier>.desktop is beside it.
    static bool isSystemPackage(const QString &program, const QString &identifier);
    // The release for `platformKey` when newer than `currentVersion`; throws HostError.
    static std::optional<Release> readManifest(const QByteArray &json, const QString &platformKey,
                                               const QString &currentVersion);
    // Extracts a verified package into the layout and switches `current` to it.
    static QCoro::Task<void> install(QString installRoot, QString packagePath, QString version);
    // Why a trusted comment does not name `version` for `platformKey`
    // ("elvent <version> <platform> ..."), or empty when it does.
    static QString commentRefusal(const QByteArray &trustedComment, const QString &version,
                                  const QString &platformKey);
    // Why `program` cannot run here (not an ELF program for this machine), or empty.
    static QString programRefusal(const QString &program);
    // Removes partial downloads and unfinished staging folders.
    static void removeLeftovers(const QString &installRoot);
    // The longest a download of `announced` bytes (none: unknown) may take.
    qint64 downloadDeadlineMs(std::optional<qint64> announced) const;

private:
    bool addressAllowed(const QUrl &url) const;

    Config m_config;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<Release> m_pending;
    bool m_installing = false;
    // Coroutines check it after each wait: the updater may be gone by then.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
