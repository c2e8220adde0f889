import QtQuick
import Elvent.Services

// Shown while the start-up flow reads storage and restores the session.
Rectangle {
    objectName: "loading-screen"
    color: Theme.background

    DragRegion {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.dragStripHeight
    }

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: "Chargement..."
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
    }
}
