import QtQuick
import Elvent.Services
import Elvent.Conversation

// A dark drop-down drawn in the dialog layer. A press anywhere outside it
// (and outside `anchorItem`, the button that toggles it) closes it; so does
// Escape.
Item {
    id: menu
    property bool open: false
    property Item anchorItem
    default property alias content: body.data
    property real menuX: 0
    property real menuY: 0
    property real menuWidth: 200
    property real menuHeight: 0
    signal closeRequested()
    anchors.fill: parent
    visible: open

    // Sees presses outside the menu and lets them through; a press on the
    // toggling button is left to that button, which toggles the menu itself.
    MouseArea {
        anchors.fill: parent
        enabled: menu.open
        acceptedButtons: Qt.AllButtons
        onPressed: (mouse) => {
            mouse.accepted = false
            if (menu.anchorItem) {
                const p = menu.anchorItem.mapFromItem(this, mouse.x, mouse.y)
                if (menu.anchorItem.contains(p))
                    return
            }
            menu.closeRequested()
        }
    }

    Rectangle {
        id: body
        objectName: menu.objectName + "-body"
        x: menu.menuX
        y: menu.menuY
        width: menu.menuWidth
        height: menu.menuHeight
        radius: 8
        color: Theme.menuBackground
        border.color: Theme.menuBorder
        Keys.onEscapePressed: menu.closeRequested()
        // Presses on the menu itself stay in the menu.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
}
