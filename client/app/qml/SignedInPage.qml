import QtQuick
import Elvent.Services
import Elvent.Conversation
import Elvent.Desktop
import Elvent.Workspace
import Elvent.Missions

// The signed-in frame, with the views it opens. The window loads it by its
// address once someone is signed in, so the sign-in screen compiles none of
// these views. `flow` and `portal` are given at creation.
ChatLayout {
    id: chatLayout
    // Notifications, launcher badge and update checks while signed in.
    property DesktopServices desktop: DesktopServices {}
    banner: Component {
        NotificationBanner { controller: chatLayout.desktop.notifications }
    }
    Component {
        id: searchDialog
        SearchOverlay { shell: chatLayout.shell }
    }
    Component {
        id: createChannelDialog
        CreateChannelDialog { shell: chatLayout.shell }
    }
    Component {
        id: newDirectDialog
        NewDirectDialog { shell: chatLayout.shell }
    }
    Component {
        id: agentsDialog
        AgentsDialog { shell: chatLayout.shell }
    }
    Component {
        id: createProjectDialog
        CreateProjectDialog { shell: chatLayout.shell }
    }
    statusMenu: Component {
        StatusMenu {
            anchorItem: chatLayout.userButton
            displayName: chatLayout.shell.userDisplayName
            version: chatLayout.flow.appVersion
            signOut: () => chatLayout.flow.logout()
            onCloseRequested: chatLayout.shell.layout.closeMenu("status")
        }
    }
    dialogs: ({
        search: searchDialog,
        createChannel: createChannelDialog,
        newDirect: newDirectDialog,
        agents: agentsDialog,
        createProject: createProjectDialog,
        settings: settingsDialog
    })
    channelSlots: ({
        members: membersPanel,
        details: detailsDialog,
        mission: missionWorkspace,
        projects: projectsTab,
        projectBar: projectBar
    })
    Component {
        id: missionWorkspace
        MissionWorkspace {
            // The channel's own composer, bound to the mission's sending.
            composer: Component { Composer {} }
            onNavigateRequested: path => chatLayout.shell.router.navigate(path)
        }
    }
    Component {
        id: projectsTab
        ProjectsTab {}
    }
    Component {
        id: projectBar
        ProjectBarArea {}
    }
    Component {
        id: settingsDialog
        SettingsDialog {
            user: chatLayout.flow.authStore.user
            signOut: () => chatLayout.flow.logout()
        }
    }
    Component {
        id: membersPanel
        MembersPanel {}
    }
    Component {
        id: detailsDialog
        ChannelDetailsDialog {}
    }
    UpdateNotice {
        parent: chatLayout.portal
        controller: chatLayout.desktop.updates
    }
}
