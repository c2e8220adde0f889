// The quick switcher end to end: the signed-in frame with its search dialog
// against the dev instance over real sockets. Control+K opens the overlay, a
// word of a seeded message finds it, Enter opens its channel.
#include "QmlWarningGuard.h"
#include "AppContext.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "RecentSearches.h"
#include "SearchController.h"
#include "ShellState.h"
#include "SignedInClient.h"

#include <optional>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

} // namespace

// One scenario, run from key press to opened channel. The warning guard is rebuilt around each
// test, so a warning counts against the test that caused it.
class TestSearchE2e : public QObject {
    Q_OBJECT
    std::optional<QmlWarningGuard> m_warnings;
private Q_SLOTS:
    // Every test fails on a warning of the views it loaded.
    void init() { m_warnings.emplace(); }
    void cleanup()
    {
        // A failed check returns before the reset below. The next init() then replaces the old
        // guard through emplace().
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }
    void controlKThenEnterOpensTheMessagesChannel()
    {
        // The host and the storage live on the stack but are registered as process-wide current
        // objects, so the end of the test has to unregister them.
        FakeHost host;
        HostBridge::setCurrent(&host);
        QTemporaryDir dir;
        // A new directory means no earlier searches, which lets the recent list be compared
        // exactly later on.
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(&storage);
        DevInstance dev;
        QString error;
        QVERIFY2(dev.start(&error), qPrintable(error));
        const QString token = dev.signIn().access;
        QVERIFY(!token.isEmpty());
        const QString annonces = dev.channelNamed(QStringLiteral("annonces")).value("id").toString();
        QVERIFY(!annonces.isEmpty());

        SignedInClient client(dev.baseUrl(), token, dev.network());
        client.publish(dev.demoUserId(), QStringLiteral("Camille Durand"));
        client.start();
        QVERIFY(QTest::qWaitFor([&] { return client.chat.channel(annonces); }, 20000));

        // The frame as the window's root composes it: the layout, its search
        // dialog by name, and the dialog layer above.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The alias exposes the inner layout to C++, and the portal is a sibling drawn above it
        // through its z value. The address given at the end serves as the base for imports and as
        // the name in error messages.
        component.setData("import QtQuick\nimport Elvent.Conversation\nimport Elvent.Workspace\n"
                          "Item { width: 1200; height: 800\n"
                          "  property alias layout: chatLayout\n"
                          "  ChatLayout { id: chatLayout; anchors.fill: parent; portal: portal\n"
                          "    dialogs: ({ search: searchDialog })\n"
                          "    Component { id: searchDialog; SearchOverlay { shell: chatLayout.shell } } }\n"
                          "  Item { id: portal; objectName: 'modal-portal'; anchors.fill: parent; z: 1000 } }",
                          QUrl(QStringLiteral("qrc:/e2e/Frame.qml")));
        QQuickWindow window;
        window.resize(1200, 800);
        // create() returns null when the markup fails to load, and the next check then prints the
        // reason.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        // Sets the visual parent only, without which nothing is drawn. Ownership stays with the
        // unique_ptr.
        root->setParentItem(window.contentItem());
        auto *shell = root->property("layout").value<QObject *>()->property("shell").value<ShellState *>();
        QVERIFY(shell);
        shell->setStores(&client.chat, &client.presence, &client.auth);
        shell->setBaseUrl(dev.baseUrl());
        shell->watchWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        // Checked without waiting: the shortcut must have changed the state by the time keyClick()
        // returns.
        QVERIFY(shell->layout()->searchOpen());
        QQuickItem *overlay = nullptr;
        // The predicate also stores the item it finds, so overlay is set once the wait succeeds.
        QVERIFY(QTest::qWaitFor([&] { return (overlay = findItem(root.get(), QStringLiteral("search-modal"))); }, 2000));
        QQuickItem *field = findItem(overlay, QStringLiteral("search-modal-input"));
        // Keys go to the item with focus; typing any earlier could lose the first letters.
        QVERIFY(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000));
        for (const QChar c : QString(QStringLiteral("Annecy")))
            QTest::keyClick(&window, c.toLatin1());
        auto *search = overlay->property("controller").value<SearchController *>();
        // Waits for a message in first place, not for just any result, because Enter is pressed
        // below without moving the selection.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QVariantList r = search->results();
                return !r.isEmpty() && r.first().toMap().value("kind").toString() == QLatin1String("message");
            },
            5000));
        const QString messageId = search->results().first().toMap().value("id").toString();
        QVERIFY(findItem(overlay, QStringLiteral("search-result-") + messageId));

        QTest::keyClick(&window, Qt::Key_Return);
        // The route carries the id of the channel, not that of the message found.
        QCOMPARE(shell->router()->path(), QStringLiteral("/channels/") + annonces);
        QCOMPARE(shell->layout()->openDialog(), QString());
        // A second reader on the same storage proves the term was saved. One entry is expected,
        // not one for each of "A", "An", "Ann" and so on.
        QCOMPARE(RecentSearches(&storage).read(), QStringList{QStringLiteral("Annecy")});
        QVERIFY(QTest::qWaitFor([&] { return findItem(root.get(), QStringLiteral("channel-view")); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !findItem(root.get(), QStringLiteral("search-modal")); }, 2000));

        // The views go first, while the stores they were given by address still exist. The current
        // objects are then cleared before the locals behind them are destroyed.
        root.reset();
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestSearchE2e)
#include "tst_search_e2e.moc"
