// Signs in to a dev instance (started with --test-control) as its demo user,
// opens a busy channel in a ChannelPage and writes what it looks like:
// channel.png, channel-hover.png, channel-picker.png, channel-pins.png,
// channel-documents.png, the composer's states (chips, attach menu, document
// picker, snippet dialog), a file preview, a thread panel (thread-panel.png at
// 1280 px, thread-panel-narrow.png at 900 px) and the workspace views.
// Usage: elvent-channelshot BASE_URL OUT_DIR
#include "Appearance.h"
#include "ChannelPageState.h"
#include "DevInstance.h"
#include "QmlModules.h"
#include "SignedInClient.h"
#include "QuickItems.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

// The channel page's view state (tab, panel, details), found through its controller.
static ChannelPageState *pageStateOf(QObject *controller)
{
    // Null when there is no controller or the property holds another type. Most callers use the
    // result at once, so the page must have its controller by then.
    return controller ? controller->property("pageState").value<ChannelPageState *>() : nullptr;
}

namespace {

// Points at the instance on main()'s stack; main() sets it before the first call().
DevInstance *dev;

QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
{
    // Callers read the answer by key, and a missing key gives an empty value, so a refused request
    // shows up as an absent "id" or an empty string.
    return dev->call(method, path, body);
}

void settle(int ms)
{
    // Keeps the event loop running while it waits, so replies, timers and animations go on; a
    // plain sleep would freeze the window being pictured.
    QTest::qWait(ms);
}

bool shot(QQuickWindow &window, const QString &path)
{
    return saveShot(window, path, 150);
}

// Items in the visual tree by object name (a Loader's item is not its QObject child).
void findItems(QQuickItem *under, const QString &name, QList<QQuickItem *> &out)
{
    // Depth first, a parent before its children. Matches are appended, so a list used twice must
    // be cleared first, and hidden items are included: callers that need a visible one test for
    // it. The starting item itself is not compared.
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        findItems(child, name, out);
    }
}

} // namespace

