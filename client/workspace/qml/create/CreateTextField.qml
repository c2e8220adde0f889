import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// A one-line field of the dark creation dialogs; named by its placeholder
// unless given a name.
TextField {
    id: field
    property string accessibleName: placeholderText
    color: Theme.textOnDark
    placeholderTextColor: Theme.sidebarMuted
    selectionColor: Theme.indigo
    font { family: Theme.fontFamily; pixelSize: 14 }
    leftPadding: 10
    rightPadding: 10
    implicitHeight: 38
    Accessible.name: accessibleName
    background: Rectangle {
        radius: 8
        color: Theme.sidebarBackground
        border.color: field.activeFocus ? Theme.indigo : Theme.menuBorder
    }
}
