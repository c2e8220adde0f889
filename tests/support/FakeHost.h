#pragma once

#include "HostBridge.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <vector>
#include <optional>

// A host for tests: vault records in memory, every call recorded, knobs to
// make operations fail or never answer.
class FakeHost : public QObject, public HostBridge {
    Q_OBJECT
public:
    explicit FakeHost(QObject *parent = nullptr);
    ~FakeHost() override;

    // Knobs
    // One directory per test process: what one test leaves there (local
    // storage, the local copy) never reaches another.
    QString dataDir = QStringLiteral("/tmp/elvent-fake-%1").arg(QCoreApplication::applicationPid());
    QString version = QStringLiteral("0.6.11");
    bool vaultNeverAnswers = false; // vault operations suspend forever
    bool vaultFails = false;        // vault operations throw HostError
    QString vaultKind;              // what vaultKeyKind answers
    std::optional<QString> callbackSlot;
    quint16 oauthPort = 0;
    // The state the last start_oauth_server was given.
    QString oauthExpectedState;
    std::function<void(const QString &)> onOpenExternal;
    bool notificationsGranted = true;
    std::optional<UpdateInfo> availableUpdate; // what update_check answers
    bool updateCheckFails = false;
    QList<UpdateEvent> updateEvents; // sent by update_download_and_install
    bool updateInstallFails = false;
    bool updateInstallWaits = false; // after its events, until releaseInstall()
    QList<UpdateEvent> updateEventsAfterRelease;
    void releaseInstall() { Q_EMIT installReleased(); }
    // The desktop's colour scheme: what watchers hear at once, and again
    // whenever a test changes it.
    ColourScheme colourScheme = ColourScheme::NoPreference;
    void setColourScheme(ColourScheme scheme)
    {
        colourScheme = scheme;
        for (const auto &watcher : std::as_const(colourSchemeWatchers))
            watcher(scheme);
    }
    QList<std::function<void(ColourScheme)>> colourSchemeWatchers;

    // Records
    QStringList openedUrls;
    QStringList calls; // operation names in call order
    QList<QPair<QString, QString>> shownNotifications;
    QList<QPair<QString, bool>> shownAbout; // about, offerMarkRead
    std::optional<int> badge;
    int restarts = 0;
    QList<quint16> stoppedOauthPorts;
    // path -> client -> key -> bytes
    QHash<QString, QHash<QString, QHash<QString, QByteArray>>> vault;
    QHash<QString, int> saves;

    QCoro::Task<QString> appDataDir() override;
    bool vaultExists(const QString &path) const override { return vault.contains(path); }
    QCoro::Task<void> vaultOpen(QString path, QString passphrase) override;
    QCoro::Task<void> vaultLoadClient(QString path, QString client) override;
    QCoro::Task<void> vaultCreateClient(QString path, QString client) override;
    QCoro::Task<std::optional<QByteArray>> vaultGetRecord(QString path, QString client, QString key) override;
    QCoro::Task<void> vaultPutRecord(QString path, QString client, QString key, QByteArray value) override;
    QCoro::Task<void> vaultRemoveRecord(QString path, QString client, QString key) override;
    QCoro::Task<void> vaultSave(QString path) override;
    QCoro::Task<QString> vaultKeyKind(QString) override { co_return vaultKind; }
    QCoro::Task<bool> notificationPermissionGranted() override;
    QCoro::Task<QString> notificationRequestPermission() override;
    QCoro::Task<void> notificationShow(QString title, QString body, QString about, bool offerMarkRead) override;
    QCoro::Task<void> windowSetBadgeCount(std::optional<int> count) override;
    void watchColourScheme(std::function<void(ColourScheme)> changed) override
    {
        changed(colourScheme);
        colourSchemeWatchers.append(std::move(changed));
    }
    QCoro::Task<std::optional<UpdateInfo>> updateCheck() override;
    QCoro::Task<void> updateDownloadAndInstall(std::function<void(const UpdateEvent &)> onEvent) override;
    QCoro::Task<void> processRestart() override;
    QCoro::Task<void> openExternal(QString url) override;
    QCoro::Task<QString> appVersion() override;
    QCoro::Task<void> windowStartDragging() override;
    QCoro::Task<quint16> startOauthServer(QString expectedState) override;
    QCoro::Task<std::optional<QString>> pollOauthCallback() override;
    QCoro::Task<void> stopOauthServer(quint16 port) override;

Q_SIGNALS:
    void never(); // never emitted: awaiting it suspends for good
    void installReleased();

private:
    QCoro::Task<void> vaultGate(const char *operation);

    // Vault operations that never answer wait here until the host goes.
    struct Held {
        FakeHost *host;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { host->m_held.push_back(waiting); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> m_held;
};
