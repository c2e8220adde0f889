import QtQuick
import Elvent.Services

// The sign-in screen's buttons: filled, medium rounding, darker on hover.
PlainButton {
    id: button
    property color fill: Theme.primary
    property color fillHover: Theme.primaryHover
    property color textColor: Theme.textOnDark
    leftPadding: 1.5 * Theme.rem
    rightPadding: 1.5 * Theme.rem
    topPadding: 0.5 * Theme.rem
    bottomPadding: 0.5 * Theme.rem
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: button.hovered || button.down ? button.fillHover : button.fill
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem; weight: Font.Medium }
    }
    FocusRing {}
}
