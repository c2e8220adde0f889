import QtQuick
import Elvent.Services
import Elvent.Conversation

// One of the two channel types, drawn as a selectable card.
FrameButton {
    id: card
    property string iconName
    property string heading
    property string detail
    property bool selected: false
    text: heading
    title: heading + ", " + detail
    showTip: false
    checkable: false
    implicitHeight: 64
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selectable: true
    Accessible.selected: selected
    contentItem: Item {
        ShellIcon {
            id: icon
            x: 4
            y: 4
            name: card.iconName
            color: card.selected ? Theme.accentOnDark : Theme.sidebarText
        }
        Column {
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            y: 2
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: card.heading
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 14; weight: Font.Medium }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.detail
                wrapMode: Text.WordWrap
                color: Theme.sidebarText
                font { family: Theme.fontFamily; pixelSize: 12 }
            }
        }
    }
    padding: 10
    background: Rectangle {
        radius: 8
        color: card.selected ? Theme.accentOnDarkFill : (card.hovered ? Theme.menuHover : "transparent")
        border.color: card.selected ? Theme.indigo : Theme.menuBorder
        border.width: card.selected ? 2 : 1
    }
}
