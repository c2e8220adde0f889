import QtQuick
import Elvent.Services

// An 8 px bar whose indigo fill eases to its width, and "done/total — n%".
Column {
    id: root
    property var item: ({})

    spacing: 4

    Rectangle {
        width: root.width
        height: 8
        radius: 4
        color: Theme.border
        Rectangle {
            objectName: "block-progress-fill"
            height: parent.height
            radius: parent.radius
            color: Theme.primary
            width: parent.width * Math.max(0, Math.min(100, root.item.percent || 0)) / 100
            Behavior on width {
                NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
            }
        }
    }
    Text {
        objectName: "block-progress-label"
        textFormat: Text.PlainText
        text: root.item.label || ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
    }
}
