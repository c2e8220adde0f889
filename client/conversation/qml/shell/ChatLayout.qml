import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQml.Models
import Elvent.Services
import Elvent.Conversation

// The signed-in window: the banner slot, then rail | sidebar | header over
// the routed content; menus and dialogs draw in the dialog layer above.
Rectangle {
    id: layout
    objectName: "chat-layout"
    color: Theme.background

    // The start-up flow (stores, session) the frame follows.
    property alias flow: shellState.flow
    readonly property alias shell: shellState
    // The window's dialog layer ("modal-portal"); the layout itself without one.
    property Item portal: null
    // The notification banner, given by the root when it has one.
    property Component banner: null
    // Dialogs by name (see LayoutState), given by the root that composes the
    // modules; a name without a component shows nothing yet. Here and in
    // `channelSlots` a view is a Component, or { source, properties, loaded }
    // for one compiled only when first shown: the loader creates it from `source`
    // with `properties` set, then calls `loaded(item)`.
    property var dialogs: ({})
    // Fallback status menu until the profile module brings its own.
    property Component statusMenu: null
    // Components the channel page shows in its slots, by name: "members"
    // (the members panel), "details" (the details dialog), and the slots
    // other modules fill. Each gets `channelId` and `controller` (the page's
    // ChannelController) when it has those properties.
    property var channelSlots: ({})
    // The rail's user button, which the status menu opens above.
    readonly property Item userButton: rail.userButton
    readonly property string title: shellState.windowTitle

    ShellState {
        id: shellState
    }

    IconSet {}

    Component.onCompleted: {
        const w = layout.Window.window
        if (w) {
            shellState.watchWindow(w)
            w.title = Qt.binding(() => shellState.windowTitle)
        }
    }
    Component.onDestruction: {
        const w = layout.Window.window
        if (w)
            w.title = "elvent"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            objectName: "top-banner"
            Layout.fillWidth: true
            sourceComponent: layout.banner
            visible: status === Loader.Ready
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            NavRail {
                id: rail
                Layout.fillHeight: true
                Layout.preferredWidth: Theme.railWidth
                shell: shellState
            }

            ChannelSidebar {
                id: sidebar
                Layout.fillHeight: true
                Layout.preferredWidth: Theme.sidebarWidth
                shell: shellState
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                HeaderBar {
                    id: header
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.headerHeight
                    shell: shellState
                    wide: layout.width >= Theme.searchHintMinWindow
                }

                // Said quietly while the server cannot be reached.
                Text {
                    objectName: "offline-line"
                    visible: !!layout.flow && layout.flow.offline
                    Layout.fillWidth: true
                    leftPadding: 16
                    topPadding: 2
                    bottomPadding: 2
                    text: TextCatalogue.t("common.offlineCopy")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }

                Loader {
                    id: content
                    objectName: "routed-content"
                    // Routed pages reach the frame's state through their loader.
                    readonly property ShellState shell: shellState
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: shellState.router.route === "channel" ? channelRoute
                                   : shellState.router.route === "drafts" ? draftsRoute
                                   : shellState.router.route === "unread" ? unreadRoute : homeRoute
                }
            }
        }
    }

    Component {
        id: homeRoute
        HomePage { shell: shellState }
    }
    Component {
        id: draftsRoute
        DraftsPage { shell: shellState }
    }
    Component {
        id: unreadRoute
        UnreadPage { shell: shellState }
    }
    Component {
        id: channelRoute
        ChannelPage {
            id: channelPage
            channelId: shellState.router.routeChannelId
            targetMessageId: shellState.router.routeMessageId
            threadRequest: shellState.router.routeThreadId
            onNavigateRequested: path => shellState.router.navigate(path)
            onChannelClosing: (id, notice) => shellState.channelClosing(id, notice)
            readonly property var slotAreas: ({ members: membersArea, details: detailsArea,
                                                mission: missionArea, projects: projectsArea,
                                                projectBar: projectBarArea })
            // Slots that take their height from what they hold.
            readonly property var fittedSlots: ["projectBar"]
            // Each slot stands in its own area (an Instantiator, unlike a
            // Repeater, does not stack its objects as siblings).
            Instantiator {
                model: Object.keys(layout.channelSlots)
                delegate: ViewSlot {
                    required property string modelData
                    parent: channelPage.slotAreas[modelData] || null
                    readonly property bool fitted: channelPage.fittedSlots.indexOf(modelData) >= 0
                    anchors.fill: fitted ? undefined : parent
                    width: parent ? parent.width : 0
                    // Built while its slot shows: the panel at each opening, the dialog too.
                    shown: parent !== null && parent.visible
                    view: layout.channelSlots[modelData]
                    onLoaded: {
                        if (item.hasOwnProperty("controller"))
                            item.controller = channelPage.controller
                        if (item.hasOwnProperty("channelId"))
                            item.channelId = Qt.binding(() => channelPage.channelId)
                    }
                }
            }
        }
    }

    // A short notice at the bottom of the content (a channel that went away).
    Rectangle {
        id: noticeBox
        objectName: "shell-notice"
        visible: shellState.notice.length > 0
        z: 900
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: noticeText.implicitWidth + 32
        height: noticeText.implicitHeight + 16
        radius: 8
        color: Theme.menuBackground
        Accessible.role: Accessible.AlertMessage
        Accessible.name: shellState.notice
        Text {
            id: noticeText
            anchors.centerIn: parent
            text: shellState.notice
            textFormat: Text.PlainText
            color: Theme.textOnDark
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
        }
        Timer {
            running: noticeBox.visible
            interval: 5000
            onTriggered: shellState.clearNotice()
        }
    }

    // Menus and dialogs: in the window's dialog layer, above everything.
    Item {
        id: dialogLayer
        objectName: "dialog-layer"
        parent: layout.portal ? layout.portal : layout
        anchors.fill: parent
        z: 1000

        // While a dialog shows, the frame under it takes no hover.
        ModalShield { visible: !!dialog.item }
        HistoryMenu {
            shell: shellState
            anchorItem: header.historyButton
        }
        CreateMenu {
            shell: shellState
            anchorItem: rail.plusButton
        }
        Loader {
            objectName: "status-menu"
            anchors.fill: parent
            active: shellState.layout.openMenu === "status"
            sourceComponent: layout.statusMenu ? layout.statusMenu : fallbackStatusMenu
        }
        ViewSlot {
            id: dialog
            objectName: "dialog"
            anchors.fill: parent
            shown: shellState.layout.openDialog !== ""
            view: shown ? (layout.dialogs[shellState.layout.openDialog] || null) : null
            // A dialog closes through its own close request.
            Connections {
                target: dialog.item
                ignoreUnknownSignals: true
                function onCloseRequested() { shellState.layout.closeDialog() }
            }
            // The trap follows the dialog that shows; the focus goes back to
            // what had it before, while the dialog's items are still there.
            onLeaving: {
                if (dialogFocus.container) {
                    dialogFocus.container = null
                    if (layout.composerFocusWanted && dialogFocus.giveBackTo === null)
                        content.forceActiveFocus()
                    else
                        dialogFocus.leave(content)
                    Qt.callLater(layout.focusComposer)
                }
            }
            onReady: item => {
                if (dialogFocus.container === item)
                    return
                dialogFocus.giveBackTo = layout.lastFocusOutside
                dialogFocus.container = item
                Qt.callLater(dialogFocus.enter)
            }
        }
    }

    // A channel opened (from the sidebar, the quick switcher, a link) takes
    // the keyboard to its composer, once no dialog holds it: typing goes to
    // the conversation the person just chose.
    property bool composerFocusWanted: false
    Connections {
        target: shellState.router
        function onOpened() {
            if (shellState.router.routeChannelId === "")
                return
            // The same thread asked for again (closed since) opens again.
            const page = content.item
            if (page && typeof page.applyThreadRequest === "function")
                Qt.callLater(page.applyThreadRequest)
            layout.composerFocusWanted = true
            // A dialog that opened the channel gives the focus to it, not
            // back to what had it before.
            dialogFocus.giveBackTo = null
            Qt.callLater(layout.focusComposer)
        }
    }
    // The page may build its composer a moment later (a first load): try
    // again for a short while, then leave the focus where it is.
    Timer {
        id: composerFocusRetry
        interval: 100
        repeat: true
        property int tries: 0
        running: layout.composerFocusWanted && !dialogFocus.container
        onRunningChanged: tries = 0
        onTriggered: {
            if (++tries > 15)
                layout.composerFocusWanted = false
            else
                layout.focusComposer()
        }
    }
    function focusComposer() {
        if (!composerFocusWanted || dialogFocus.container)
            return
        const page = content.item
        if (page && typeof page.focusComposer === "function" && page.focusComposer())
            composerFocusWanted = false
    }

    // F6 between the frame's regions and the frame's shortcuts, listed in
    // the "shortcuts" dialog; none acts while a dialog holds the keyboard.
    readonly property alias shortcutEntries: frameKeys.entries
    FrameKeys {
        id: frameKeys
        shell: shellState
        rail: rail
        sidebar: sidebar
        headerBar: header
        page: content.item
        dialogShown: !!dialogFocus.container || dialog.shown
    }

    // The keyboard focus while a dialog shows: it moves into the dialog, Tab
    // stays inside, and it goes back to what had it before (the last focus
    // outside menus and dialogs) once the dialog closes.
    property Item lastFocusOutside: null
    DialogFocus {
        id: dialogFocus
        exempt: item => dialogFocus.within(item, dialogLayer) && !dialogFocus.within(item, dialog)
    }
    Connections {
        target: layout.Window.window
        function onActiveFocusItemChanged() {
            const focused = layout.Window.window.activeFocusItem
            if (focused && !dialogFocus.container && !dialogFocus.within(focused, dialogLayer))
                layout.lastFocusOutside = focused
        }
    }

    Component {
        id: fallbackStatusMenu
        ShellMenu {
            objectName: "fallback-status-menu"
            open: true
            anchorItem: rail.userButton
            onCloseRequested: shellState.layout.closeMenu("status")
            menuX: Theme.railWidth + 8
            menuY: parent ? parent.height - menuHeight - 12 : 0
            menuWidth: Theme.menuWidthCreate
            menuHeight: statusColumn.implicitHeight + 12
            Column {
                id: statusColumn
                x: 6
                y: 6
                width: parent.width - 12
                Text {
                    textFormat: Text.PlainText
                    leftPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    width: parent.width
                    elide: Text.ElideRight
                    text: shellState.userDisplayName
                    color: Theme.textOnDark
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MenuRow {
                    objectName: "sign-out"
                    iconName: "log-out"
                    iconColor: Theme.dangerOnDark
                    danger: true
                    text: "Se déconnecter"
                    onClicked: layout.flow.logout()
                }
            }
        }
    }
}
