// The signed-in frame in a real window (xcb on its own Xvfb display, software
// scene graph), as a person uses it: every dialog, pop-up and panel opened
// and closed, by keyboard and by pointer, each several times in a shuffled
// order, switching channels in between. A released item that the window still
// had queued for polish, focus or a binding ends the process here.
#include "ChannelPageState.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInFrame.h"
#include "LayoutState.h"
#include "Router.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

// The channel page's view state (tab, panel, details), found through its controller.
static ChannelPageState *pageStateOf(QObject *controller)
{
    // Gives null for a null controller, and also when the property is absent or holds another
    // type. The steps below test only the controller before using the result, so they count on a
    // channel page's controller having a pageState.
    return controller ? controller->property("pageState").value<ChannelPageState *>() : nullptr;
}

namespace {


// Scene coordinates are what QTest::mouseClick expects for a window. An item of 100 by 40 whose
// corner is at (10, 20) in the scene gives (60, 40).
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// Each test opens a signed-in frame of its own, so channels, focus and dialogs start afresh, while
// the host and the local storage are shared by all of them.
class TestDialogSoakE2e : public QObject {
    Q_OBJECT
private:
    FakeHost m_host;
    // Declared before the storage whose file it holds: members are destroyed in reverse order, so
    // the storage goes first and the directory is removed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;

private Q_SLOTS:
    void initTestCase()
    {
        // Host and storage are installed before any test builds a frame. Both setters receive
        // plain pointers to objects that this class keeps owning.
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
    }
    void cleanupTestCase()
    {
        // The shared pointers are cleared while their objects still exist. The frames are locals
        // of the tests, so none is left by now.
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }

