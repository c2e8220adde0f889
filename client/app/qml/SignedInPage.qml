import QtQuick
import QtQuick.Controls
import Elvent.Services
import Elvent.Conversation
import Elvent.Desktop
import Elvent.Workspace

// The signed-in frame, with the views it opens. The window loads it by its
// address once someone is signed in, so the sign-in screen compiles none of
// these views; the dialogs and the channel's panels are compiled in turn the
// first time they show. `flow` and `portal` are given at creation.
ChatLayout {
    id: chatLayout
    // Pop-ups of the controls draw in the window's overlay, outside the
    // zoomed root: the overlay takes the zoom too, sized so that it covers
    // the window. Its own geometry follows the window's size; these are set
    // after it.
    readonly property Item popupLayer: Overlay.overlay
    Binding { target: chatLayout.popupLayer; property: "transformOrigin"; value: Item.TopLeft }
    Binding { target: chatLayout.popupLayer; property: "scale"; value: Theme.zoom }
    Binding {
        target: chatLayout.popupLayer; property: "width"; delayed: true
        value: chatLayout.Window.width / Theme.zoom
    }
    Binding {
        target: chatLayout.popupLayer; property: "height"; delayed: true
        value: chatLayout.Window.height / Theme.zoom
    }
    // Notifications, launcher badge and update checks while signed in.
    property DesktopServices desktop: DesktopServices {}
    // A click on a desktop notification: the host brought the window forward.
    Connections {
        target: chatLayout.desktop.notifications
        function onOpenRequested(channelId) { chatLayout.shell.router.navigate("/channels/" + channelId) }
    }
    banner: Component {
        NotificationBanner { controller: chatLayout.desktop.notifications }
    }
    // A view compiled when first shown (see ChatLayout.dialogs).
    function later(path, properties, loaded) {
        return { source: "qrc:/Elvent/" + path, properties: properties || {}, loaded: loaded || null }
    }
    statusMenu: Component {
        StatusMenu {
            anchorItem: chatLayout.userButton
            displayName: chatLayout.shell.userDisplayName
            version: chatLayout.flow ? chatLayout.flow.appVersion : ""
            signOut: () => chatLayout.flow.logout()
            onCloseRequested: chatLayout.shell.layout.closeMenu("status")
        }
    }
    dialogs: ({
        search: later("Workspace/qml/search/SearchOverlay.qml", { shell: chatLayout.shell }),
        createChannel: later("Workspace/qml/create/CreateChannelDialog.qml", { shell: chatLayout.shell }),
        newDirect: later("Workspace/qml/create/NewDirectDialog.qml", { shell: chatLayout.shell }),
        agents: later("Missions/qml/agents/AgentsDialog.qml", { shell: chatLayout.shell }),
        createProject: later("Missions/qml/projects/CreateProjectDialog.qml", { shell: chatLayout.shell }),
        shortcuts: later("Conversation/qml/shell/ShortcutsSheet.qml", { entries: chatLayout.shortcutEntries }),
        settings: later("Workspace/qml/settings/SettingsDialog.qml",
                        { signOut: () => chatLayout.flow.logout() },
                        item => {
                            item.user = Qt.binding(() => chatLayout.flow ? chatLayout.flow.authStore.user : ({}))
                            item.credentialsFileOnly = Qt.binding(() => chatLayout.flow ? chatLayout.flow.credentialsFileOnly : false)
                        })
    })
    channelSlots: ({
        members: later("Workspace/qml/details/MembersPanel.qml"),
        details: later("Workspace/qml/details/ChannelDetailsDialog.qml"),
        mission: later("Missions/qml/mission/MissionWorkspace.qml",
                       // The channel's own composer, bound to the mission's sending.
                       { composer: missionComposer },
                       item => item.navigateRequested.connect(path => chatLayout.shell.router.navigate(path))),
        projects: later("Missions/qml/projects/ProjectsTab.qml"),
        projectBar: later("Missions/qml/projects/ProjectBarArea.qml")
    })
    Component {
        id: missionComposer
        Composer {}
    }
    UpdateNotice {
        parent: chatLayout.portal
        controller: chatLayout.desktop.updates
    }
}
