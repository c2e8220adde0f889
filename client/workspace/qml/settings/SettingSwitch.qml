import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A pill-shaped on/off switch: indigo when on, grey when off. Announced as a
// toggle (a checkable button, the platform's switch) with its state; a press
// reports the opposite state and leaves showing it to the owner.
FrameButton {
    id: control
    property bool on: false
    signal toggled(bool value)
    implicitWidth: 40
    implicitHeight: 22
    checkable: false
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: control.on
    Accessible.description: control.on ? "activé" : "désactivé"
    onClicked: control.toggled(!control.on)
    background: Rectangle {
        radius: height / 2
        color: control.on ? Theme.indigo : "#4b5563"
        opacity: control.enabled ? 1 : 0.5
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.on ? parent.width - width - 2 : 2
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: Theme.rowAnimationMs } }
        }
    }
    contentItem: Item {}
}
