import QtQuick
import Elvent.Services
import Elvent.Conversation

// A small text button of the light details views.
FrameButton {
    id: button
    property color color: Theme.primary
    property bool filled: false
    padding: 6
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        color: button.filled ? Theme.textOnDark : button.color
        opacity: button.enabled ? 1 : 0.5
        font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
    }
    background: Rectangle {
        radius: 6
        color: button.filled ? button.color : (button.hovered ? Theme.chip : "transparent")
    }
}
