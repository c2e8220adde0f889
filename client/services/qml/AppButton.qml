import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// A text button in the app's look: rounded, filled for the main action or
// outlined, a ring while it has keyboard focus; Space and Enter press it.
Button {
    id: button
    property bool filled: false
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    opacity: enabled ? 1 : 0.5
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        color: button.filled ? Theme.textOnDark : Theme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1; weight: Font.Medium }
    }
    background: Rectangle {
        implicitHeight: 34
        radius: 6
        color: button.filled ? (button.hovered || button.down ? Theme.primaryHover : Theme.primary)
                             : (button.hovered || button.down ? Theme.chip : Theme.background)
        border.width: button.filled ? 0 : 1
        border.color: Theme.fieldBorder
    }
    FocusRing {}
}
