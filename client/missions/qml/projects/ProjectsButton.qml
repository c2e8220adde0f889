import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A text button with an optional line icon, in one accent colour; filled
// when `filled`. Its text is its accessible name.
FrameButton {
    id: control
    property string iconName: ""
    property color accent: Theme.primary
    property bool filled: false

    implicitHeight: 30
    implicitWidth: content.implicitWidth + 20
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        radius: 6
        color: control.filled ? (control.hovered ? Qt.darker(control.accent, 1.1) : control.accent)
                              : (control.hovered ? Theme.alpha(control.accent, 0.1) : "transparent")
        border.width: control.filled ? 0 : 1
        border.color: Theme.alpha(control.accent, 0.4)
    }
    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0
                width: 14; height: 14
                sourceSize: Qt.size(28, 28)
                source: control.iconName.length > 0 ? TextCatalogue.iconSource(control.iconName, control.filled ? Theme.textOnDark : control.accent) : ""
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.filled ? Theme.textOnDark : control.accent
                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
            }
        }
    }
}
