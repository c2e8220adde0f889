import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// The view of "/channels/:channelId": header, tabs (or the mission workspace),
// the message list with its typing line and the composer's place, and the
// side panel. The controller does the work; this file only lays it out.
Item {
    id: page
    objectName: "channel-view"

    property string channelId: ""
    // A message to open the channel at (a link to it, the unread page).
    property string targetMessageId: ""
    readonly property alias controller: ctl
    // Places other parts fill: the composer, the mission workspace, the
    // project bar above the composer, the projects tab, the members panel
    // and the details dialog.
    property alias composerArea: composerSlot
    property alias projectBarArea: projectBarSlot
    property alias missionArea: missionSlot
    property alias projectsArea: projectsSlot
    property alias membersArea: membersSlot
    property alias detailsArea: detailsSlot

    // The composer that shows (the channel's, or the mission workspace's), or null.
    function shownComposer() {
        const find = item => {
            if (!item || !item.visible)
                return null
            if (item.objectName === "message-composer" && typeof item.focusEditor === "function")
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i])
                if (found)
                    return found
            }
            return null
        }
        // The channel's own first; else the mission workspace's (without
        // walking the message rows).
        const found = composer.visible ? composer : find(missionSlot)
        return found && found.enabled ? found : null
    }
    // Puts the keyboard focus in the composer that shows. False when none shows yet.
    function focusComposer() {
        // The thread shows: the keyboard goes to its composer (not yet built: later).
        if (page.threadShown && !(threadSlot.item && threadSlot.item.visible && threadSlot.item.composer))
            return false
        const target = page.threadShown ? threadSlot.item.composer : shownComposer()
        if (!target)
            return false
        target.focusEditor()
        // Taken only once the focus is really inside (a composer that is
        // being shown again does not take it yet).
        const w = page.Window.window
        for (let i = w ? w.activeFocusItem : null; i; i = i.parent) {
            if (i === target)
                return true
        }
        return false
    }

    // For the frame's keys: the details dialog holds the keyboard while it
    // shows; the messages scroll by pages; the page's regions for F6.
    readonly property bool dialogOpen: page.pageState.detailsOpen
    readonly property bool messagesShown: !ctl.loading && ctl.hasChannel && ctl.missionId.length === 0
                                          && page.pageState.tab === ChannelPageState.Messages
    function scrollMessages(pages) {
        if (messagesShown && listLoader.item)
            listLoader.item.scrollPages(pages)
    }
    function frameRegions() {
        const shown = !ctl.loading && ctl.hasChannel
        return { header: shown ? [channelHeader, channelTabs] : [],
                 messages: messagesShown ? listLoader.item : null,
                 composer: shown ? shownComposer() : null,
                 panel: threadSlot.item && threadSlot.shown ? threadSlot.item : null }
    }

    // The thread panel: beside the channel, the whole page below 1024 px.
    readonly property bool threadShown: page.pageState.panel === ChannelPageState.Thread && page.pageState.threadParentId.length > 0
    readonly property bool threadFullWidth: threadShown && page.Window.width > 0 && page.Window.width < 1024
    // The message the thread was opened from, which takes the focus back.
    property string threadOrigin: ""
    function openThread(messageId) {
        page.threadOrigin = messageId
        page.pageState.openThread(messageId)
        // Already showing another thread: the keyboard goes to this one's composer.
        if (threadSlot.item && threadSlot.shown)
            Qt.callLater(() => { if (threadSlot.item) threadSlot.item.focusComposer() })
    }
    // The thread the route asks for ("?thread=<id>", an activity entry):
    // opened once the page holds the route's channel, and again each time
    // the route is opened.
    property string threadRequest: ""
    function applyThreadRequest() {
        if (page.threadRequest.length === 0 || page.pageState.threadParentId === page.threadRequest)
            return
        page.threadOrigin = page.threadRequest
        page.pageState.openThread(page.threadRequest)
    }
    // After the channel id of the same route change is in place.
    onThreadRequestChanged: Qt.callLater(page.applyThreadRequest)
    Component.onCompleted: if (page.threadRequest.length > 0) Qt.callLater(page.applyThreadRequest)
    function closeThread() {
        const origin = page.threadOrigin
        page.threadOrigin = ""
        page.pageState.closeThread()
        if (!(origin.length > 0 && listLoader.item && listLoader.item.focusMessage(origin)))
            page.focusComposer()
    }

    // Routes inside the window ("/" after leaving, "/channels/<id>" from links).
    signal navigateRequested(string path)
    // Dropped files, for the composer's add-files operation.
    signal filesForComposer(var urls)
    // Emitted before the page goes home because its channel is left or went
    // away, so that the home page does not lead back to it.
    signal channelClosing(string channelId, string notice)

    property bool closing: false
    function closeChannel(notice) {
        if (page.closing)
            return
        page.closing = true
        page.channelClosing(ctl.channelId, notice)
        page.navigateRequested("/")
    }
    onChannelIdChanged: page.closing = false

    ChannelController {
        id: ctl
        channelId: page.channelId
        onLeftChannel: page.closeChannel("")
        onChannelGone: page.closeChannel(TextCatalogue.t("common.channelGone"))
    }
    // What the page shows: tab, side panel, details, drop layer.
    readonly property ChannelPageState pageState: ctl.pageState
    Connections {
        target: page.pageState
        function onFilesForComposer(urls) {
            composer.addFiles(urls)
            page.filesForComposer(urls)
        }
    }
    IconSet {}

    function openLink(link) {
        const route = LinkRouter.follow(link)
        if (route.length > 0)
            page.navigateRequested(route)
    }

    // While loading, or while the channel is unknown: a pulsing "...".
    Text {
        id: loadingText
        objectName: "channel-loading"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: ctl.loading || !ctl.hasChannel
        text: "..."
        color: Theme.textSubtle
        font { family: Theme.fontFamily; pixelSize: 28; bold: true }
        SequentialAnimation on opacity {
            running: loadingText.visible && !Theme.reducedMotion
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.3; duration: 600 }
            NumberAnimation { from: 0.3; to: 1; duration: 600 }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: !ctl.loading && ctl.hasChannel

        Item {
            id: mainColumn
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !page.threadFullWidth

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ChannelHeader { id: channelHeader; Layout.fillWidth: true; controller: ctl }

                Item {
                    id: missionSlot
                    objectName: "mission-workspace-slot"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: ctl.missionId.length > 0
                }

                ChannelTabs {
                    id: channelTabs
                    Layout.fillWidth: true
                    visible: ctl.missionId.length === 0
                    controller: ctl
                }

                // Messages
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: ctl.missionId.length === 0 && page.pageState.tab === ChannelPageState.Messages
                    spacing: 0

                    // Rebuilt for each channel: its counters and first position start afresh.
                    Loader {
                        id: listLoader
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        property string builtFor: ""
                        sourceComponent: messageListComponent
                        // The old list lets go of the rows at once (the loader
                        // deletes it later, and rows it was still building would be
                        // taken away under it by the swap); the new one is made once
                        // the controller holds the new channel's rows.
                        Connections {
                            target: ctl
                            function onChannelIdChanged() {
                                if (listLoader.item)
                                    listLoader.item.controller = null
                                listLoader.active = false
                                Qt.callLater(listLoader.rebuild)
                            }
                        }
                        function rebuild() { listLoader.active = true }
                    }
                    TypingIndicator { Layout.fillWidth: true; line: ctl.typing }
                    DeleteUndoNotice { Layout.fillWidth: true; Layout.preferredHeight: implicitHeight; undo: ctl.deleteUndo }
                    Item {
                        id: projectBarSlot
                        objectName: "project-bar-slot"
                        Layout.fillWidth: true
                        implicitHeight: childrenRect.height
                    }
                    Item {
                        id: composerSlot
                        objectName: "composer-slot"
                        Layout.fillWidth: true
                        implicitHeight: childrenRect.height
                        Composer {
                            id: composer
                            width: parent.width
                            channelId: ctl.channelId
                            controller: ctl
                        }
                    }
                }

                DocumentsTab {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: ctl.missionId.length === 0 && page.pageState.tab === ChannelPageState.Documents
                    channelId: visible ? ctl.channelId : ""
                    attachmentsVersion: ctl.attachmentsVersion
                    onPreviewRequested: file => preview.file = file
                    onLinkRequested: link => page.openLink(link)
                }

                Item {
                    id: projectsSlot
                    objectName: "projects-tab-slot"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: ctl.missionId.length === 0 && page.pageState.tab === ChannelPageState.Projects
                }
            }

            DropArea {
                anchors.fill: parent
                keys: ["text/uri-list"]
                onEntered: drag => page.pageState.dragEntered(drag.hasUrls)
                onPositionChanged: drag => { if (drag.hasUrls) { drag.action = Qt.CopyAction; drag.accept(Qt.CopyAction) } }
                onExited: page.pageState.dragLeft()
                onDropped: drop => {
                    page.pageState.filesDropped(drop.hasUrls ? drop.urls : [])
                    drop.accept(Qt.CopyAction)
                }
            }
            Rectangle {
                objectName: "drop-layer"
                anchors { fill: parent; margins: 8 }
                visible: page.pageState.dropLayerShown
                radius: 12
                color: Theme.dropOverlay
                border.color: Theme.primary
                border.width: 2
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Image { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 32; source: TextCatalogue.iconSource("upload", Theme.accentIcon) }
                    Text { textFormat: Text.PlainText; text: "Déposez vos fichiers pour les partager"; color: Theme.link; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; weight: Font.DemiBold } }
                }
            }
        }

        // The side panel: 320 px, sliding in from 12 px to the right.
        Rectangle {
            id: sidePanel
            objectName: "side-panel"
            Layout.preferredWidth: page.threadShown ? 400 : 320
            Layout.fillWidth: page.threadFullWidth
            Layout.fillHeight: true
            visible: page.pageState.panel !== ChannelPageState.NoPanel
            color: Theme.background
            clip: true
            // Over the panel's own header, which would hide its top.
            Rectangle { anchors { left: parent.left; top: parent.top; bottom: parent.bottom } width: 1; z: 1; color: Theme.border }
            onVisibleChanged: if (visible && Theme.panelAnimationMs > 0) slide.start()
            transform: Translate { id: slideShift }
            ParallelAnimation {
                id: slide
                NumberAnimation { target: slideShift; property: "x"; from: 12; to: 0; duration: Theme.panelAnimationMs }
                NumberAnimation { target: sidePanel; property: "opacity"; from: 0; to: 1; duration: Theme.panelAnimationMs }
            }
            Loader {
                anchors.fill: parent
                active: page.pageState.panel === ChannelPageState.Pins
                sourceComponent: PinsPanel {
                    channelId: ctl.channelId
                    onLinkRequested: link => page.openLink(link)
                }
            }
            ViewSlot {
                id: threadSlot
                anchors.fill: parent
                shown: page.threadShown
                view: threadPanelComponent
                // Whatever takes the panel down, the focus goes back to the channel first.
                onLeaving: item => {
                    const w = page.Window.window
                    if (w && threadSlot.holds(w.activeFocusItem))
                        page.focusComposer()
                }
                onReady: item => item.focusComposer()
            }
            Item {
                id: membersSlot
                objectName: "members-panel-slot"
                anchors.fill: parent
                visible: page.pageState.panel === ChannelPageState.Members
            }
        }
    }

    Item { id: detailsSlot; objectName: "details-dialog-slot"; anchors.fill: parent; visible: page.pageState.detailsOpen }

    Component {
        id: threadPanelComponent
        ThreadPanel {
            channelId: ctl.channelId
            parentId: page.pageState.threadParentId
            presence: ctl
            onCloseRequested: page.closeThread()
        }
    }

    Component {
        id: messageListComponent
        MessageList {
            controller: ctl
            threadsEnabled: true
            targetMessageId: page.targetMessageId
            onThreadRequested: id => page.openThread(id)
            onLinkRequested: link => page.openLink(link)
            onAttachmentOpened: view => preview.file = view
            onUserCardRequested: (avatar, id, name) => {
                userCard.name = name
                userCard.presence = ctl.presenceOf(id)
                const status = ctl.customStatus(id)
                userCard.statusEmoji = status.emoji || ""
                userCard.statusText = status.text || ""
                userCard.openBeside(avatar)
            }
        }
    }

    UserCard { id: userCard }
    FilePreview {
        id: preview
        file: null
        onLinkRequested: link => page.openLink(link)
    }
}
