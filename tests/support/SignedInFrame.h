#pragma once
// The signed-in frame (SignedInPage, its dialogs and panels) against a fresh
// dev instance, in a shown window, for end-to-end tests of the views as a
// person meets them; and a private X display to show it on a real window
// system (xcb) instead of the offscreen platform.
#include "DevInstance.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInClient.h"
#include "Router.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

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


// Starts Xvfb and selects xcb with the software scene graph when it can (call
// before the application object exists); otherwise the environment's
// platform stays.
inline void useRealWindowSystem(XDisplay &display)
{
    if (qEnvironmentVariable("ELVENT_FRAME_PLATFORM", QStringLiteral("xcb")) == QLatin1String("xcb") && display.start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QUICK_BACKEND", "software");
    }
}

// The signed-in frame against a fresh dev instance, in a shown window.
struct SignedInFrame {
    DevInstance dev;
    QString me, channelA, direct;
    std::unique_ptr<SignedInClient> client;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    ShellState *shell = nullptr;
    // Called once the instance runs and the channels are known, before the
    // client signs in: a test's own data. An error text stops the opening.
    std::function<QString()> seed;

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
        if (seed) {
            const QString failed = seed();
            if (!failed.isEmpty())
                return failed;
        }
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
        if (!QTest::qWaitForWindowActive(&window))
            return QStringLiteral("window not active");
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

