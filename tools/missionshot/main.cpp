// Signs in to a dev instance (started with --test-control and its agent) as
// its demo user, opens the waiting demo mission in a channel page with the
// mission workspace in its place, follows it to the agent's question and
// writes: mission.png (1280 px, activity panel open), mission-1024.png and
// mission-narrow.png (900 px: plan summary above the narrative).
// Usage: elvent-missionshot BASE_URL OUT_DIR
#include "Appearance.h"
#include "DevInstance.h"
#include "QmlModules.h"
#include "SignedInClient.h"
#include "QuickItems.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace {

bool shot(QQuickWindow &window, const QString &path)
{
    return saveShot(window, path, 300);
}

// Views built by repeaters and loaders are items of the scene, not children
// of their creators: walk the items.
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // scripts/screenshot.sh draws the dark look too.
    if (qEnvironmentVariable("ELVENT_SHOT_LOOK") == u"dark")
        Appearance::instance()->setChoice(QStringLiteral("dark"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: elvent-missionshot BASE_URL OUT_DIR\n");
        return 2;
    }
    DevInstance instance;
    const QString base = QString::fromLocal8Bit(argv[1]);
    instance.attach(base);
    const QString out = QString::fromLocal8Bit(argv[2]);
    instance.control(QStringLiteral("agent"), {{"enabled", true}, {"pace_percent", 25}});

    const QString token = instance.signIn().access;
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QJsonObject state = instance.state();
    QString channelId;
    for (const QJsonValue &v : state.value("missions").toArray())
        if (v.toObject().value("status").toString() == "queued")
            channelId = v.toObject().value("channelId").toString();
    if (channelId.isEmpty()) {
        std::fprintf(stderr, "no waiting mission on this instance\n");
        return 1;
    }

    SignedInClient client(base, token, instance.network());
    client.publish(state.value("demoUserId").toString());
    client.app->start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The workspace goes into the page's mission place, as the window's root puts it.
    component.setData("import QtQuick; import Elvent.Services; import Elvent.Conversation; import Elvent.Missions\n"
                      "Window { width: 1280; height: 800; visible: true; color: Theme.background\n"
                      "  property alias page: page\n"
                      "  ChannelPage { id: page; anchors.fill: parent }\n"
                      "  MissionWorkspace { id: ws; parent: page.missionArea; anchors.fill: parent\n"
                      "    channelId: page.channelId; controller: page.controller } }",
                      QUrl());
    QObject *root = component.create();
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject *page = root->property("page").value<QObject *>();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window not shown\n");
    page->setProperty("channelId", channelId);

    // Followed live up to the agent's question.
    const bool asked = QTest::qWaitFor([window] {
        return findItem(window->contentItem(), QStringLiteral("interaction-card"), true) != nullptr;
    }, 60000);
    if (!asked)
        std::fprintf(stderr, "the agent did not ask its question\n");
    QQuickItem *toggle = findItem(window->contentItem(), QStringLiteral("activity-toggle"), true);
    if (toggle)
        QMetaObject::invokeMethod(toggle, "clicked");
    QTest::qWait(600);
    shot(*window, out + "/mission.png");
    window->resize(1024, 800);
    QTest::qWait(400);
    shot(*window, out + "/mission-1024.png");
    window->resize(900, 800);
    QTest::qWait(400);
    shot(*window, out + "/mission-narrow.png");

    client.app->stop();
    delete root;
    return 0;
}
