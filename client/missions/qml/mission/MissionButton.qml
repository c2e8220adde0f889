import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A labelled button of the mission views, with an optional line icon. Its
// text (or title) is its accessible name; Tab, Space and Enter reach it.
FrameButton {
    id: root

    property string iconName: ""
    property color tint: Theme.textMuted
    property color fill: "transparent"
    property color frame: Theme.border
    property color textColor: Theme.text
    property bool filled: false
    property int fontSize: Theme.fontSizeSmall
    // Icon and text from the left edge (rows of a list), else centred.
    property bool leftAligned: false

    implicitHeight: 28
    implicitWidth: row.implicitWidth + 20
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        radius: 6
        color: root.filled ? Theme.primary : (root.hovered ? Qt.darker(root.fill === "transparent" ? Theme.raised : root.fill, 1.04) : root.fill)
        border.width: 1
        border.color: root.filled ? Theme.primary : root.frame
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: root.leftAligned ? 0 : Math.max(0, (parent.width - width) / 2)
            spacing: 4
            Image {
                visible: root.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                sourceSize: Qt.size(28, 28)
                source: visible ? TextCatalogue.iconSource(root.iconName, root.filled ? Theme.textOnDark : root.tint) : ""
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: root.text
                elide: Text.ElideRight
                width: root.leftAligned ? Math.min(implicitWidth, root.availableWidth - 60) : implicitWidth
                color: root.filled ? Theme.textOnDark : root.textColor
                font.family: Theme.fontFamily
                font.pixelSize: root.fontSize
                font.weight: Font.Medium
                Accessible.ignored: true
            }
        }
    }
}
