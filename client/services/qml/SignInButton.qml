import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// The sign-in screen's buttons: filled, medium rounding, darker on hover.
Button {
    id: button
    property color fill: Theme.primary
    property color fillHover: Theme.primaryHover
    property color textColor: "#ffffff"
    leftPadding: 1.5 * Theme.rem
    rightPadding: 1.5 * Theme.rem
    topPadding: 0.5 * Theme.rem
    bottomPadding: 0.5 * Theme.rem
    activeFocusOnTab: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: text
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem; weight: Font.Medium }
    }
    background: Rectangle {
        radius: 6
        color: button.hovered || button.down ? button.fillHover : button.fill
    }
    FocusRing {}
}
