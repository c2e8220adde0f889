#pragma once

#include "HostBridge.h"

#include <QPointer>
#include <QWindow>
#include <memory>

#include "SingleInstance.h"

class VaultFacility;
class DesktopNotifier;
class Updater;
class LoopbackListener;
class ColourSchemePortal;

// The host operations on Linux.
class NativeHost : public HostBridge {
public:
    // `openUrl` opens an address in the system's default handler; tests pass
    // their own.
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Starts `program` detached; tests pass their own.
    using ProcessStarter = std::function<bool(const QString &program)>;

    // An empty `openUrl` or `startProcess` selects the real system call. `vault` must not be null:
    // the vault operations use it without a test.
    NativeHost(QString dataDir, std::unique_ptr<VaultFacility> vault, UrlOpener openUrl = {},
               ProcessStarter startProcess = {});
    ~NativeHost() override;

    void setWindow(QWindow *window) { m_window = window; }
    // The instance socket to hand over on a restart.
    void setSingleInstance(SingleInstance *instance) { m_instance = instance; }
    QWindow *window() const { return m_window; }
    // Notifications and badge; the session bus's when none was given.
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);
    // The desktop's colour scheme; the session bus's portal when none was given.
    void setColourSchemePortal(std::unique_ptr<ColourSchemePortal> portal);
    // Signed updates; without one the update operations refuse.
    void setUpdater(std::unique_ptr<Updater> updater);

    QCoro::Task<QString> appDataDir() override;
    QCoro::Task<void> vaultOpen(QString path, QString passphrase) override;
    QCoro::Task<void> vaultLoadClient(QString path, QString client) override;
    QCoro::Task<void> vaultCreateClient(QString path, QString client) override;
    QCoro::Task<std::optional<QByteArray>> vaultGetRecord(QString path, QString client, QString key) override;
    QCoro::Task<void> vaultPutRecord(QString path, QString client, QString key, QByteArray value) override;
    QCoro::Task<void> vaultRemoveRecord(QString path, QString client, QString key) override;
    QCoro::Task<void> vaultSave(QString path) override;
    QCoro::Task<QString> vaultKeyKind(QString path) override;
    bool vaultAwaitingKeyring(const QString &path) const override;
    void vaultWhenKeyringUnlocked(std::function<void()> unlocked) override;
    QCoro::Task<bool> notificationPermissionGranted() override;
    QCoro::Task<QString> notificationRequestPermission() override;
    QCoro::Task<void> notificationShow(QString title, QString body, QString about, bool offerMarkRead) override;
    QCoro::Task<void> windowSetBadgeCount(std::optional<int> count) override;
    void watchColourScheme(std::function<void(ColourScheme)> changed) override;
    QCoro::Task<std::optional<UpdateInfo>> updateCheck() override;
    QCoro::Task<void> updateDownloadAndInstall(std::function<void(const UpdateEvent &)> onEvent) override;
    QCoro::Task<void> processRestart() override;
    QCoro::Task<void> openExternal(QString url) override;
    QCoro::Task<QString> appVersion() override;
    QCoro::Task<void> windowStartDragging() override;
    QCoro::Task<quint16> startOauthServer(QString expectedState) override;
    QCoro::Task<std::optional<QString>> pollOauthCallback() override;
    QCoro::Task<void> stopOauthServer(quint16 port) override;

private:
    QString m_dataDir;
    std::unique_ptr<VaultFacility> m_vault;
    std::unique_ptr<LoopbackListener> m_listener;
    UrlOpener m_openUrl;
    ProcessStarter m_startProcess;
    QPointer<SingleInstance> m_instance;
    QPointer<QWindow> m_window;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<ColourSchemePortal> m_colourScheme;

    DesktopNotifier &notifier();
    // A notification acted on: the window comes forward for "open", and the
    // interface hears of it.
    void notificationActivated(const QString &about, const QString &action);
};
