import QtQuick
import Elvent.Services
import Elvent.Conversation

// A square button with one icon; its title names it and shows as tooltip.
FrameButton {
    id: button
    property string iconName
    property color iconColor: Theme.textMuted
    property color hoverColor: Theme.chip
    property int iconSize: 16
    implicitWidth: 32
    implicitHeight: 32
    contentItem: Item {
        ShellIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.enabled ? button.iconColor : Theme.textSubtle
        }
    }
    background: Rectangle {
        radius: 6
        color: button.hovered || button.down ? button.hoverColor : "transparent"
    }
}
