#pragma once

#include "ElventError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// A newer release offered by the update check.
struct UpdateInfo {
    QString version;
    QString currentVersion;
    QString date;
    QString notes;
};

// Progress of an update download: "Started" (content length or none),
// "Progress" (chunk length), "Finished".
struct UpdateEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength;
    qint64 chunkLength = 0;
};

// The interface's only way to reach the native host. Every operation is
// asynchronous; a refused or failed operation throws HostError with its text.
class HostBridge {
public:
    virtual ~HostBridge() = default;

    virtual QCoro::Task<QString> appDataDir() = 0;

    // Whether a vault file is kept at `path` (nothing to read otherwise).
    virtual bool vaultExists(const QString &path) const { return QFileInfo::exists(path); }
    virtual QCoro::Task<void> vaultOpen(QString path, QString passphrase) = 0;
    virtual QCoro::Task<void> vaultLoadClient(QString path, QString client) = 0;
    virtual QCoro::Task<void> vaultCreateClient(QString path, QString client) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> vaultGetRecord(QString path, QString client, QString key) = 0;
    virtual QCoro::Task<void> vaultPutRecord(QString path, QString client, QString key, QByteArray value) = 0;
    virtual QCoro::Task<void> vaultRemoveRecord(QString path, QString client, QString key) = 0;
    virtual QCoro::Task<void> vaultSave(QString path) = 0;
    // Which key seals the open vault at `path`: "keyring" (a secret the
    // desktop keyring holds), "build-setting", or empty when it is not open.
    virtual QCoro::Task<QString> vaultKeyKind(QString path) = 0;
    // The open of the vault at `path` waits for the keyring's own unlock
    // prompt: the person is typing its password, the open is not late.
    virtual bool vaultAwaitingKeyring(const QString & /*path*/) const { return false; }
    // `unlocked` is called when the keyring, which stayed locked at a vault
    // open that then failed, is unlocked: the vault can be opened again.
    virtual void vaultWhenKeyringUnlocked(std::function<void()> unlocked) { (void)unlocked; }

    virtual QCoro::Task<bool> notificationPermissionGranted() = 0;
    // "granted", "denied" or "default"
    virtual QCoro::Task<QString> notificationRequestPermission() = 0;
    // `about` is the channel the notification is about (empty: none): a click
    // on it raises the window and comes back as
    // WindowEvents::notificationActivated(about, "open"), and with
    // `offerMarkRead` the service's "Marquer comme lu" as (about, "read").
    virtual QCoro::Task<void> notificationShow(QString title, QString body, QString about, bool offerMarkRead) = 0;
    // A positive count shows it; none clears the badge.
    virtual QCoro::Task<void> windowSetBadgeCount(std::optional<int> count) = 0;

    virtual QCoro::Task<std::optional<UpdateInfo>> updateCheck() = 0;
    virtual QCoro::Task<void> updateDownloadAndInstall(std::function<void(const UpdateEvent &)> onEvent) = 0;
    virtual QCoro::Task<void> processRestart() = 0;

    virtual QCoro::Task<void> openExternal(QString url) = 0;
    virtual QCoro::Task<QString> appVersion() = 0;
    virtual QCoro::Task<void> windowStartDragging() = 0;

    // A new loopback listener for the redirect of the sign-in whose state is
    // `expectedState`; only the callback carrying that state is captured.
    virtual QCoro::Task<quint16> startOauthServer(QString expectedState) = 0;
    // The captured callback URL, or nothing; taking it empties the slot.
    virtual QCoro::Task<std::optional<QString>> pollOauthCallback() = 0;
    // Closes the listener of `port` when its sign-in is cancelled (it would
    // otherwise hold its thread and port until its accept limit).
    virtual QCoro::Task<void> stopOauthServer(quint16 port) = 0;

    // The desktop's light or dark preference (the values of the freedesktop
    // appearance setting).
    enum class ColourScheme { NoPreference = 0, Dark = 1, Light = 2 };
    // `changed` hears the desktop's preference once it is known and again at
    // every change, until the host goes. A host that cannot ask the desktop
    // answers NoPreference at once.
    virtual void watchColourScheme(std::function<void(ColourScheme)> changed)
    {
        changed(ColourScheme::NoPreference);
    }

    // The host the running application talks to (set once by the entry point,
    // or by a test).
    static HostBridge *current();
    static void setCurrent(HostBridge *host);

    // Only http, https (with a host), mailto and tel addresses may leave the
    // application. externalUrl gives the parsed address to open, or nothing
    // when it is refused.
    static bool isExternalUrlAllowed(const QString &url);
    static std::optional<QUrl> externalUrl(const QString &url);
};
