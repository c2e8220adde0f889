import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The channel's pinned messages, loaded when shown and when the channel changes.
Item {
    id: root
    objectName: "pins-panel"
    property string channelId: ""
    signal linkRequested(string link)

    PinsController { id: pins; channelId: root.channelId }

    Text {
        id: heading
        textFormat: Text.PlainText
        x: 16; y: 16
        text: TextCatalogue.t("common.pins")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: 15; bold: true }
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: pins.loading
        running: visible
    }
    Column {
        objectName: "pins-empty"
        anchors.centerIn: parent
        visible: !pins.loading && pins.pins.length === 0
        spacing: 8
        Image { anchors.horizontalCenter: parent.horizontalCenter; width: 28; height: 28; source: TextCatalogue.iconSource("pin", Theme.iconMuted) }
        Text { textFormat: Text.PlainText; text: TextCatalogue.t("common.noPins"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase } }
    }
    ListView {
        visible: !pins.loading && pins.pins.length > 0
        anchors { top: heading.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
        clip: true
        spacing: 8
        model: pins.pins
        delegate: Rectangle {
            required property var modelData
            objectName: "pin-" + modelData.id
            width: ListView.view.width
            height: card.implicitHeight + 20
            radius: 8
            border.color: Theme.border
            color: Theme.background
            Column {
                id: card
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                spacing: 4
                Row {
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: modelData.senderName; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; bold: true } }
                    Text { textFormat: Text.PlainText; text: modelData.dateText; color: Theme.textSubtle; font { family: Theme.fontFamily; pixelSize: 11 } }
                }
                MessageText {
                    width: parent.width
                    content: modelData.content
                    deleted: modelData.deleted
                    onLinkRequested: link => root.linkRequested(link)
                }
            }
        }
    }
}