    // Opening a channel puts the keyboard in its composer, whichever way it
    // was opened: Enter on a sidebar row, the quick switcher, twice over.
    void openingAChannelTakesTheKeyboardToItsComposer()
    {
        // Built before the frame, so it is already in place while the frame opens and is destroyed
        // after it.
        QmlWarningGuard warnings;
        SignedInFrame f;
        const QString failure = f.open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Each round ends its rows on channelA, so the switcher looks for the direct conversation
        // from another one. The second round then presses Enter on the direct row again, where the
        // switcher was sent, and the composer must take the keyboard there too.
        for (int round = 0; round < 2; ++round) {
            for (const QString &id : {f.direct, f.channelA}) {
                QQuickItem *row = f.find(QStringLiteral("channel-row-") + id);
                QVERIFY2(row, qPrintable(id));
                // Moves the focus out of the composer, so that Enter reaches the row and the focus
                // check below can't pass on focus left from the channel before.
                row->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(&f.window, Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(f.shell->router()->routeChannelId(), id, 5000);
                QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
            }
            // The quick switcher: Control+K, a name, Enter.
            const QString name = f.client->chat.channel(f.direct)->name;
            QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(f.focusIn(QStringLiteral("search-modal-input")), 3000);
            // Four characters at most; left() returns the whole name when it is shorter.
            f.type(name.left(4));
            // A fixed pause for results to appear before Enter, as no condition is polled here.
            // Shortening it risks pressing Enter on an unfinished search.
            QTest::qWait(600);
            QTest::keyClick(&f.window, Qt::Key_Return);
            // The dialog has to be gone before the composer is checked, since the keyboard belongs
            // to the search field until then.
            QTRY_VERIFY_WITH_TIMEOUT(f.shell->layout()->openDialog().isEmpty(), 3000);
            QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
            f.type(QStringLiteral("ok"));
        }
        QVERIFY2(warnings.clean(), qPrintable(warnings.report()));
    }

    // A click on a desktop notification reaches the frame: its conversation
    // opens and takes the keyboard, whatever showed before.
    void notificationClickOpensItsConversation()
    {
        QmlWarningGuard warnings;
        SignedInFrame f;
        const QString failure = f.open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The objects are reached by property name from the root item, so renaming layout, desktop
        // or notifications shows up only when the test runs, not when it is compiled.
        QObject *desktop = f.root->property("layout").value<QObject *>()->property("desktop").value<QObject *>();
        QVERIFY(desktop);
        QObject *notifications = desktop->property("notifications").value<QObject *>();
        QVERIFY(notifications);
        for (const QString &id : {f.direct, f.channelA, f.direct}) {
            // Leaves the conversation first, so that the route compared below has to come from the
            // request and not from the previous pass.
            f.shell->router()->navigate(QStringLiteral("/"));
            // Invoked by name in place of a real click on the desktop; the call returns false, and
            // the test fails, if nothing of that name takes a QString.
            QVERIFY(QMetaObject::invokeMethod(notifications, "openRequested", Q_ARG(QString, id)));
            QTRY_COMPARE_WITH_TIMEOUT(f.shell->router()->routeChannelId(), id, 3000);
            QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
        }
        QVERIFY2(warnings.clean(), qPrintable(warnings.report()));
    }

    void everyDialogAndPanelOpensAndClosesOverAndOver()
    {
        // The steps are first collected as closures, then run in a shuffled order. They capture
        // the locals of this function by reference, so those must stay alive until the last step
        // has run.
        SignedInFrame f;
        const QString failure = f.open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        DevInstance &dev = f.dev;
        const QString channelA = f.channelA, direct = f.direct;
        QQuickWindow &window = f.window;
        std::unique_ptr<QQuickItem> &root = f.root;
        ShellState *shell = f.shell;
        Q_UNUSED(dev);

        QmlWarningGuard warnings;

        LayoutState *layout = shell->layout();
        // QVERIFY returns only from this lambda: a timeout marks the test as failed, yet the
        // calling step carries on. The wait is for a channel page to be found, not for its
        // messages to have loaded.
        const auto openChannel = [&](const QString &id) {
            shell->router()->navigate(QStringLiteral("/channels/") + id);
            QQuickItem *page = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (page = findItem(root.get(), QStringLiteral("channel-view"), true)); },
                                    5000));
        };
        openChannel(channelA);
        // Looked up at each use, because a switch of channel or a visit to the home page can
        // replace or remove the page. Null means that no channel page is showing.
        const auto pageController = [&]() -> QObject * {
            QQuickItem *page = findItem(root.get(), QStringLiteral("channel-view"), true);
            return page ? page->property("controller").value<QObject *>() : nullptr;
        };
        // Names of controls that weren't there when a step wanted them. In a shuffled order that
        // can be normal, so they are reported at the end and don't fail the test.
        QStringList missing;
        // The channel's message tab, where the composer stands.
        const auto toComposer = [&] {
            if (!findItem(root.get(), QStringLiteral("channel-view"), true))
                openChannel(channelA);
            // Needed because the tab steps leave their tab selected: after the one for Documents,
            // the composer's buttons could not be clicked.
            if (QObject *c = pageController())
                pageStateOf(c)->setTab(ChannelPageState::Messages);
            QTest::qWait(50);
        };
        const auto click = [&](const QString &name) {
            // Pop-ups draw in the window's overlay, outside the frame's items.
            QQuickItem *item = findItem(window.contentItem(), name, true);
            if (!item) {
                missing << name;
                return false;
            }
            // The click goes to the window at that position, so it passes through the scene's own
            // pointer delivery instead of calling the item directly.
            QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(item));
            return true;
        };

        // One step of the soak: open something, let it show, close it.
        struct Step {
            QString name;
            std::function<void()> run;
        };
        QList<Step> steps;
        const QStringList dialogs{QStringLiteral("search"), QStringLiteral("createChannel"), QStringLiteral("newDirect"),
                                  QStringLiteral("agents"), QStringLiteral("createProject"), QStringLiteral("settings")};
        for (const QString &name : dialogs) {
            // The name is captured by copy, since the loop variable is gone by the time the step
            // runs; the rest is captured by reference.
            steps.append({QStringLiteral("dialog %1, Escape").arg(name), [&, name] {
                              layout->showDialog(name);
                              QTest::qWait(120);
                              QTest::keyClick(&window, Qt::Key_Escape);
                              QTest::qWait(30);
                              // A fallback that leaves no dialog open for the next step. A dialog
                              // that ignores Escape is therefore closed here without failing the
                              // test.
                              if (!layout->openDialog().isEmpty())
                                  layout->closeDialog();
                          }});
            steps.append({QStringLiteral("dialog %1, closed by the frame").arg(name), [&, name] {
                              layout->showDialog(name);
                              QTest::qWait(60);
                              layout->closeDialog();
                          }});
        }
        // No Escape follows. When this step comes last, the final check for an open dialog relies
        // on the second press having closed the search.
        steps.append({QStringLiteral("search by Control+K twice"), [&] {
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                          QTest::qWait(100);
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                      }});
        steps.append({QStringLiteral("search by Control+K, then a switch"), [&] {
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                          QTest::qWait(80);
                          QTest::keyClick(&window, Qt::Key_Escape);
                          // Follows Escape without a pause, so the page changes while the dialog
                          // may still be closing. With no direct conversation, channelA is opened
                          // instead.
                          openChannel(direct.isEmpty() ? channelA : direct);
                      }});
        steps.append({QStringLiteral("search by keyboard: Space on the header's field, Tab around, Escape"), [&] {
                          if (QQuickItem *field = findItem(root.get(), QStringLiteral("header-search"), true)) {
                              field->forceActiveFocus(Qt::TabFocusReason);
                              QTest::keyClick(&window, Qt::Key_Space);
                              QTest::qWait(100);
                              // Three steps forward and one back move the focus among the dialog's
                              // items before Escape closes it.
                              for (int i = 0; i < 3; ++i)
                                  QTest::keyClick(&window, Qt::Key_Tab);
                              QTest::keyClick(&window, Qt::Key_Backtab);
                          } else {
                              missing << QStringLiteral("header-search");
                          }
                          QTest::keyClick(&window, Qt::Key_Escape);
                      }});
        steps.append({QStringLiteral("search by the header's field"), [&] {
                          if (click(QStringLiteral("header-search")))
                              QTest::qWait(100);
                          QTest::keyClick(&window, Qt::Key_Escape);
                      }});
        steps.append({QStringLiteral("create menu by pointer"), [&] {
                          if (click(QStringLiteral("nav-rail-plus"))) {
                              QTest::qWait(80);
                              QTest::keyClick(&window, Qt::Key_Escape);
                          }
                      }});
        steps.append({QStringLiteral("status menu"), [&] {
                          // Toggling opens the menu only if it is closed, so each menu step must
                          // close what it opened or its next run would do the reverse.
                          layout->toggleMenu(QStringLiteral("status"));
                          QTest::qWait(60);
                          layout->closeMenu();
                      }});
        steps.append({QStringLiteral("history menu"), [&] {
                          layout->toggleMenu(QStringLiteral("history"));
                          QTest::qWait(60);
                          layout->closeMenu();
                      }});
        steps.append({QStringLiteral("channel switch"), [&] {
                          openChannel(QRandomGenerator::global()->bounded(2) ? channelA : (direct.isEmpty() ? channelA : direct));
                      }});
        steps.append({QStringLiteral("home and back"), [&] {
                          shell->router()->navigate(QStringLiteral("/"));
                          QTest::qWait(50);
                          openChannel(channelA);
                      }});
        // The panel is set back to NoPanel within the step. On the home page there is no
        // controller and the step does nothing.
        for (const auto panel : {ChannelPageState::Pins, ChannelPageState::Members}) {
            steps.append({QStringLiteral("panel %1").arg(int(panel)), [&, panel] {
                              if (QObject *c = pageController()) {
                                  pageStateOf(c)->setPanel(panel);
                                  QTest::qWait(80);
                                  pageStateOf(c)->setPanel(ChannelPageState::NoPanel);
                              }
                          }});
        }
        steps.append({QStringLiteral("details dialog"), [&] {
                          if (QObject *c = pageController()) {
                              pageStateOf(c)->setDetailsOpen(true);
                              QTest::qWait(100);
                              QTest::keyClick(&window, Qt::Key_Escape);
                              // Repeats the closing in case Escape did not do it, so that the
                              // details never stay open into the next step.
                              pageStateOf(c)->setDetailsOpen(false);
                          }
                      }});
        for (const auto tab : {ChannelPageState::Documents, ChannelPageState::Projects, ChannelPageState::Messages}) {
            steps.append({QStringLiteral("tab %1").arg(int(tab)), [&, tab] {
                              if (QObject *c = pageController())
                                  pageStateOf(c)->setTab(tab);
                              QTest::qWait(50);
                          }});
        }
        steps.append({QStringLiteral("emoji picker by pointer, then a switch"), [&] {
                          toComposer();
                          if (click(QStringLiteral("emoji-button"))) {
                              QTest::qWait(100);
                              QTest::keyClick(&window, Qt::Key_Escape);
                          }
                          // Only 10 ms pass between Escape and two switches in a row, so the page
                          // that owns the picker can go while the picker is still closing.
                          QTest::qWait(10);
                          openChannel(direct.isEmpty() ? channelA : direct);
                          openChannel(channelA);
                      }});
        steps.append({QStringLiteral("snippet dialog"), [&] {
                          toComposer();
                          if (click(QStringLiteral("attach-menu-button"))) {
                              QTest::qWait(80);
                              // The entry can be found only once the menu is showing, hence the
                              // pause before this click and its place inside the first one's
                              // success.
                              if (click(QStringLiteral("attach-snippet"))) {
                                  QTest::qWait(150);
                                  QTest::keyClick(&window, Qt::Key_Escape);
                              }
                          }
                      }});
        steps.append({QStringLiteral("document picker"), [&] {
                          toComposer();
                          if (click(QStringLiteral("attach-menu-button"))) {
                              QTest::qWait(80);
                              if (click(QStringLiteral("attach-document"))) {
                                  QTest::qWait(150);
                                  QTest::keyClick(&window, Qt::Key_Escape);
                              }
                          }
                      }});

        // Each step five times, in a shuffled order that the seed printed
        // below reproduces.
        QList<int> order;
        // The list above holds 30 steps, 12 of them for the six dialogs, so the order has 150
        // entries.
        for (int round = 0; round < 5; ++round)
            for (int i = 0; i < steps.size(); ++i)
                order.append(i);
        const quint32 seed = qEnvironmentVariableIsSet("ELVENT_SOAK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ELVENT_SOAK_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("soak seed %u, %lld steps", seed, qint64(order.size()));
        QRandomGenerator shuffle(seed);
        // A Fisher-Yates shuffle: bounded() excludes its limit, so the first pass swaps entry 149
        // with one from 0 to 149. The five rounds are mixed together, and a step may follow
        // itself.
        for (int i = int(order.size()) - 1; i > 0; --i)
            order.swapItemsAt(i, int(shuffle.bounded(i + 1)));
        for (int index : order) {
            steps[index].run();
            // A pause of 0 to 39 ms varies how much deferred work is still pending when the next
            // step starts. It draws on the same generator as the shuffle, so the seed settles the
            // pauses too.
            QTest::qWait(int(shuffle.bounded(40)));
            // Stops at the first step that leaves the window hidden and names it.
            QVERIFY2(window.isVisible(), qPrintable(steps[index].name));
        }
        // Lets deferred deletions, polish and closing pop-ups finish, so that their warnings are
        // counted below.
        QTest::qWait(300);
        QVERIFY(layout->openDialog().isEmpty());
        missing.removeDuplicates();
        if (!missing.isEmpty())
            qInfo("not found at some step (a page without it at that moment): %s", qPrintable(missing.join(u' ')));
        QVERIFY2(warnings.clean(), qPrintable(warnings.report()));
    }
};

int main(int argc, char **argv)
{
    // A real window system when one can be started here.
    XDisplay display;
    // Comes before the application object, because Qt chooses its platform plugin when
    // QGuiApplication is constructed. The display is declared first, so it also outlives the
    // application.
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestDialogSoakE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogsoak_e2e.moc"
