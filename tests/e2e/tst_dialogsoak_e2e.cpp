// The signed-in frame in a real window (xcb on its own Xvfb display, software
// scene graph), as a person uses it: every dialog, pop-up and panel opened
// and closed, by keyboard and by pointer, each several times in a shuffled
// order, switching channels in between. A released item that the window still
// had queued for polish, focus or a binding ends the process here.
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInClient.h"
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

namespace {

// A private X display for the test process: the real window system the app
// meets on a desktop, instead of the offscreen platform.
class XDisplay {
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        for (int display = 140 + int(QCoreApplication::applicationPid() % 200); display < 400; ++display) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                continue;
            m_process.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_process.waitForStarted(5000))
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
            for (int i = 0; i < 100 && !QFile::exists(socket); ++i) {
                if (m_process.state() != QProcess::Running)
                    break;
                QThread::msleep(50);
            }
            if (QFile::exists(socket)) {
                qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
                return true;
            }
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        return false;
    }
    ~XDisplay()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
};

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// The signed-in frame against a fresh dev instance, in a shown window.
struct Frame {
    DevInstance dev;
    QString me, channelA, direct;
    std::unique_ptr<SignedInClient> client;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    ShellState *shell = nullptr;

    QString open()
    {
        QString error;
        if (!dev.start(&error))
            return error;
        const QString token = dev.signIn().access;
        if (token.isEmpty())
            return QStringLiteral("no sign-in");
        me = dev.demoUserId();
        channelA = dev.channelOfType(QStringLiteral("public")).value(QStringLiteral("id")).toString();
        direct = dev.channelOfType(QStringLiteral("direct")).value(QStringLiteral("id")).toString();
        if (channelA.isEmpty() || direct.isEmpty())
            return QStringLiteral("the seed has no public or no direct channel");
        client = std::make_unique<SignedInClient>(dev.baseUrl(), token, dev.network());
        client->publish(me);
        client->start();
        if (!QTest::qWaitFor([&] { return client->chat.channel(channelA) != nullptr; }, 20000))
            return QStringLiteral("no channel list");

        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.setIncubationController(window.incubationController());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Elvent.App\n"
                          "Item { width: 1200; height: 800\n"
                          "  property alias layout: chatLayout\n"
                          "  SignedInPage { id: chatLayout; anchors.fill: parent; portal: portal }\n"
                          "  Item { id: portal; objectName: 'modal-portal'; anchors.fill: parent; z: 1000 } }",
                          QUrl(QStringLiteral("qrc:/e2e/DialogSoakFrame.qml")));
        window.resize(1200, 800);
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            return component.errorString();
        root->setParentItem(window.contentItem());
        shell = root->property("layout").value<QObject *>()->property("shell").value<ShellState *>();
        if (!shell)
            return QStringLiteral("no shell");
        shell->setStores(&client->chat, &client->presence, &client->auth);
        shell->setBaseUrl(dev.baseUrl());
        shell->watchWindow(&window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QStringLiteral("window not exposed");
        window.requestActivate();
        QTest::qWait(200);
        return {};
    }
    QQuickItem *find(const QString &name) { return findItem(window.contentItem(), name, true); }
    // Whether the window's focus is inside the visible item named `name`.
    bool focusIn(const QString &name)
    {
        QQuickItem *item = find(name);
        for (QQuickItem *i = window.activeFocusItem(); i && item; i = i->parentItem())
            if (i == item)
                return true;
        return false;
    }
    QString focusName()
    {
        QQuickItem *i = window.activeFocusItem();
        return i ? QString::fromLatin1(i->metaObject()->className()) + u' ' + i->objectName() : QStringLiteral("none");
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
    }
};

class TestDialogSoakE2e : public QObject {
    Q_OBJECT
private:
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;

private Q_SLOTS:
    void initTestCase()
    {
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
    }
    void cleanupTestCase()
    {
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }

