import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// A person's card beside their avatar: initial, name, presence, custom status.
Popup {
    id: root
    objectName: "user-card"

    property string name: ""
    property string presence: "offline"
    property string statusEmoji: ""
    property string statusText: ""

    parent: Controls.Overlay.overlay
    width: 256
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Top 40 px above the avatar's top (at least 8 px from the window's top),
    // left edge 12 px right of the avatar. Opened after the click ends, so the
    // click does not count as a press outside.
    function openBeside(avatar) {
        const p = avatar.mapToItem(Controls.Overlay.overlay, 0, 0)
        x = p.x + avatar.width + 12
        y = Math.max(8, p.y - 40)
        Qt.callLater(open)
    }

    background: Rectangle { radius: 12; color: Theme.background; border.color: Theme.border }
    contentItem: Column {
        spacing: 8
        Rectangle {
            width: 64; height: 64; radius: 12; color: Theme.hoverFillStrong
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: MessageRules.initial(root.name)
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 26; weight: Font.DemiBold }
            }
        }
        Row {
            spacing: 6
            Text { textFormat: Text.PlainText; text: root.name; color: Theme.text; font { family: Theme.fontFamily; pixelSize: 16; bold: true } }
            PresenceDot { anchors.verticalCenter: parent.verticalCenter; size: 10; ring: false; status: root.presence }
        }
        Text {
            textFormat: Text.PlainText
            visible: root.statusEmoji.length > 0 || root.statusText.length > 0
            text: (root.statusEmoji + " " + root.statusText).trim()
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
        }
        Text {
            textFormat: Text.PlainText
            text: MessageRules.presenceWords(root.presence)
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
        }
    }
}
