import QtQuick
import Elvent.Services

// One recently used instance; the one in the field is highlighted.
PlainButton {
    id: chip
    objectName: "history-chip"
    property string label
    property bool current: false
    text: label
    leftPadding: 0.625 * Theme.rem
    rightPadding: 0.625 * Theme.rem
    topPadding: 0.25 * Theme.rem
    bottomPadding: 0.25 * Theme.rem
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.current ? Theme.chipCurrent : (chip.hovered ? Theme.border : Theme.chip)
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: chip.label
        color: chip.current ? Theme.chipCurrentText : Theme.chipText
        font { family: Theme.fontFamily; pixelSize: 0.75 * Theme.rem }
    }
    FocusRing { radius: height / 2 }
}