    // Opening a channel puts the keyboard in its composer, whichever way it
    // was opened: Enter on a sidebar row, the quick switcher, twice over.
    void openingAChannelTakesTheKeyboardToItsComposer()
    {
        Frame f;
        const QString failure = f.open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (int round = 0; round < 2; ++round) {
            for (const QString &id : {f.direct, f.channelA}) {
                QQuickItem *row = f.find(QStringLiteral("channel-row-") + id);
                QVERIFY2(row, qPrintable(id));
                row->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(&f.window, Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(f.shell->router()->routeChannelId(), id, 5000);
                QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
            }
            // The quick switcher: Control+K, a name, Enter.
            const QString name = f.client->chat.channel(f.direct)->name;
            QTest::keyClick(&f.window, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(f.focusIn(QStringLiteral("search-modal-input")), 3000);
            f.type(name.left(4));
            QTest::qWait(600);
            QTest::keyClick(&f.window, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(f.shell->layout()->openDialog().isEmpty(), 3000);
            QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
            f.type(QStringLiteral("ok"));
        }
    }

    void everyDialogAndPanelOpensAndClosesOverAndOver()
    {
        Frame f;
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
        const auto openChannel = [&](const QString &id) {
            shell->router()->navigate(QStringLiteral("/channels/") + id);
            QQuickItem *page = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (page = findItem(root.get(), QStringLiteral("channel-view"), true)); },
                                    5000));
        };
        openChannel(channelA);
        const auto pageController = [&]() -> QObject * {
            QQuickItem *page = findItem(root.get(), QStringLiteral("channel-view"), true);
            return page ? page->property("controller").value<QObject *>() : nullptr;
        };
        QStringList missing;
        // The channel's message tab, where the composer stands.
        const auto toComposer = [&] {
            if (!findItem(root.get(), QStringLiteral("channel-view"), true))
                openChannel(channelA);
            if (QObject *c = pageController())
                c->setProperty("activeTab", QStringLiteral("messages"));
            QTest::qWait(50);
        };
        const auto click = [&](const QString &name) {
            // Pop-ups draw in the window's overlay, outside the frame's items.
            QQuickItem *item = findItem(window.contentItem(), name, true);
            if (!item) {
                missing << name;
                return false;
            }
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
            steps.append({QStringLiteral("dialog %1, Escape").arg(name), [&, name] {
                              layout->showDialog(name);
                              QTest::qWait(120);
                              QTest::keyClick(&window, Qt::Key_Escape);
                              QTest::qWait(30);
                              if (!layout->openDialog().isEmpty())
                                  layout->closeDialog();
                          }});
            steps.append({QStringLiteral("dialog %1, closed by the frame").arg(name), [&, name] {
                              layout->showDialog(name);
                              QTest::qWait(60);
                              layout->closeDialog();
                          }});
        }
        steps.append({QStringLiteral("search by Control+K twice"), [&] {
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                          QTest::qWait(100);
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                      }});
        steps.append({QStringLiteral("search by Control+K, then a switch"), [&] {
                          QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
                          QTest::qWait(80);
                          QTest::keyClick(&window, Qt::Key_Escape);
                          openChannel(direct.isEmpty() ? channelA : direct);
                      }});
        steps.append({QStringLiteral("search by keyboard: Space on the header's field, Tab around, Escape"), [&] {
                          if (QQuickItem *field = findItem(root.get(), QStringLiteral("header-search"), true)) {
                              field->forceActiveFocus(Qt::TabFocusReason);
                              QTest::keyClick(&window, Qt::Key_Space);
                              QTest::qWait(100);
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
        for (const QString panel : {"pins", "members"}) {
            steps.append({QStringLiteral("panel %1").arg(panel), [&, panel] {
                              if (QObject *c = pageController()) {
                                  c->setProperty("activePanel", panel);
                                  QTest::qWait(80);
                                  c->setProperty("activePanel", QString());
                              }
                          }});
        }
        steps.append({QStringLiteral("details dialog"), [&] {
                          if (QObject *c = pageController()) {
                              c->setProperty("detailsOpen", true);
                              QTest::qWait(100);
                              QTest::keyClick(&window, Qt::Key_Escape);
                              c->setProperty("detailsOpen", false);
                          }
                      }});
        for (const QString tab : {"documents", "projects", "messages"}) {
            steps.append({QStringLiteral("tab %1").arg(tab), [&, tab] {
                              if (QObject *c = pageController())
                                  c->setProperty("activeTab", tab);
                              QTest::qWait(50);
                          }});
        }
        steps.append({QStringLiteral("emoji picker by pointer, then a switch"), [&] {
                          toComposer();
                          if (click(QStringLiteral("emoji-button"))) {
                              QTest::qWait(100);
                              QTest::keyClick(&window, Qt::Key_Escape);
                          }
                          QTest::qWait(10);
                          openChannel(direct.isEmpty() ? channelA : direct);
                          openChannel(channelA);
                      }});
        steps.append({QStringLiteral("snippet dialog"), [&] {
                          toComposer();
                          if (click(QStringLiteral("attach-menu-button"))) {
                              QTest::qWait(80);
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
        for (int round = 0; round < 5; ++round)
            for (int i = 0; i < steps.size(); ++i)
                order.append(i);
        const quint32 seed = qEnvironmentVariableIsSet("ELVENT_SOAK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ELVENT_SOAK_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("soak seed %u, %lld steps", seed, qint64(order.size()));
        QRandomGenerator shuffle(seed);
        for (int i = int(order.size()) - 1; i > 0; --i)
            order.swapItemsAt(i, int(shuffle.bounded(i + 1)));
        for (int index : order) {
            steps[index].run();
            QTest::qWait(int(shuffle.bounded(40)));
            QVERIFY2(window.isVisible(), qPrintable(steps[index].name));
        }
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
    if (qEnvironmentVariable("ELVENT_SOAK_PLATFORM", QStringLiteral("xcb")) == QLatin1String("xcb") && display.start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    TestDialogSoakE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogsoak_e2e.moc"
