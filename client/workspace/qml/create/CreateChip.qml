import QtQuick
import Elvent.Services
import Elvent.Conversation

// A picked participant: optional robot icon, the name and a cross; a click
// removes it.
FrameButton {
    id: chip
    property string name
    property bool agent: false
    title: "Retirer " + name
    showTip: false
    implicitHeight: 26
    implicitWidth: chipRow.implicitWidth + 16
    contentItem: Item {
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            ShellIcon {
                visible: chip.agent
                anchors.verticalCenter: parent.verticalCenter
                name: "bot"
                size: 14
                color: Theme.textOnDark
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.name
                textFormat: Text.PlainText
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 13 }
            }
            ShellIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "x"
                size: 12
                color: Theme.textOnAccentMuted
            }
        }
    }
    background: Rectangle {
        radius: 13
        color: chip.hovered ? Theme.primaryHover : Theme.primary
    }
}
