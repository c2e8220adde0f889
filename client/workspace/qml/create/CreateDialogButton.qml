import QtQuick
import Elvent.Services
import Elvent.Conversation

// "Annuler" (plain) or the dialog's action (indigo).
FrameButton {
    id: button
    property bool primary: false
    implicitWidth: Math.max(88, label.implicitWidth + 28)
    implicitHeight: 36
    showTip: false
    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.enabled ? Theme.textOnDark : Theme.sidebarMuted
        font { family: Theme.fontFamily; pixelSize: 14; weight: Font.Medium }
    }
    background: Rectangle {
        radius: 8
        color: button.primary ? (button.enabled ? (button.hovered ? Theme.primaryHover : Theme.primary) : Theme.menuHover)
                              : (button.hovered ? Theme.menuHover : "transparent")
    }
}
