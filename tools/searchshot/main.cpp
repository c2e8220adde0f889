// Signs in to a dev instance (started with --test-control) as its demo user
// and writes what the quick switcher and the creation dialogs look like:
// search-recent.png, search.png and search-end.png (a result in every group),
// create-channel.png, new-direct.png. Controls are found by objectName.
// Usage: elvent-searchshot BASE_URL OUT_DIR
#include "Appearance.h"
#include "ApiCatalogue.h"
#include "DevInstance.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "AuthStore.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "RecentSearches.h"
#include "ShellState.h"
#include "TestWait.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"
#include "QuickItems.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Returns whether the picture was saved; main adds the negated result to its failure count.
bool shot(QQuickWindow &window, const QString &path)
{
    return saveShot(window, path, 200);
}

// Types into a field found by name and lets the quiet time and the answers pass.
void type(QQuickItem *root, const QString &field, const QString &text, int settleMs = 900)
{
    // The text property is set directly, without key events, so the field needs no focus. A
    // missing field is reported on stderr and the run goes on.
    if (QQuickItem *item = findItem(root, field))
        item->setProperty("text", text);
    else
        std::fprintf(stderr, "no field %s\n", qPrintable(field));
    // qWait keeps the event loop running, so timers, network answers and bindings can do their
    // work during the wait. Callers look for result items right afterwards and do not retry.
    QTest::qWait(settleMs);
}

// Clicks the middle of a named item with real mouse events, so whatever lies on top at that point
// receives the click. The item must therefore be laid out and inside the window.
void click(QQuickWindow &window, QQuickItem *root, const QString &name)
{
    QQuickItem *item = findItem(root, name);
    if (!item) {
        std::fprintf(stderr, "nothing named %s\n", qPrintable(name));
        return;
    }
    // mouseClick wants window coordinates while the item knows only its own. An item of 100 by 40
    // placed at (300, 200) in the scene has its centre at (50, 20), which maps to (350, 220).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    QTest::qWait(100);
}

