import QtQuick
import Elvent.Services
import Elvent.Conversation

// A section of the rail: the icon above a 10 px label.
FrameButton {
    id: button
    property string iconName
    property bool active: false
    showTip: false
    implicitWidth: Theme.railButtonWidth
    implicitHeight: Math.max(48, column.implicitHeight + 6)
    Accessible.checkable: true
    Accessible.checked: active
    contentItem: Column {
        id: column
        spacing: 2
        topPadding: 6
        ShellIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.iconName
            size: 20
            color: button.active || button.hovered ? Theme.textOnDark : Theme.sidebarText
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 0.9
            text: button.text
            color: button.active || button.hovered ? Theme.textOnDark : Theme.sidebarText
            font { family: Theme.fontFamily; pixelSize: 10 }
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: 8
        color: button.active ? Theme.railActive : (button.hovered ? Theme.sidebarHover : "transparent")
    }
}
