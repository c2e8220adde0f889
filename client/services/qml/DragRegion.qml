import QtQuick
import Elvent.Services

// Pressing here moves the window (the title bar is drawn over the content).
MouseArea {
    acceptedButtons: Qt.LeftButton
    onPressed: HostAccess.startDragging()
}
