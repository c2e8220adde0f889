import QtQuick
import Elvent.Services
import Elvent.Conversation

// A dark drop-down drawn in the dialog layer. A press anywhere outside it
// (and outside `anchorItem`, the button that toggles it) closes it; so does
// Escape. Opened, it takes the keyboard focus on its first entry; Up and
// Down move between entries (wrapping), Enter or Space chooses, and when it
// closes with the focus inside, the focus goes back to `anchorItem`.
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

    // The entries that take the focus, in reading order.
    function entries() {
        const out = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (!c.visible || !c.enabled)
                    continue
                if (c.activeFocusOnTab)
                    out.push(c)
                walk(c)
            }
        }
        walk(body)
        return out
    }
    function focusEntry(step, reason) {
        const list = entries()
        if (list.length === 0)
            return
        let at = -1
        for (let i = 0; i < list.length; ++i) {
            if (list[i].activeFocus)
                at = i
        }
        const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length
        list[next].forceActiveFocus(reason === undefined ? Qt.TabFocusReason : reason)
        menu.tookFocus = true
    }
    // Set once the menu moved the focus to an entry: it gives it back when
    // it closes (hiding the entry has already dropped it by then).
    property bool tookFocus: false
    function giveFocusBack() {
        if (!menu.tookFocus)
            return
        menu.tookFocus = false
        if (menu.anchorItem && menu.anchorItem.visible)
            menu.anchorItem.forceActiveFocus(Qt.TabFocusReason)
    }
    // The first entry shows its ring when the menu was opened from the
    // keyboard (its button showed its own).
    function focusFirst() {
        const w = menu.Window.window
        for (let i = w ? w.activeFocusItem : null; i; i = i.parent) {
            if (i === body)
                return // already inside (an entry was chosen from the keyboard)
        }
        if (menu.open)
            menu.focusEntry(1, menu.anchorItem && menu.anchorItem.visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }
    onOpenChanged: {
        if (open)
            Qt.callLater(focusFirst)
        else
            giveFocusBack()
    }
    Component.onCompleted: if (open) Qt.callLater(focusFirst)
    Component.onDestruction: giveFocusBack()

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
        Keys.onUpPressed: menu.focusEntry(-1)
        Keys.onDownPressed: menu.focusEntry(1)
        // Presses on the menu itself stay in the menu.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
    }
}
