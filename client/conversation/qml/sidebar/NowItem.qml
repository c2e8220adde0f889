import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// An entry of "En ce moment": a mission waiting for the user or a channel
// that mentions them.
FrameButton {
    id: item
    objectName: "now-item"
    property string channelId
    property string kind
    property string itemTitle
    property string itemSubtitle
    signal open(string channelId)
    showTip: false
    width: parent ? parent.width : implicitWidth
    implicitHeight: 44
    Accessible.name: itemTitle
    Accessible.description: itemSubtitle
    onClicked: item.open(channelId)
    contentItem: RowLayout {
        spacing: 8
        Rectangle {
            Layout.leftMargin: 8
            width: 24
            height: 24
            radius: 6
            color: item.kind === "mission" ? Theme.amber : Theme.pillMention
            ShellIcon {
                anchors.centerIn: parent
                name: item.kind === "mission" ? "sparkles" : "at-sign"
                size: 14
                color: Theme.textOnDark
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: item.itemTitle
                elide: Text.ElideRight
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                visible: item.itemSubtitle !== ""
                Layout.fillWidth: true
                text: item.itemSubtitle
                elide: Text.ElideRight
                color: Theme.sidebarMuted
                font { family: Theme.fontFamily; pixelSize: 12 }
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: 6
        color: item.hovered ? Theme.sidebarHover : "transparent"
    }
}
