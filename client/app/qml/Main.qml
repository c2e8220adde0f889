import QtQuick
import QtQuick.Window
import Elvent.Services
import Elvent.Conversation
import Elvent.Desktop
import Elvent.Workspace
import Elvent.Missions

// The single application window: loading, sign-in, or the signed-in frame.
Window {
    id: window
    objectName: "main"
    title: "elvent"
    width: 1200
    height: 800
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    color: Theme.background

    Item {
        id: root
        objectName: "root"
        anchors.fill: parent

        // Loading, then the sign-in screen or the signed-in application.
        StartupFlow {
            id: startupFlow
            objectName: "startup-flow"
        }
        Component.onCompleted: startupFlow.start()

        Component {
            id: loadingPage
            LoadingScreen {}
        }
        Component {
            id: signInPage
            SignInScreen { flow: startupFlow }
        }
        Component {
            id: signedInPage
            ChatLayout {
                id: chatLayout
                flow: startupFlow
                portal: modalPortal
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
                        version: startupFlow.appVersion
                        signOut: () => startupFlow.logout()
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
                        user: startupFlow.authStore.user
                        signOut: () => startupFlow.logout()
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
                    parent: modalPortal
                    controller: chatLayout.desktop.updates
                }
            }
        }

        Loader {
            id: page
            objectName: "page"
            anchors.fill: parent
            sourceComponent: startupFlow.page === "app" ? signedInPage
                           : startupFlow.page === "signin" ? signInPage : loadingPage
        }

        // Files dragged from the desktop reach the views as drop events.
        DropArea {
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                if (drop.hasUrls) {
                    WindowEvents.filesDropped(drop.urls)
                    drop.acceptProposedAction()
                }
            }
        }

        // Dialogs and pop-ups draw in this layer, above everything else.
        Item {
            id: modalPortal
            objectName: "modal-portal"
            anchors.fill: parent
            z: 1000
        }
    }
}
