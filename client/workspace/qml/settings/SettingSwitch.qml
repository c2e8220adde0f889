import QtQuick
import Elvent.Services
import Elvent.Conversation

// A pill-shaped on/off switch: indigo when on, grey when off. Announced as a
// check box with its state (readers say nothing of a push button's); a press
// reports the opposite state and leaves showing it to the owner.
// Made on the plain button: a Qt Quick control sets its own accessible role
// and checked state whenever a reader arrives, and a reader arriving after
// the switch was drawn on then heard an unchecked push button.
PlainButton {
    id: control
    property bool on: false
    // The accessible name (the setting's title).
    property string title
    signal toggled(bool value)
    implicitWidth: 40
    implicitHeight: 22
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: control.on
    Accessible.description: control.on ? "activé" : "désactivé"
    onClicked: control.toggled(!control.on)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.on ? Theme.indigo : Theme.switchOff
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.on ? parent.width - width - 2 : 2
            color: Theme.textOnDark
            Behavior on x { NumberAnimation { duration: Theme.rowAnimationMs } }
        }
    }
    // Keyboard focus ring.
    Rectangle {
        visible: control.visualFocus
        anchors { fill: parent; margins: -3 }
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: Theme.indigo
    }
}
