import QtQuick
import Elvent.Services

// A key cap followed by what the key does.
Row {
    property string key
    property string label
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: key + " " + label
    Rectangle {
        width: Math.max(20, keyText.implicitWidth + 8)
        height: 18
        radius: 4
        color: Theme.chip
        border.color: Theme.border
        Text {
            id: keyText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: key
            color: Theme.chipText
            font { family: Theme.fontFamily; pixelSize: 11 }
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: label
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 12 }
    }
}
