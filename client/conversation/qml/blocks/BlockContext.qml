import QtQuick
import Elvent.Services
import Elvent.Conversation

// One line of small grey texts, each with its optional 12 px icon.
Flow {
    id: root
    property var item: ({})

    spacing: 10

    Repeater {
        model: root.item.elements || []
        delegate: Row {
            required property var modelData
            spacing: 4
            BlockIcon {
                name: parent.modelData.icon || ""
                size: 12
                color: Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: parent.modelData.text || ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
            }
        }
    }
}