// The first of the listed items whose name starts with `prefix`.
QString firstNamed(QQuickItem *root, const QString &prefix)
{
    // The item itself is tested before its children, so the outermost match wins. The full name is
    // returned because click() looks items up by their whole name, while tests know only the
    // prefix: the rest depends on the data.
    if (root->objectName().startsWith(prefix) && root->isVisible())
        return root->objectName();
    // Walks childItems() and not the QObject children, since delegates made by a repeater are
    // found only in the item tree. The depth-first walk stops at the first branch with a match.
    for (QQuickItem *child : root->childItems()) {
        const QString found = firstNamed(child, prefix);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

// Sets up by hand what the views need (storage, API, stores, session, shell), then loads one view
// at a time into a single window and photographs it. Returns 2 for missing arguments, and 1 when
// sign-in, a view or a picture fails.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // scripts/screenshot.sh draws the dark look too.
    if (qEnvironmentVariable("ELVENT_SHOT_LOOK") == u"dark")
        Appearance::instance()->setChoice(QStringLiteral("dark"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: elvent-searchshot BASE_URL OUT_DIR\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    DevInstance dev;
    dev.attach(base);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // The storage file lives in a temporary directory, so the run neither reads nor changes the
    // storage of an installed application. The directory is declared before the storage and is
    // thus removed after it is destroyed.
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
    LocalStorage::setShared(&storage);
    RecentSearches recent(&storage);
    // Recorded before the overlay is loaded, so that search-recent.png has entries to show.
    recent.record(QStringLiteral("budget"));
    recent.record(QStringLiteral("compte rendu"));
    recent.record(QStringLiteral("maquette accueil"));

    const QString token = dev.signIn().access;
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // The token source is a coroutine that hands out the token from the sign-in above each time it
    // is asked; nothing here renews it.
    ApiClient api(ApiClientOptions{base, [token]() -> QCoro::Task<QString> { co_return token; }, {}, {}, {}, 30000, 120000});
    ApiCatalogue catalogue(&api);
    catalogue.baseUrl = base;
    ChatStore chat;
    PresenceStore presence;
    AuthStore auth;
    // waitTask gives the finished result, so the user and the channels are in the stores before
    // any view is created.
    auth.setUser(std::make_shared<const CurrentUser>(waitTask(catalogue.me.profile())));
    ChannelList channels = waitTask(catalogue.channels.list());
    // Direct conversations come from a separate call and are appended first, because the store is
    // given one complete list.
    channels += waitTask(catalogue.directs.list());
    chat.setChannels(channels);
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    context.chat = &chat;
    context.presence = &presence;
    context.auth = &auth;
    signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{&catalogue});
    context.setSession(signedIn.get());
    // The context holds plain pointers to objects that main owns, so it is made current only once
    // they are all filled in.
    AppContext::setCurrent(&context);
    ShellState shell;
    shell.setStores(&chat, &presence, &auth);
    shell.setBaseUrl(base);

    // Declared after the stores, the context and the shell, so it is destroyed before the objects
    // its views use.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1200, 800);
    window.setColor(QColor(0xf9, 0xfa, 0xfb));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");

    // Builds one view by pasting its type name into a small QML document, as large as the window.
    // For "SearchOverlay" the inner item becomes SearchOverlay { objectName: 'view'; ... }. The
    // caller owns the result: when its block ends the view is destroyed, which clears the window
    // for the next one.
    const auto load = [&](const char *type) -> std::unique_ptr<QQuickItem> {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Elvent.Services\nimport Elvent.Workspace\n"
                                     "Item { width: 1200; height: 800; IconSet {}\n ") + type + " { objectName: 'view'; anchors.fill: parent } }",
                          QUrl(QStringLiteral("qrc:/searchshot/View.qml")));
        // The cast gives null both when the QML does not compile and when the root is not an item;
        // the error text is printed in either case.
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return nullptr;
        }
        // The shell is handed over before the item joins the window, so the view has its data by
        // the time it is first drawn.
        findItem(item.get(), QStringLiteral("view"))->setProperty("shell", QVariant::fromValue<QObject *>(&shell));
        // This sets only the visual parent. Ownership stays with the unique_ptr, and the component
        // can go away at the end of this function without taking the item along.
        item->setParentItem(window.contentItem());
        QTest::qWait(300);
        return item;
    };

    // Counts pictures that were not saved, plus one for each view that did not load: a broken
    // SearchOverlay adds 1, although three pictures are then missing.
    int failures = 0;
    if (auto overlay = load("SearchOverlay")) {
        failures += !shot(window, out + "/search-recent.png");
        // A word of the seed found as a channel, a person, messages and documents.
        type(overlay.get(), QStringLiteral("search-modal-input"), QStringLiteral("re"), 1500);
        failures += !shot(window, out + "/search.png");
        // The last entry made current scrolls the messages and documents into view.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(&window, Qt::Key_Down);
        failures += !shot(window, out + "/search-end.png");
    } else {
        ++failures;
    }
    if (auto dialog = load("CreateChannelDialog")) {
        type(dialog.get(), QStringLiteral("create-channel-name"), QStringLiteral("Équipe Produit 2"), 100);
        type(dialog.get(), QStringLiteral("create-channel-description"), QStringLiteral("Suivi de la feuille de route"), 100);
        click(window, dialog.get(), QStringLiteral("create-channel-private"));
        // Uses the longer default wait, because the next line looks for a matching member just
        // once.
        type(dialog.get(), QStringLiteral("create-channel-members"), QStringLiteral("ju"));
        click(window, dialog.get(), firstNamed(dialog.get(), QStringLiteral("create-channel-member-")));
        // A second search after one person was chosen, so the picture shows the chosen member
        // together with a fresh query.
        type(dialog.get(), QStringLiteral("create-channel-members"), QStringLiteral("ma"));
        failures += !shot(window, out + "/create-channel.png");
    } else {
        ++failures;
    }
    if (auto dialog = load("NewDirectDialog")) {
        // Two people are picked in turn, each by the first visible result, and a third query is
        // left in the field for the picture.
        type(dialog.get(), QStringLiteral("new-direct-input"), QStringLiteral("atl"));
        click(window, dialog.get(), firstNamed(dialog.get(), QStringLiteral("new-direct-result-")));
        type(dialog.get(), QStringLiteral("new-direct-input"), QStringLiteral("so"));
        click(window, dialog.get(), firstNamed(dialog.get(), QStringLiteral("new-direct-result-")));
        type(dialog.get(), QStringLiteral("new-direct-input"), QStringLiteral("vi"));
        failures += !shot(window, out + "/new-direct.png");
    } else {
        ++failures;
    }
    // Both globals point at locals of main, so they are cleared before those are destroyed on
    // return.
    AppContext::setCurrent(nullptr);
    LocalStorage::setShared(nullptr);
    return failures == 0 ? 0 : 1;
}
