import QtQuick

// Under a dialog that owns the window: the pointer's hover stops here, so
// nothing behind the dialog reacts to it (a message row would show its
// toolbar). Presses and the wheel are left to the dialog's own backdrop.
MouseArea {
    objectName: "modal-shield"
    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    Accessible.ignored: true
}
