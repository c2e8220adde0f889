// Signs in to a dev instance (started with --test-control) as its demo user
// and writes what the project views and the agents directory look like:
// project-proposal.png (a project channel whose proposal waits, panel open),
// project-tab.png (the projects tab of a running project with its history),
// agents.png and create-project.png (the two dialogs).
// Usage: elvent-projectshot BASE_URL OUT_DIR
#include "Appearance.h"
#include "ChannelPageState.h"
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

// The channel page's view state (tab, panel, details), found through its controller.
static ChannelPageState *pageStateOf(QObject *controller)
{
    return controller ? controller->property("pageState").value<ChannelPageState *>() : nullptr;
}

namespace {

bool shot(QQuickWindow &window, const QString &path)
{
    return saveShot(window, path, 150);
}

// The channel page with the project places filled as the application fills
// them, and a layer for one dialog.
const char *const Scene = R"(
import QtQuick
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions
Window {
    width: 1200; height: 800; visible: true; color: Theme.background
    property alias page: page
    property alias dialog: dialog
    property Component agents: Component { AgentsDialog {} }
    property Component createProject: Component { CreateProjectDialog {} }
    ChannelPage {
        id: page
        anchors.fill: parent
        ProjectBarArea { parent: page.projectBarArea; width: parent ? parent.width : 0; channelId: page.channelId }
        ProjectsTab { parent: page.projectsArea; anchors.fill: parent; channelId: page.channelId }
    }
    Loader { id: dialog; anchors.fill: parent; z: 100 }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // scripts/screenshot.sh draws the dark look too.
    if (qEnvironmentVariable("ELVENT_SHOT_LOOK") == u"dark")
        Appearance::instance()->setChoice(QStringLiteral("dark"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: elvent-projectshot BASE_URL OUT_DIR\n");
        return 2;
    }
    DevInstance instance;
    const QString base = QString::fromLocal8Bit(argv[1]);
    instance.attach(base);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString token = instance.signIn().access;
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    const QString proposalChannel = instance.channelNamed("campagne-printemps").value("id").toString();
    const QString runningChannel = instance.channelNamed("refonte-site").value("id").toString();

    SignedInClient client(base, token, instance.network());
    client.publish(instance.demoUserId());
    client.app->start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(Scene, QUrl());
    QObject *root = component.create();
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject *page = root->property("page").value<QObject *>();
    QObject *dialog = root->property("dialog").value<QObject *>();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window not shown\n");
    QObject *controller = page->property("controller").value<QObject *>();
    const auto open = [&](const QString &channelId) {
        page->setProperty("channelId", channelId);
        if (!QTest::qWaitFor([controller] { return !controller->property("loading").toBool(); }, 10000))
            std::fprintf(stderr, "channel did not load\n");
        if (!QTest::qWaitFor([&] { return client.projects.project(channelId).has_value(); }, 5000))
            std::fprintf(stderr, "no active project\n");
        QTest::qWait(600);
    };

    // The proposal waiting for approval, its panel open above the bar.
    open(proposalChannel);
    if (!client.projects.isExpanded(proposalChannel))
        client.projects.toggleExpanded(proposalChannel);
    shot(*window, out + "/project-proposal.png");

    // The running project in the projects tab, with the ended ones.
    open(runningChannel);
    pageStateOf(controller)->setTab(ChannelPageState::Projects);
    QTest::qWait(800);
    shot(*window, out + "/project-tab.png");
    pageStateOf(controller)->setTab(ChannelPageState::Messages);
    QTest::qWait(300);
    shot(*window, out + "/project-bar.png");

    // The two dialogs over the page.
    dialog->setProperty("sourceComponent", root->property("agents"));
    QTest::qWait(1000);
    shot(*window, out + "/agents.png");
    dialog->setProperty("sourceComponent", root->property("createProject"));
    QTest::qWait(1000);
    shot(*window, out + "/create-project.png");

    dialog->setProperty("sourceComponent", QVariant());
    client.app->stop();
    delete root;
    return 0;
}
