import QtQuick
import Elvent.Services

// A project's status as a small pill in its colour.
Rectangle {
    id: badge
    property string label: ""
    property color tint: Theme.textMuted
    objectName: "project-status-badge"
    implicitWidth: text.implicitWidth + 14
    implicitHeight: 20
    radius: 10
    color: Theme.alpha(tint, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Text {
        id: text
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.label
        color: badge.tint
        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold }
    }
}
