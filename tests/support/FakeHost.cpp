/*
 * Plays the host for tests out of plain members: a test sets knobs, operations read them as they
 * run, and what was asked is left in lists, counters and the nested vault hash. Vault operations
 * here first await vaultGate, which records the call and applies the failure knobs before the hash
 * is touched. Work finishes without suspending, except where a knob holds a vault call until
 * destruction or an install until releaseInstall().
 */
#include "FakeHost.h"

#include <QCoroSignal>

FakeHost::FakeHost(QObject *parent) : QObject(parent) {}
FakeHost::~FakeHost()
{
    // A vault that never answered fails when its host goes, as a real one
    // does at exit: the coroutines that waited on it end, and their frames
    // with them (LeakSanitizer reported them once a time limit had settled
    // what they were for).
    vaultFails = true;
    for (std::coroutine_handle<> waiting : std::exchange(m_held, {}))
        waiting.resume();
}

QCoro::Task<void> FakeHost::vaultGate(const char *operation)
{
    // Recorded before any wait or failure, so a call that never completes still shows in the list.
    // The failure knob is read after the wait, which is how an operation held until destruction
    // ends with HostError.
    calls << QString::fromLatin1(operation);
    if (vaultNeverAnswers)
        co_await Held{this};
    if (vaultFails)
        throw HostError(QStringLiteral("vault failure"));
}

QCoro::Task<QString> FakeHost::appDataDir()
{
    calls << QStringLiteral("app_data_dir");
    co_return dataDir;
}

QCoro::Task<void> FakeHost::vaultOpen(QString path, QString)
{
    co_await vaultGate("vault_open");
    // Indexing inserts an empty vault when the path is new, which makes vaultExists() true;
    // existing clients stay as they are.
    vault[path];
}

QCoro::Task<void> FakeHost::vaultLoadClient(QString path, QString client)
{
    co_await vaultGate("vault_load_client");
    if (!vault.value(path).contains(client))
        throw HostError(QStringLiteral("client not found"));
}

QCoro::Task<void> FakeHost::vaultCreateClient(QString path, QString client)
{
    co_await vaultGate("vault_create_client");
    vault[path][client];
}

QCoro::Task<std::optional<QByteArray>> FakeHost::vaultGetRecord(QString path, QString client, QString key)
{
    co_await vaultGate("vault_get_record");
    // An unknown path or client reads as an empty hash and so gives no value rather than an error;
    // a stored empty byte array still comes back as a value.
    const auto &records = vault.value(path).value(client);
    if (!records.contains(key))
        co_return std::nullopt;
    co_return records.value(key);
}

QCoro::Task<void> FakeHost::vaultPutRecord(QString path, QString client, QString key, QByteArray value)
{
    co_await vaultGate("vault_put_record");
    vault[path][client][key] = value;
}

QCoro::Task<void> FakeHost::vaultRemoveRecord(QString path, QString client, QString key)
{
    co_await vaultGate("vault_remove_record");
    vault[path][client].remove(key);
}

QCoro::Task<void> FakeHost::vaultSave(QString path)
{
    co_await vaultGate("vault_save");
    saves[path] += 1;
}

QCoro::Task<bool> FakeHost::notificationPermissionGranted()
{
    calls << QStringLiteral("notification_permission_granted");
    co_return notificationsGranted;
}

QCoro::Task<QString> FakeHost::notificationRequestPermission()
{
    calls << QStringLiteral("notification_request_permission");
    co_return notificationsGranted ? QStringLiteral("granted") : QStringLiteral("denied");
}

QCoro::Task<void> FakeHost::notificationShow(QString title, QString body, QString about, bool offerMarkRead)
{
    calls << QStringLiteral("notification_show");
    shownNotifications.append({title, body});
    shownAbout.append({about, offerMarkRead});
    co_return;
}

QCoro::Task<void> FakeHost::windowSetBadgeCount(std::optional<int> count)
{
    calls << QStringLiteral("window_set_badge_count");
    badge = count;
    co_return;
}

QCoro::Task<std::optional<UpdateInfo>> FakeHost::updateCheck()
{
    calls << QStringLiteral("update_check");
    if (updateCheckFails)
        throw HostError(QStringLiteral("release manifest unreachable"));
    co_return availableUpdate;
}

QCoro::Task<void> FakeHost::updateDownloadAndInstall(std::function<void(const UpdateEvent &)> onEvent)
{
    calls << QStringLiteral("update_download_and_install");
    const QList<UpdateEvent> events = updateEvents;
    for (const UpdateEvent &e : events)
        onEvent(e);
    // The signal is not remembered: releaseInstall() has an effect only once the install is
    // waiting here.
    if (updateInstallWaits)
        co_await qCoro(this, &FakeHost::installReleased);
    // Copied only after the release, so a test can still fill this list while the install waits.
    // Both lists are delivered before a failure is thrown.
    const QList<UpdateEvent> later = updateEventsAfterRelease;
    for (const UpdateEvent &e : later)
        onEvent(e);
    if (updateInstallFails)
        throw HostError(QStringLiteral("package refused: signature does not match the file"));
}

QCoro::Task<void> FakeHost::processRestart()
{
    calls << QStringLiteral("process_restart");
    ++restarts;
    co_return;
}

QCoro::Task<void> FakeHost::openExternal(QString url)
{
    calls << QStringLiteral("open_external");
    // A refused link is in calls but never reaches openedUrls or the handler.
    if (!HostBridge::isExternalUrlAllowed(url))
        throw HostError(QStringLiteral("refused to open a link with this scheme"));
    openedUrls << url;
    if (onOpenExternal)
        onOpenExternal(url);
    co_return;
}

QCoro::Task<QString> FakeHost::appVersion()
{
    calls << QStringLiteral("app_version");
    co_return version;
}

QCoro::Task<void> FakeHost::windowStartDragging()
{
    calls << QStringLiteral("window_start_dragging");
    co_return;
}

QCoro::Task<quint16> FakeHost::startOauthServer(QString expectedState)
{
    calls << QStringLiteral("start_oauth_server");
    oauthExpectedState = expectedState;
    // Drops an answer left from an earlier round, so a test must fill the slot after this call,
    // for example from onOpenExternal.
    callbackSlot.reset();
    co_return oauthPort;
}

QCoro::Task<void> FakeHost::stopOauthServer(quint16 port)
{
    calls << QStringLiteral("stop_oauth_server");
    stoppedOauthPorts << port;
    co_return;
}

QCoro::Task<std::optional<QString>> FakeHost::pollOauthCallback()
{
    calls << QStringLiteral("poll_oauth_callback");
    // An answer is handed out once: the next poll gets nothing until the slot is filled again.
    auto value = callbackSlot;
    callbackSlot.reset();
    co_return value;
}
