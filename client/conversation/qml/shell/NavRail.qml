import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// The narrow dark column: drag strip, the four sections, then create,
// settings and the user.
Rectangle {
    id: rail
    objectName: "nav-rail"
    required property ShellState shell
    readonly property Item plusButton: plus
    readonly property Item userButton: user
    implicitWidth: Theme.railWidth
    color: Theme.railBackground
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Navigation"

    readonly property var sections: [
        { key: "home", icon: "house", label: "common.home" },
        { key: "dms", icon: "message-circle", label: "common.directMessages" },
        { key: "activity", icon: "bell", label: "common.activity" },
        { key: "files", icon: "folder-open", label: "common.files" }
    ]

    DragRegion {
        objectName: "nav-rail-drag"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.dragStripHeight
    }

    ColumnLayout {
        anchors { fill: parent; topMargin: Theme.dragStripHeight; bottomMargin: 12 }
        spacing: 4

        Repeater {
            model: rail.sections
            delegate: RailButton {
                required property var modelData
                Layout.alignment: Qt.AlignHCenter
                objectName: "nav-rail-" + modelData.key
                iconName: modelData.icon
                text: Tr.t(modelData.label)
                active: rail.shell.layout.section === modelData.key
                onClicked: rail.shell.layout.section = modelData.key
            }
        }

        Item { Layout.fillHeight: true }

        FrameButton {
            id: plus
            objectName: "nav-rail-plus"
            Layout.alignment: Qt.AlignHCenter
            title: Tr.t("common.create")
            implicitWidth: Theme.railPlusSize
            implicitHeight: Theme.railPlusSize
            contentItem: Item {
                ShellIcon { anchors.centerIn: parent; name: "plus"; size: 18; color: Theme.textOnDark }
            }
            background: Rectangle {
                radius: width / 2
                color: plus.hovered ? Theme.primaryHover : Theme.sidebarHover
            }
            onClicked: rail.shell.layout.toggleMenu("create")
        }

        Rectangle { Layout.alignment: Qt.AlignHCenter; width: 24; height: 1; color: Theme.sidebarDivider }

        ShellIconButton {
            objectName: "nav-rail-settings"
            Layout.alignment: Qt.AlignHCenter
            title: Tr.t("common.settings")
            iconName: "settings"
            iconSize: 20
            iconColor: Theme.sidebarText
            hoverColor: Theme.sidebarHover
            implicitWidth: 36
            implicitHeight: 36
            onClicked: rail.shell.layout.showDialog("settings")
        }

        Rectangle { Layout.alignment: Qt.AlignHCenter; width: 24; height: 1; color: Theme.sidebarDivider }

        FrameButton {
            id: user
            objectName: "nav-rail-user"
            Layout.alignment: Qt.AlignHCenter
            title: rail.shell.userDisplayName
            implicitWidth: Theme.avatarSize + 4
            implicitHeight: Theme.avatarSize + 4
            contentItem: Item {
                UserAvatar {
                    anchors.centerIn: parent
                    initials: rail.shell.userInitials
                    imageUrl: rail.shell.userAvatarUrl
                }
            }
            background: Item {}
            onClicked: rail.shell.layout.toggleMenu("status")
        }
    }
}
