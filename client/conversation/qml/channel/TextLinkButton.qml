import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// A text that acts as a button (retry, discard, load more).
Button {
    id: root
    property color textColor: Theme.link
    property int pixelSize: Theme.fontSizeSmall
    padding: 2
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    background: Rectangle {
        color: "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary
        radius: 4
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: root.text
        color: root.textColor
        font.family: Theme.fontFamily
        font.pixelSize: root.pixelSize
        font.underline: root.hovered
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
}
