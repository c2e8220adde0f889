import QtQuick
import Elvent.Services

// The keyboard focus ring, drawn over the control it sits in (made only
// while that control shows keyboard focus).
Loader {
    property Item control: parent
    property real radius: 6
    anchors.fill: parent
    z: 10
    active: !!control && control.visualFocus === true
    sourceComponent: Rectangle {
        radius: parent ? parent.radius : 6
        color: "transparent"
        border.width: 2
        border.color: Theme.indigo
    }
}
