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

    // Said only when loading takes a while: a start that is quick shows the
    // next screen without loading any font for this one.
    Timer {
        id: slow
        interval: 400
        running: true
    }
    Loader {
        anchors.centerIn: parent
        active: !slow.running
        sourceComponent: Text {
            textFormat: Text.PlainText
            text: "Chargement..."
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }
}
