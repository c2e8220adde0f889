/*
 * Carries out the host operations, mostly by passing each call to an object owned here: the vault,
 * the notifier, the updater, the colour scheme portal or the loopback listener. The notifier and
 * the portal are built on first use if none was set, while the update operations throw until an
 * updater is set. The window and the instance socket are held by QPointer, which turns null when
 * they are destroyed, so they are tested before use. A HostError thrown in a coroutine reaches the
 * caller when it awaits the task.
 */
#include "NativeHost.h"

#include "AppIdentity.h"
#include "ColourSchemePortal.h"
#include "DesktopNotifierLinux.h"
#include "LoopbackListener.h"
#include "SingleInstance.h"
#include "Updater.h"
#include "VaultFacility.h"
#include "WindowEvents.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {
// Never returns, so callers may use m_updater after it without another test. For "update_check"
// the error reads "update_check not available".
[[noreturn]] void notAvailable(const char *operation)
{
    throw HostError(QStringLiteral("%1 not available").arg(QLatin1String(operation)));
}
} // namespace

NativeHost::NativeHost(QString dataDir, std::unique_ptr<VaultFacility> vault, UrlOpener openUrl,
                       ProcessStarter startProcess)
    : m_dataDir(std::move(dataDir)), m_vault(std::move(vault)),
      m_listener(std::make_unique<LoopbackListener>()), m_openUrl(std::move(openUrl)),
      m_startProcess(std::move(startProcess))
{
    // Calling an empty std::function throws std::bad_function_call, so both are filled here and
    // the operations call them untested.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_startProcess)
        m_startProcess = [](const QString &program) { return QProcess::startDetached(program, {}); };
}

// Defined here because the header only forward-declares the owned classes, and unique_ptr needs
// the complete types to delete them.
NativeHost::~NativeHost() = default;

QCoro::Task<QString> NativeHost::appDataDir() { co_return m_dataDir; }

QCoro::Task<void> NativeHost::vaultOpen(QString path, QString passphrase)
{
    // The arguments are taken by value and live in the coroutine's frame, so they stay valid
    // across a suspension. m_vault is used untested: the constructor must be given one.
    co_await m_vault->open(std::move(path), std::move(passphrase));
}
QCoro::Task<void> NativeHost::vaultLoadClient(QString path, QString client)
{
    co_await m_vault->loadClient(std::move(path), std::move(client));
}
QCoro::Task<void> NativeHost::vaultCreateClient(QString path, QString client)
{
    co_await m_vault->createClient(std::move(path), std::move(client));
}
QCoro::Task<std::optional<QByteArray>> NativeHost::vaultGetRecord(QString path, QString client, QString key)
{
    co_return co_await m_vault->getRecord(std::move(path), std::move(client), std::move(key));
}
QCoro::Task<void> NativeHost::vaultPutRecord(QString path, QString client, QString key, QByteArray value)
{
    co_await m_vault->putRecord(std::move(path), std::move(client), std::move(key), std::move(value));
}
QCoro::Task<void> NativeHost::vaultRemoveRecord(QString path, QString client, QString key)
{
    co_await m_vault->removeRecord(std::move(path), std::move(client), std::move(key));
}
QCoro::Task<void> NativeHost::vaultSave(QString path) { co_await m_vault->save(std::move(path)); }
bool NativeHost::vaultAwaitingKeyring(const QString &path) const { return m_vault->awaitingKeyring(path); }
void NativeHost::vaultWhenKeyringUnlocked(std::function<void()> unlocked)
{
    m_vault->setKeyringUnlockedHandler(std::move(unlocked));
}
QCoro::Task<QString> NativeHost::vaultKeyKind(QString path)
{
    const std::optional<VaultFile::KeyKind> kind = m_vault->keyKind(path);
    // Empty text means that the vault gave no kind for this path.
    if (!kind)
        co_return QString();
    // Anything but Keyring is reported as "build-setting", which would include a value added to
    // the enum later.
    co_return *kind == VaultFile::KeyKind::Keyring ? QStringLiteral("keyring") : QStringLiteral("build-setting");
}

// Destroys the former notifier. Null is accepted: the next notifier() call then builds the
// default.
void NativeHost::setNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    m_notifier = std::move(notifier);
    if (m_notifier)
        m_notifier->setOnActivated([this](const QString &about, const QString &action) {
            notificationActivated(about, action);
        });
}

DesktopNotifier &NativeHost::notifier()
{
    // Goes through setNotifier() so that the default gets the activation handler too.
    if (!m_notifier)
        setNotifier(std::make_unique<DesktopNotifierLinux>(
            QDBusConnection::sessionBus(),
            DesktopNotifierLinux::Identity{AppIdentity::productName(), AppIdentity::identifier(),
                                           AppIdentity::identifier()}));
    return *m_notifier;
}

