import QtQuick

// The keyboard focus of a dialog: enter() moves it inside (unless the
// dialog placed it itself), Tab and Shift+Tab past either end wrap around
// inside `container` while it is set and shows, and leave() gives it back to
// `giveBackTo`.
Item {
    id: trap
    property Item container: null
    property Item giveBackTo: null
    // Items outside the container that may hold the focus meanwhile (a menu
    // drawn above the dialog).
    property var exempt: item => false
    property Item lastInside: null
    visible: false

    function within(item, other) {
        for (let i = item; i; i = i.parent) {
            if (i === other)
                return true
        }
        return false
    }
    // Pop-ups of a dialog (a drop-down's list) draw in the window's overlay,
    // outside the dialog's items.
    function inOverlay(item) {
        for (let i = item; i; i = i.parent) {
            if (i.toString().indexOf("QQuickOverlay") === 0)
                return true
        }
        return false
    }
    function focusables() {
        const out = []
        if (!container)
            return out
        const seen = new Set()
        let item = container.nextItemInFocusChain(true)
        while (item && !seen.has(item) && within(item, container)) {
            seen.add(item)
            out.push(item)
            item = item.nextItemInFocusChain(true)
        }
        return out
    }
    function enter() {
        const w = trap.Window.window
        if (!container || !container.visible || !w || within(w.activeFocusItem, container))
            return
        const list = focusables()
        if (list.length > 0)
            list[0].forceActiveFocus(Qt.TabFocusReason)
        else
            container.forceActiveFocus()
    }
    function leave(fallback) {
        lastInside = null
        const back = giveBackTo
        giveBackTo = null
        if (back && back.visible && back.enabled)
            back.forceActiveFocus(Qt.TabFocusReason)
        else if (fallback)
            fallback.forceActiveFocus()
    }
    function follow(focused) {
        // A container on its way out of the window (unparented, hidden)
        // never takes the focus back.
        if (!focused || !container || !container.visible || !container.parent || !container.Window.window)
            return
        if (within(focused, container) || inOverlay(focused)) {
            lastInside = focused
            return
        }
        if (exempt(focused))
            return
        // Tab went past either end of the dialog: wrap around.
        const list = focusables()
        if (list.length === 0)
            return
        const backwards = lastInside === list[0]
        const target = backwards ? list[list.length - 1] : list[0]
        target.forceActiveFocus(backwards ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }
    Connections {
        target: trap.Window.window
        function onActiveFocusItemChanged() { trap.follow(trap.Window.window.activeFocusItem) }
    }
}
