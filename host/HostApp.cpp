#include "HostApp.h"

#include <optional>

#include "AppIdentity.h"
#include "ImagePolicy.h"
#include "HostSetup.h"
#include "NativeHost.h"
#include "QuitOnSignal.h"
#include "Updater.h"
#include "SingleInstance.h"
#include "StartupFlow.h"
#include "UrlSchemeRegistration.h"
#include "VaultFacility.h"
#include "WindowEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <malloc.h>
#include <memory>

// A statically linked QML module is pulled in and registered through this macro; without it,
// importing the module would fail at run time.
Q_IMPORT_QML_PLUGIN(Elvent_ServicesPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_ConversationPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_MissionsPlugin)
Q_IMPORT_QML_PLUGIN(Elvent_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Elvent_AppPlugin)

namespace HostApp {

namespace {

// Returns the exit status 1, so that run() can print the message and leave in one statement.
int fatal(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

// The first launch argument that is an elvent: URL, if any.
QString launchUrl(int argc, char **argv)
{
    // QGuiApplication took argc by reference and has already removed the options Qt handles
    // itself, so those are not seen here.
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The colon belongs to the match: a file name that merely begins with the scheme's letters
        // is not taken for a URL.
        if (arg.startsWith(AppIdentity::urlScheme() + u':', Qt::CaseInsensitive))
            return arg;
    }
    return {};
}

void bringForward(QWindow *window)
{
    if (!window)
        return;
    // Only a minimized window is restored; calling showNormal() on a maximized one would shrink
    // it.
    if (window->visibility() == QWindow::Minimized)
        window->showNormal();
    // Raising changes the stacking order, while activation asks for keyboard focus, which the
    // window system may refuse.
    window->raise();
    window->requestActivate();
}

} // namespace

// Both facts come in as arguments, so the rule itself reads nothing from the machine. With no
// backend chosen, an empty list gives true and a list holding renderD128 gives false.
bool preferSoftwareSceneGraph(bool backendChosen, const QStringList &renderNodes)
{
    return !backendChosen && renderNodes.isEmpty();
}

QStringList installQtTranslations(const QString &language, const QString &directory)
{
    QStringList installed;
    QStringList missing;
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")}) {
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (translator->load(catalogue + u'_' + language, directory) && QCoreApplication::installTranslator(translator.get())) {
            translator.release();
            installed << catalogue;
        } else {
            missing << catalogue;
        }
    }
    if (!missing.isEmpty())
        qWarning().noquote() << "[init] Qt's own texts stay in English: no" << missing.join(u'/')
                             << "catalogue for" << language << "in" << directory;
    return installed;
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QString *error)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    ImagePolicy::keepRedirectsToOrigin(&engine);
    // Warnings are gathered only while the interface loads: the engine keeps
    // emitting them for the whole session (a failed image, a file chooser), and
    // the list lives on this frame.
    QStringList warnings;
    const QMetaObject::Connection gathering =
        QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine,
                         [&warnings](const QList<QQmlError> &list) {
                             for (const QQmlError &e : list)
                                 warnings << e.toString();
                         });
    engine.load(QUrl(QStringLiteral("qrc:/Elvent/App/qml/Main.qml")));
    QObject::disconnect(gathering);
    const QList<QObject *> roots = engine.rootObjects();
    auto *window = roots.size() == 1 ? qobject_cast<QQuickWindow *>(roots.first()) : nullptr;
    if (!window || window->objectName() != u"main") {
        if (error)
            *error = QStringLiteral("could not load the interface: ") + warnings.join(u'\n');
        return nullptr;
    }
    return window;
}