void NativeHost::notificationActivated(const QString &about, const QString &action)
{
    if (action == u"open" && m_window) {
        // Only a minimized window is restored, because showNormal() would also take a maximized
        // one out of that state.
        if (m_window->visibility() == QWindow::Minimized)
            m_window->showNormal();
        m_window->raise();
        m_window->requestActivate();
    }
    // Sent for any action, and also when there is no window.
    Q_EMIT WindowEvents::instance()->notificationActivated(about, action);
}

QCoro::Task<bool> NativeHost::notificationPermissionGranted()
{
    auto asking = notifier().permissionGranted();
    co_return co_await std::move(asking);
}
QCoro::Task<QString> NativeHost::notificationRequestPermission()
{
    auto asking = notifier().requestPermission();
    co_return co_await std::move(asking);
}
QCoro::Task<void> NativeHost::notificationShow(QString title, QString body, QString about, bool offerMarkRead)
{
    auto showing = notifier().show(std::move(title), std::move(body), std::move(about), offerMarkRead);
    co_await std::move(showing);
}
QCoro::Task<void> NativeHost::windowSetBadgeCount(std::optional<int> count)
{
    auto setting = notifier().setBadgeCount(count);
    co_await std::move(setting);
}
// To be called before watchColourScheme(): a handler given to the former portal is not carried
// over to this one.
void NativeHost::setColourSchemePortal(std::unique_ptr<ColourSchemePortal> portal)
{
    m_colourScheme = std::move(portal);
}

void NativeHost::watchColourScheme(std::function<void(ColourScheme)> changed)
{
    if (!m_colourScheme)
        m_colourScheme = std::make_unique<ColourSchemePortal>(QDBusConnection::sessionBus());
    m_colourScheme->watch(std::move(changed));
}

void NativeHost::setUpdater(std::unique_ptr<Updater> updater) { m_updater = std::move(updater); }

QCoro::Task<std::optional<UpdateInfo>> NativeHost::updateCheck()
{
    if (!m_updater)
        notAvailable("update_check");
    auto checking = m_updater->check();
    co_return co_await std::move(checking);
}
QCoro::Task<void> NativeHost::updateDownloadAndInstall(std::function<void(const UpdateEvent &)> onEvent)
{
    if (!m_updater)
        notAvailable("update_download_and_install");
    auto installing = m_updater->downloadAndInstall(std::move(onEvent));
    co_await std::move(installing);
}

QCoro::Task<void> NativeHost::processRestart()
{
    // A new process with the same program, then this one quits. The new one
    // must find no instance to hand its launch to, or it would exit at once
    // and leave nothing running once this one has quit.
    if (m_instance)
        m_instance->release();
    // After an update, the version it installed.
    QString program = m_updater ? m_updater->installedProgram() : QString();
    // Without an updater, or when it names no program, the path of the running executable is
    // started again.
    if (program.isEmpty())
        program = QCoreApplication::applicationFilePath();
    if (!m_startProcess(program)) {
        // This process stays, so it takes the socket back and later launches can find it.
        if (m_instance)
            m_instance->listen();
        throw HostError(QStringLiteral("could not restart the application"));
    }
    // quit() only asks the event loop to end, so this coroutine still completes.
    QCoreApplication::quit();
    co_return;
}

QCoro::Task<void> NativeHost::openExternal(QString url)
{
    // Server-supplied links must never launch local files or programs.
    const std::optional<QUrl> address = HostBridge::externalUrl(url);
    // What gets opened below is the address this check returned, not the caller's text.
    if (!address)
        throw HostError(QStringLiteral("refused to open a link with this scheme"));
    if (!m_openUrl(*address))
        throw HostError(QStringLiteral("no application could open the link"));
    co_return;
}

QCoro::Task<QString> NativeHost::appVersion() { co_return AppIdentity::version(); }

QCoro::Task<void> NativeHost::windowStartDragging()
{
    if (!m_window)
        throw HostError(QStringLiteral("no window"));
    // startSystemMove() returns false where the platform does not support it.
    if (!m_window->startSystemMove())
        throw HostError(QStringLiteral("the window system refused to move the window"));
    co_return;
}

// The port is bound before start() returns, so the sign-in page may be opened once this task has
// given it. The caller then repeats pollOauthCallback() until it yields a URL, or gives up with
// stopOauthServer().
QCoro::Task<quint16> NativeHost::startOauthServer(QString expectedState)
{
    co_return m_listener->start(expectedState);
}

QCoro::Task<std::optional<QString>> NativeHost::pollOauthCallback() { co_return m_listener->poll(); }

QCoro::Task<void> NativeHost::stopOauthServer(quint16 port)
{
    m_listener->stop(port);
    co_return;
}
