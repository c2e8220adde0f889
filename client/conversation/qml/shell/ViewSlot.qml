import QtQuick

// One view that comes and goes: a dialog of the frame, a panel of the
// channel page. `view` is a Component, or { source, properties, loaded } for
// one compiled only when first shown (see ChatLayout.dialogs).
//
// Taking a view down happens in two steps, so the window never keeps an item
// that is gone: at once, `leaving(item)` lets the owner move the keyboard
// focus out, and the item is hidden and disabled; on a later turn of the
// event loop (after the window has delivered the current event and polished
// what it had queued) the loader releases it. Showing the same view again
// before then keeps the item.
Loader {
    id: slot
    // Whether the view should show now.
    property bool shown: false
    property var view: null
    // The view the loader holds (shown, or on its way out).
    property var held: null
    readonly property bool releasing: !!item && !wants()

    // Before the item hides or goes: the focus must leave it now.
    signal leaving(Item item)
    // The item shows (new, or kept from before).
    signal ready(Item item)

    active: false

    function holds(other) {
        for (let i = other; i; i = i.parent) {
            if (i === slot.item)
                return true
        }
        return false
    }
    function wants() { return shown && !!view }
    function showView(v) {
        if (v && typeof v.source === "string") {
            slot.setSource(v.source, v.properties || {})
        } else {
            slot.source = ""
            slot.sourceComponent = v || null
        }
    }
    function sync() {
        if (wants()) {
            if (held === view && item) {
                item.enabled = true
                item.visible = true
                slot.ready(item)
                return
            }
            if (item)
                slot.leaving(item)
            held = view
            active = true
            showView(view)
        } else if (item) {
            slot.leaving(item)
            // Whatever the owner did, the focus is not left on an item on
            // its way out.
            const w = slot.Window.window
            if (w && holds(w.activeFocusItem))
                slot.forceActiveFocus()
            item.visible = false
            item.enabled = false
            Qt.callLater(slot.release)
        } else {
            held = null
        }
    }
    function release() {
        if (wants())
            return
        active = false
        source = ""
        sourceComponent = null
        held = null
    }
    onShownChanged: sync()
    onViewChanged: sync()
    Component.onCompleted: sync()
    onLoaded: {
        if (held && held.loaded)
            held.loaded(item)
        slot.ready(item)
    }
}
