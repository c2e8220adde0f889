import QtQuick
import Elvent.Services

// A day label between two rules.
Item {
    id: root
    property string label: ""
    property color lineColor: Theme.border
    property color textColor: Theme.textMuted
    implicitHeight: 32
    Accessible.role: Accessible.Separator
    Accessible.name: root.label

    Rectangle { anchors { left: parent.left; right: title.left; rightMargin: 12; verticalCenter: parent.verticalCenter } height: 1; color: root.lineColor }
    Text {
        id: title
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: root.label
        color: root.textColor
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
        font.weight: Font.DemiBold
    }
    Rectangle { anchors { left: title.right; leftMargin: 12; right: parent.right; verticalCenter: parent.verticalCenter } height: 1; color: root.lineColor }
}
