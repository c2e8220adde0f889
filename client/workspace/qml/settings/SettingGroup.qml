import QtQuick
import Elvent.Services

// A framed group of preference rows under its title in small capitals.
Column {
    id: group
    property string title
    default property alias rows: frame.data
    width: parent ? parent.width : implicitWidth
    spacing: 6
    Text {
        textFormat: Text.PlainText
        text: group.title
        font.capitalization: Font.AllUppercase
        color: Theme.sidebarMuted
        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; letterSpacing: 0.6 }
        Accessible.role: Accessible.Heading
        Accessible.name: group.title
    }
    Rectangle {
        width: parent.width
        height: frame.implicitHeight
        radius: 8
        color: Theme.panelSunken
        border.color: Theme.menuBorder
        Column {
            id: frame
            width: parent.width
        }
    }
}