int run(int argc, char **argv)
{
    // 1. The application object with default settings.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(AppIdentity::productName());
    QGuiApplication::setApplicationVersion(AppIdentity::version());
    QGuiApplication::setDesktopFileName(AppIdentity::identifier());
    // The interface speaks French, and so do the texts Qt draws itself.
    installQtTranslations(QStringLiteral("fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    // A desktop logout or shutdown ends the application like a quit, so that
    // drafts and the local copy are saved.
    QuitOnSignal quitOnSignal;

    // A later launch (e.g. an elvent: URL) only brings the running window forward.
    SingleInstance instance(SingleInstance::socketPath(AppIdentity::identifier()));
    if (instance.forwardToRunning(launchUrl(argc, argv)))
        return 0;
    instance.listen();

    // 2. Link opener: open_external of NativeHost, http(s), mailto and tel only.
    qInfo("[init] link opener registered");

    // 3. URL scheme registration. A package's desktop entry (system-wide, or
    // beside the program's own prefix) handles the scheme already.
    const QString program = QCoreApplication::applicationFilePath();
    const bool systemPackage = Updater::isSystemPackage(program, AppIdentity::identifier());
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList systemApplications = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    systemApplications.removeAll(applications);
    systemApplications << QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../share/applications"));
    if (const QString installed = UrlSchemeRegistration::installedEntry(systemApplications, AppIdentity::identifier());
        !installed.isEmpty()) {
        qInfo().noquote() << "[init] url scheme \"elvent\" handled by the installed entry" << installed;
    } else {
        // An updated installation is launched through its `current` link, so the
        // entry survives the removal of old versions.
        QString launcher = program;
        if (const QString root = Updater::installRootFor(launcher, QString()); !root.isEmpty())
            launcher = root + QStringLiteral("/current/bin/elvent");
        if (UrlSchemeRegistration::ensure(applications, config, AppIdentity::identifier(), launcher))
            qInfo("[init] url scheme \"elvent\" registered");
        else
            qWarning("[init] url scheme \"elvent\" could not be registered");
    }

    // 4. Desktop notifications.
    qInfo("[init] desktop notifications registered");

    // 5. Process control.
    qInfo("[init] process control registered");

    // 6. Set-up step: data directory, salt path, vault and updater facilities.
    const HostSetupResult setup =
        HostSetup::prepare(HostSetup::platformDataRoot(), AppIdentity::identifier());
    if (!setup.fatal.isEmpty())
        return fatal(setup.fatal);
    auto vault = std::make_unique<VaultFacility>(setup.saltPath);
    // The build setting stays the key only where no keyring answers.
    vault->setKeySource(std::make_shared<KeyringKeySource>(AppIdentity::identifier()));
    NativeHost host(setup.dataDir, std::move(vault));
    host.setSingleInstance(&instance);
    HostBridge::setCurrent(&host);
    qInfo("[init] vault registered");
    {
        Updater::Config update;
        update.manifestUrl = QUrl(QStringLiteral(ELVENT_UPDATE_ENDPOINT));
        update.publicKey = QStringLiteral(ELVENT_UPDATE_PUBKEY);
        update.currentVersion = AppIdentity::version();
        update.installRoot = Updater::installRootFor(program, setup.dataDir + QStringLiteral("/app"));
        update.systemPackage = systemPackage;
        host.setUpdater(std::make_unique<Updater>(update));
    }
    if (systemPackage)
        qInfo("[init] updater registered (updates come from the system's package manager)");
    else
        qInfo("[init] updater registered");

    // 7. The window and the interface.
    const bool backendChosen =
        !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    const QStringList renderNodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    if (preferSoftwareSceneGraph(backendChosen, renderNodes)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qInfo("[init] no GPU render node: software scene graph");
    }
    QQmlApplicationEngine engine;
    QString error;
    QQuickWindow *window = loadMainWindow(engine, &error);
    if (!window) {
        HostBridge::setCurrent(nullptr);
        return fatal(error);
    }
    host.setWindow(window);
    qInfo("[init] window main created");
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(window, &QQuickWindow::frameSwapped, window, [firstFrame] {
        QObject::disconnect(*firstFrame);
        qInfo("[init] first frame");
    });
    // The first frame that shows the sign-in screen, and the first that shows
    // the signed-in frame, as the person sees them (start-up benchmarks).
    if (auto *flow = window->findChild<StartupFlow *>(QStringLiteral("startup-flow"))) {
        using Page = StartupFlow::Page;
        auto shown = std::make_shared<QList<Page>>();
        auto pending = std::make_shared<std::optional<Page>>();
        auto follow = [flow, shown, pending] {
            const Page page = flow->page();
            if (page != Page::Loading && !shown->contains(page))
                *pending = page;
        };
        QObject::connect(flow, &StartupFlow::pageChanged, window, follow);
        follow();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [shown, pending] {
            if (!*pending)
                return;
            shown->append(**pending);
            // What loading the interface freed (the type loader's work, the
            // screen before) goes back to the system once the screen is up.
            malloc_trim(0);
            qInfo(**pending == Page::SignedIn ? "[init] signed-in frame drawn" : "[init] sign-in screen drawn");
            pending->reset();
        });
    }

    QObject::connect(&instance, &SingleInstance::messageReceived, window, [window](const QString &url) {
        bringForward(window);
        Q_EMIT WindowEvents::instance()->activationRequested(url);
    });

    const int status = app.exec();
    HostBridge::setCurrent(nullptr);
    return status;
}

} // namespace HostApp