// Prepares the channel through the instance's test routes, starts a signed-in client, then
// pictures two QML windows in turn: the channel page with its composer, and the workspace views.
// Each picture depends on the state the previous steps left, so panels, menus and dialogs are
// closed before the next one. Returns 2 for missing arguments and 1 when sign-in or the creation
// of a window fails. A window that is not exposed or a channel that does not load in time is only
// reported on stderr, and the run goes on.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // scripts/screenshot.sh draws the dark look too.
    if (qEnvironmentVariable("ELVENT_SHOT_LOOK") == u"dark")
        Appearance::instance()->setChoice(QStringLiteral("dark"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: elvent-channelshot BASE_URL OUT_DIR\n");
        return 2;
    }
    DevInstance instance;
    dev = &instance;
    const QString base = QString::fromLocal8Bit(argv[1]);
    instance.attach(base);
    const QString out = QString::fromLocal8Bit(argv[2]);

    const QString token = instance.signIn().access;
    if (token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    // One snapshot supplies the demo user, the channel and the people used below; it is not read
    // again after the messages are posted.
    const QJsonObject state = call("GET", "/__test/state");
    const QString me = state.value("demoUserId").toString();
    QString channelId;
    // Without a channel named "design" the id stays empty; with several, the last one wins.
    for (const QJsonValue &v : state.value("channels").toArray())
        if (v.toObject().value("name").toString() == "design")
            channelId = v.toObject().value("id").toString();
    // Actors of another type than User are left out, as is the demo user, so that the messages
    // come from someone else.
    QStringList others;
    for (const QJsonValue &v : state.value("actors").toArray())
        if (v.toObject().value("type").toString() == "User" && v.toObject().value("id").toString() != me)
            others << v.toObject().value("id").toString();

    // A few fresh messages: a grouped run, a notice with blocks for this user.
    const auto post = [&](const QJsonObject &body) {
        // Copied because the channel id is added to it. An "id" in the answer is what counts as a
        // posted message.
        QJsonObject b = body;
        b.insert("channel_id", channelId);
        return call("POST", "/__test/messages", b).contains("id");
    };
    // The first other person who is a member writes twice in a row.
    QString member;
    // Membership is found by trying: a sender whose message gets no id is passed over, and the
    // first one accepted writes the later messages too. The loop stops there, so this text is
    // posted once.
    for (const QString &sender : others) {
        if (post({{"sender_id", sender}, {"content", "Je regarde les deux pistes cet après-midi."}})) {
            member = sender;
            break;
        }
    }
    // Same sender as the message just before, which is what makes the two a grouped run.
    post({{"sender_id", member}, {"content", "La **piste B** me plaît davantage, surtout le titre."}});
    post({{"sender_id", member},
          {"content", "Validation demandée"},
          {"message_type", "system"},
          {"metadata", QJsonObject{{"visible_to", me}}},
          {"blocks", QJsonArray{QJsonObject{{"type", "section"}, {"text", "Valider la maquette de la page d'accueil ?"}},
                                QJsonObject{{"type", "actions"}, {"blockId", "b1"},
                                            {"elements", QJsonArray{QJsonObject{{"type", "button"}, {"actionId", "yes"}, {"text", "Valider"}, {"style", "primary"}},
                                                                    QJsonObject{{"type", "button"}, {"actionId", "no"}, {"text", "Refuser"}}}}}}}});

    // Marks the renderer draws (strike, quote bar, code padding) and a bot
    // form with a check box.
    post({{"sender_id", member},
          {"content", "Ancien titre : ~~Votre atelier~~\n> Une citation de la charte\n```\nexport --format pdf\n```"}});
    // Also a system message with visible_to set to the demo user, like the notice above, but with
    // one form block holding a text field and a check box.
    post({{"sender_id", member},
          {"content", "Formulaire"},
          {"message_type", "system"},
          {"metadata", QJsonObject{{"visible_to", me}}},
          {"blocks", QJsonArray{QJsonObject{{"type", "form"}, {"blockId", "f1"}, {"submitLabel", "Envoyer"},
                                            {"fields", QJsonArray{QJsonObject{{"key", "t"}, {"type", "text"}, {"label", "Titre"}},
                                                                  QJsonObject{{"key", "c"}, {"type", "checkbox"}, {"label", "J'accepte"}}}}}}}});

    // Uses the same token and network object as the instance. The client is published and started
    // before any QML is created, so that the page finds a signed-in session.
    SignedInClient client(base, token, instance.network());
    client.publish(me);
    client.app->start();
    // Presence is filled in from the snapshot, for the actors it reports as online.
    for (const QJsonValue &v : state.value("actors").toArray())
        if (v.toObject().value("presence").toString() == "online")
            client.presence.setOnline(v.toObject().value("id").toString());

    QQmlEngine engine;
    // The Elvent modules imported by the QML below are looked up in the program's own resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The alias makes the ChannelPage reachable from here as the root's "page" property.
    component.setData("import QtQuick; import Elvent.Services; import Elvent.Conversation\n"
                      "Window { width: 1200; height: 800; visible: true; color: Theme.background\n"
                      "  property alias page: page\n"
                      "  ChannelPage { id: page; anchors.fill: parent } }",
                      QUrl());
    QObject *root = component.create();
    // create() gives null when the QML has an error, and the cast passes that null on; the
    // component's errorString() then says why.
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QObject *page = root->property("page").value<QObject *>();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window not shown\n");
    page->setProperty("channelId", channelId);
    QObject *controller = page->property("controller").value<QObject *>();
    // Waits up to 10 seconds. A null controller never counts as loaded, so that case ends in the
    // message below too.
    if (!QTest::qWaitFor([controller] { return controller && !controller->property("loading").toBool(); }, 10000))
        std::fprintf(stderr, "channel did not load\n");
    settle(600);
    shot(*window, out + "/channel.png");

    // The pointer over the newest ordinary row shows its toolbar.
    QTest::mouseMove(window, QPoint(600, 560));
    settle(300);
    shot(*window, out + "/channel-hover.png");
    QQuickItem *react = nullptr;
    // Several rows can have a toolbar item of this name. The loop keeps the last one that is
    // visible and still in a window.
    for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>("toolbar-react"))
        if (item->isVisible() && item->window())
            react = item;
    if (react) {
        // The click goes to the window, so the button's centre is converted from its own
        // coordinates to the scene's.
        const QPointF p = react->mapToScene(QPointF(react->width() / 2, react->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
        settle(300);
        shot(*window, out + "/channel-picker.png");
        // Closes the picker so that it does not cover the next pictures.
        QTest::keyClick(window, Qt::Key_Escape);
    }

    // One pinned message for the pins panel.
    QObject *model = controller->property("messages").value<QObject *>();
    QString first;
    // Called by name, since the model is known here only as a QObject. The Q_ARG types must match
    // the method's own parameters or the call is not made. Rows count from 0, so this asks for the
    // second one.
    QMetaObject::invokeMethod(model, "idAt", Q_RETURN_ARG(QString, first), Q_ARG(int, 1));
    QMetaObject::invokeMethod(controller, "togglePin", Q_ARG(QString, first), Q_ARG(bool, false));
    settle(300);
    pageStateOf(controller)->setPanel(ChannelPageState::Pins);
    settle(800);
    shot(*window, out + "/channel-pins.png");
    // The panel is closed before the tab changes, so the documents are pictured without the pins
    // beside them.
    pageStateOf(controller)->setPanel(ChannelPageState::NoPanel);
    pageStateOf(controller)->setTab(ChannelPageState::Documents);
    settle(800);
    shot(*window, out + "/channel-documents.png");

    // The composer with the toolbar, a code block, chips and an open people list.
    pageStateOf(controller)->setTab(ChannelPageState::Messages);
    settle(300);
    QList<QQuickItem *> composers; // loaded into the page's composer area: an item, not a child
    findItems(window->contentItem(), QStringLiteral("message-composer"), composers);
    // value(0) is null for an empty list: without a composer, all the pictures of this block are
    // skipped.
    if (QQuickItem *composer = composers.value(0)) {
        composer->setProperty("toolbarShown", true);
        auto *editor = composer->findChild<QQuickItem *>("composer-editor");
        // The composer's pictures are still taken without this controller; just the steps that set
        // or clear the text are skipped.
        QObject *rich = editor ? editor->property("controller").value<QObject *>() : nullptr;
        if (rich) {
            QMetaObject::invokeMethod(rich, "setText",
                                      Q_ARG(QString, "Pour @[Ana](0a1) et #[design](0c2) :\n```python\n"
                                                     "def total(items):\n    return sum(i.price for i in items)\n```\n"
                                                     "Voir +[Maquette v2](0d3) "));
            // Key events sent to the window go to the item with focus, so the editor needs it
            // before the typing below.
            QMetaObject::invokeMethod(editor, "focusEditor");
            // Typed key by key after the text is set, as a person would, to open the people list.
            // Looping over a QByteArray gives just the two characters; looping over the bare
            // literal would also send its closing null.
            for (const char c : QByteArray("@a"))
                QTest::keyClick(window, c);
        }
        settle(800);
        shot(*window, out + "/channel-composer.png");
        // Closes the people list; the text set next replaces the whole draft, including the typed
        // "@a".
        QTest::keyClick(window, Qt::Key_Escape);
        if (rich)
            QMetaObject::invokeMethod(rich, "setText", Q_ARG(QString, "Pour @[Ana](0a1), #[design](0c2) et +[Maquette v2](0d3) "));
        settle(300);
        shot(*window, out + "/channel-chips.png");

        // The attach menu with the pointer over its entries (no tooltip
        // left over them), then the document picker and the snippet dialog
        // it opens.
        const auto visibleItem = [&](const char *name) -> QQuickItem * {
            // Gives the first visible match, or null. The content item is searched first, then its
            // parent if it has one, which also covers items lying beside the content item.
            QList<QQuickItem *> found;
            findItems(window->contentItem(), QString::fromLatin1(name), found);
            for (QQuickItem *item : found)
                if (item->isVisible())
                    return item;
            if (QQuickItem *overlay = window->contentItem()->parentItem()) {
                // findItems() appends, so the hidden matches of the first search are dropped.
                found.clear();
                findItems(overlay, QString::fromLatin1(name), found);
                for (QQuickItem *item : found)
                    if (item->isVisible())
                        return item;
            }
            return nullptr;
        };
        const auto clickItem = [&](QQuickItem *item) {
            // Accepts the null of visibleItem(), so a lookup can be passed in directly and a
            // missing item reads as a failed click.
            if (!item)
                return false;
            const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            // The pointer moves first, so the item is hovered before it is pressed, as with a real
            // mouse.
            QTest::mouseMove(window, p.toPoint());
            settle(700); // past the tooltip delay
            QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
            settle(500);
            return true;
        };
        if (clickItem(visibleItem("attach-menu-button"))) {
            // Looked up after the click, because the entry is visible only while the menu is open.
            if (QQuickItem *entry = visibleItem("attach-snippet")) {
                QTest::mouseMove(window, entry->mapToScene(QPointF(40, entry->height() / 2)).toPoint());
                settle(800);
            }
            shot(*window, out + "/channel-attach-menu.png");
            clickItem(visibleItem("attach-document"));
            shot(*window, out + "/channel-document-picker.png");
            // Closes the document picker, so the menu button can be clicked again for the snippet
            // dialog.
            QTest::keyClick(window, Qt::Key_Escape);
            settle(300);
        }
        // The order matters: && looks for the menu's entry only once the first click has opened
        // the menu.
        if (clickItem(visibleItem("attach-menu-button")) && clickItem(visibleItem("attach-snippet"))) {
            shot(*window, out + "/channel-snippet.png");
            QTest::keyClick(window, Qt::Key_Escape);
            settle(300);
        }
        if (rich)
            QMetaObject::invokeMethod(rich, "clear");
    }

    // A file's preview, opened from its chip.
    {
        QList<QQuickItem *> chips;
        findItems(window->contentItem(), QStringLiteral("attachment-chip"), chips);
        for (QQuickItem *chip : chips) {
            // Takes the first visible chip whose name ends in ".pdf"; the comparison is
            // case-sensitive, so "PLAN.PDF" would not match. With no such chip, no preview is
            // pictured.
            if (chip->isVisible() && chip->property("view").toMap().value("name").toString().endsWith(".pdf")) {
                // Emits the chip's signal directly, so the chip does not have to lie inside the
                // visible part of the list.
                QMetaObject::invokeMethod(chip, "clicked");
                settle(800);
                shot(*window, out + "/channel-file-preview.png");
                QTest::keyClick(window, Qt::Key_Escape);
                settle(300);
                break;
            }
        }
    }
    pageStateOf(controller)->setTab(ChannelPageState::Messages);
    // window, page and controller point into this tree and must not be used until they are
    // assigned again from the second window.
    delete root;

    // The workspace views: members panel, details dialog tabs, status menu
    // and settings tabs, found by their object names.
    QQmlComponent workspace(&engine);
    // The dialogs sit in Loaders, so they exist only while detailsOpen, statusShown or
    // settingsShown is true; the steps below set these before looking for anything inside.
    // ELVENT_SHOT_VERSION is joined to the neighbouring literals, so the build must define it as a
    // quoted string.
    workspace.setData("import QtQuick; import Elvent.Services; import Elvent.Conversation; import Elvent.Workspace\n"
                      "Window { width: 1200; height: 800; visible: true; color: Theme.background\n"
                      "  property alias page: page\n"
                      "  property bool statusShown: false\n"
                      "  property bool settingsShown: false\n"
                      "  ChannelPage { id: page; anchors.fill: parent\n"
                      "    MembersPanel { parent: page.membersArea; channelId: page.channelId; controller: page.controller }\n"
                      "    Loader { parent: page.detailsArea; anchors.fill: parent; active: page.controller.pageState.detailsOpen\n"
                      "      sourceComponent: ChannelDetailsDialog { channelId: page.channelId; controller: page.controller } } }\n"
                      "  Rectangle { anchors.fill: parent; visible: statusShown; color: Theme.railBackground\n"
                      "    Loader { anchors.fill: parent; active: statusShown\n"
                      "      sourceComponent: StatusMenu { displayName: 'Moi'; version: '" ELVENT_SHOT_VERSION "'; signOut: () => {} } } }\n"
                      "  Loader { anchors.fill: parent; active: settingsShown\n"
                      "    sourceComponent: SettingsDialog { signOut: () => {}\n"
                      "      user: ({ firstName: 'Camille', lastName: '', displayName: 'Camille', email: 'camille@example.org' }) } } }",
                      QUrl());
    root = workspace.create();
    window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(workspace.errorString()));
        return 1;
    }
    page = root->property("page").value<QObject *>();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "window not shown\n");
    page->setProperty("channelId", channelId);
    controller = page->property("controller").value<QObject *>();
    if (!QTest::qWaitFor([controller] { return !controller->property("loading").toBool(); }, 10000))
        std::fprintf(stderr, "channel did not load\n");
    const auto press = [&](const char *name) {
        // Emits clicked on the first visible match without using the pointer. A missing item is
        // reported and the run goes on, so the next picture then shows the unchanged view.
        QList<QQuickItem *> found;
        findItems(window->contentItem(), QString::fromLatin1(name), found);
        for (QQuickItem *item : found) {
            if (item->isVisible()) {
                QMetaObject::invokeMethod(item, "clicked");
                settle(600);
                return;
            }
        }
        std::fprintf(stderr, "no visible %s\n", name);
    };
    const auto showTab = [&](const char *view, const char *tab) {
        QList<QQuickItem *> found;
        findItems(window->contentItem(), QString::fromLatin1(view), found);
        // Takes the first match whether visible or not. The view must already have been loaded, or
        // there is nothing to set the tab on.
        if (!found.isEmpty())
            found.constFirst()->setProperty("tab", QString::fromLatin1(tab));
        else
            std::fprintf(stderr, "no %s\n", view);
        settle(600);
    };
    pageStateOf(controller)->setPanel(ChannelPageState::Members);
    settle(800);
    shot(*window, out + "/channel-members.png");
    // Closed again so that the thread is pictured next to the channel alone.
    pageStateOf(controller)->setPanel(ChannelPageState::NoPanel);

    // A thread of a few replies beside the channel at 1280 px, then over the
    // whole page at 900 px.
    const QString parentId = call("POST", "/__test/messages",
                                  {{"channel_id", channelId}, {"sender_id", member},
                                   {"content", "On valide la **piste B** pour la page d'accueil ?"}})
                                 .value("id").toString();
    const QStringList replies{"Oui, le titre est plus clair.", "Je préfère aussi, mais la photo est à changer.",
                              "D'accord pour la piste B : je prépare la version finale d'ici jeudi."};
    // The replies alternate: member, demo user, member. parent_id is what puts them in the thread
    // instead of the channel.
    for (int i = 0; i < replies.size(); ++i)
        call("POST", "/__test/messages",
             {{"channel_id", channelId}, {"sender_id", i == 1 ? me : member}, {"content", replies.at(i)},
              {"parent_id", parentId}});
    // Gives the running client time to receive the new messages before the thread is opened.
    settle(600);
    window->resize(1280, 800);
    pageStateOf(controller)->openThread(parentId);
    settle(1200);
    shot(*window, out + "/thread-panel.png");
    // The thread stays open while the window shrinks, so this shows the same panel adapting to the
    // width, not one opened anew.
    window->resize(900, 800);
    settle(800);
    shot(*window, out + "/thread-panel-narrow.png");
    pageStateOf(controller)->closeThread();
    // Back to the size the window was created with, for the pictures that follow.
    window->resize(1200, 800);
    settle(400);

    // Makes the Loader create the details dialog, which showTab() then finds by name. It is
    // pictured first on the tab it opens with.
    pageStateOf(controller)->setDetailsOpen(true);
    settle(600);
    shot(*window, out + "/details-about.png");
    showTab("channel-details", "members");
    shot(*window, out + "/details-members.png");
    showTab("channel-details", "settings");
    shot(*window, out + "/details-settings.png");
    pageStateOf(controller)->setDetailsOpen(false);
    root->setProperty("statusShown", true);
    settle(600);
    shot(*window, out + "/status-menu.png");
    // The editor is reached from the status menu, so statusShown has to stay true until its
    // picture is taken.
    press("status-edit");
    shot(*window, out + "/status-editor.png");
    // One view at a time: the status layer is unloaded before the settings are loaded.
    root->setProperty("statusShown", false);
    root->setProperty("settingsShown", true);
    settle(400);
    shot(*window, out + "/settings-profile.png");
    showTab("settings-dialog", "preferences");
    // A toggle that changes the demo user's setting on the instance, so this press and the one
    // after the picture must stay a pair.
    press("switch-dndEnabled");
    settle(600);
    shot(*window, out + "/settings-preferences.png");
    press("switch-dndEnabled"); // put the instance's setting back
    client.app->stop();
    // The window made by create() has no parent to delete it. It goes here, while the engine and
    // the client, both locals of main(), still exist.
    delete root;
    return 0;
}
