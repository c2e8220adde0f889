import QtQuick
import Elvent.Services
import Elvent.Conversation

// The frame's keyboard: F6 and Shift+F6 move between its regions (rail,
// sidebar, header, messages, composer), and the shortcuts the "Raccourcis
// clavier" sheet lists. They work wherever the focus is in the frame and none
// acts while a dialog or a menu holds the keyboard: `free` is the one rule.
Item {
    id: keys
    required property ShellState shell
    property Item rail: null
    property Item sidebar: null
    property Item headerBar: null
    // The routed page (a channel page offers frameRegions(), scrollMessages()
    // and dialogOpen; other pages only the header bar above them).
    property Item page: null
    // A dialog of the frame's own layer holds the keyboard.
    property bool dialogShown: false
    readonly property bool free: !dialogShown && shell.layout.openDialog === "" && shell.layout.openMenu === ""
                                 && !(page && page.dialogOpen === true)
    visible: false

    // What the sheet lists, in its order: the keys as drawn and the text's key.
    readonly property var entries: {
        const shift = Tr.t("common.shortcuts.shift"), ctrl = Tr.t("common.shortcuts.control")
        return [
            { id: "nextRegion", keys: ["F6"], text: Tr.t("common.shortcuts.nextRegion") },
            { id: "previousRegion", keys: [shift, "F6"], text: Tr.t("common.shortcuts.previousRegion") },
            { id: "previousChannel", keys: ["Alt", "↑"], text: Tr.t("common.shortcuts.previousChannel") },
            { id: "nextChannel", keys: ["Alt", "↓"], text: Tr.t("common.shortcuts.nextChannel") },
            { id: "previousUnread", keys: ["Alt", shift, "↑"], text: Tr.t("common.shortcuts.previousUnread") },
            { id: "nextUnread", keys: ["Alt", shift, "↓"], text: Tr.t("common.shortcuts.nextUnread") },
            { id: "unread", keys: [ctrl, shift, "A"], text: Tr.t("common.shortcuts.unread") },
            { id: "pageUp", keys: [Tr.t("common.shortcuts.pageUpKey")], text: Tr.t("common.shortcuts.pageUp") },
            { id: "pageDown", keys: [Tr.t("common.shortcuts.pageDownKey")], text: Tr.t("common.shortcuts.pageDown") },
            { id: "editLast", keys: ["↑"], text: Tr.t("common.shortcuts.editLast") },
            { id: "search", keys: [ctrl, "K"], text: Tr.t("common.shortcuts.search") },
            { id: "sheet", keys: [ctrl, "/"], text: Tr.t("common.shortcuts.sheet") },
            { id: "zoomIn", keys: [ctrl, "+"], text: Tr.t("common.shortcuts.zoomIn") },
            { id: "zoomOut", keys: [ctrl, "-"], text: Tr.t("common.shortcuts.zoomOut") },
            { id: "zoomReset", keys: [ctrl, "0"], text: Tr.t("common.shortcuts.zoomReset") }
        ]
    }

    Shortcut {
        sequences: ["F6"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.cycle(1)
    }
    Shortcut {
        sequences: ["Shift+F6"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.cycle(-1)
    }
    Shortcut {
        sequences: ["Alt+Up"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.step(-1, false)
    }
    Shortcut {
        sequences: ["Alt+Down"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.step(1, false)
    }
    Shortcut {
        sequences: ["Alt+Shift+Up"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.step(-1, true)
    }
    Shortcut {
        sequences: ["Alt+Shift+Down"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.step(1, true)
    }
    // The unread view is not there yet: the first channel asking for
    // attention stands in for it.
    Shortcut {
        sequences: ["Ctrl+Shift+A"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.open(keys.shell.sidebar.firstUnreadChannel(keys.shell.activeChannelId))
    }
    // Only while the messages show: elsewhere the keys stay with the view
    // that has the focus.
    Shortcut {
        sequences: ["PgUp"]
        context: Qt.WindowShortcut
        enabled: keys.free && !!keys.page && keys.page.messagesShown === true
        onActivated: keys.page.scrollMessages(-1)
    }
    Shortcut {
        sequences: ["PgDown"]
        context: Qt.WindowShortcut
        enabled: keys.free && !!keys.page && keys.page.messagesShown === true
        onActivated: keys.page.scrollMessages(1)
    }
    Shortcut {
        sequences: ["Ctrl+/"]
        context: Qt.WindowShortcut
        enabled: keys.free
        onActivated: keys.shell.layout.showDialog("shortcuts")
    }
    // The interface's zoom, also while a dialog shows: it changes nothing the
    // dialog holds. Control+= is the same key as Control++ without Shift.
    Shortcut {
        sequences: ["Ctrl++", "Ctrl+="]
        context: Qt.WindowShortcut
        onActivated: Appearance.zoomIn()
    }
    Shortcut {
        sequences: ["Ctrl+-"]
        context: Qt.WindowShortcut
        onActivated: Appearance.zoomOut()
    }
    Shortcut {
        sequences: ["Ctrl+0"]
        context: Qt.WindowShortcut
        onActivated: Appearance.resetZoom()
    }

    function open(channelId) {
        if (channelId.length > 0)
            shell.router.navigate("/channels/" + channelId)
    }
    function step(direction, unreadOnly) {
        if (sidebar)
            open(sidebar.channelAfter(shell.activeChannelId, direction, unreadOnly))
    }

    function within(item, other) {
        for (let i = item; i; i = i.parent) {
            if (i === other)
                return true
        }
        return false
    }
    function usable(item) {
        return !!item && item.visible && item.enabled && item.Window.window === keys.Window.window
    }
    // The first control of `area` in Tab order, or null.
    function firstControl(area) {
        if (!usable(area))
            return null
        const first = area.nextItemInFocusChain(true)
        return first && first !== area && within(first, area) && usable(first) ? first : null
    }

    // The regions that show, in F6 order: { name, areas, enter() }. A region
    // is entered at its last focus, else at its first control; the messages
    // at the newest row in view (rows are reused for other messages), the
    // composer in its editor.
    function regions() {
        const parts = page && typeof page.frameRegions === "function" ? page.frameRegions() : ({})
        const out = []
        const add = (name, areas, enter) => {
            areas = areas.filter(a => usable(a))
            if (areas.length > 0)
                out.push({ name: name, areas: areas, enter: enter })
        }
        const general = name => (() => {
            const region = out.find(r => r.name === name)
            const last = remembered[name]
            if (usable(last) && region.areas.some(a => within(last, a))) {
                last.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
            for (const area of region.areas) {
                const first = firstControl(area)
                if (first) {
                    first.forceActiveFocus(Qt.TabFocusReason)
                    return true
                }
            }
            return false
        })
        add("rail", [rail], general("rail"))
        add("sidebar", [sidebar], general("sidebar"))
        // The channel's header first: the frame's bar is one Shift+Tab above it.
        add("header", (parts.header || []).concat([headerBar]), general("header"))
        if (parts.messages)
            add("messages", [parts.messages], () => parts.messages.takeFocus())
        if (parts.composer) {
            add("composer", [parts.composer], () => {
                const last = remembered.composer
                if (usable(last) && within(last, parts.composer))
                    last.forceActiveFocus(Qt.TabFocusReason)
                else
                    parts.composer.focusEditor()
                return true
            })
        }
        if (parts.panel)
            add("panel", [parts.panel], general("panel"))
        return out
    }
    function regionOf(list, item) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i].areas.some(a => within(item, a)))
                return i
        }
        return -1
    }
    // Moves the focus `direction` regions on (1 or -1), around the ends,
    // past regions that take none.
    function cycle(direction) {
        const list = regions()
        if (list.length === 0)
            return
        const w = keys.Window.window
        const at = regionOf(list, w ? w.activeFocusItem : null)
        let i = at >= 0 ? at : (direction > 0 ? -1 : list.length)
        for (let tried = 0; tried < list.length; ++tried) {
            i = (i + direction + list.length) % list.length
            if (i !== at && list[i].enter())
                return
        }
    }

    // The last focus in each region (not the messages').
    property var remembered: ({})
    Connections {
        target: keys.Window.window
        function onActiveFocusItemChanged() {
            if (!keys.free)
                return
            const focused = keys.Window.window.activeFocusItem
            if (!focused)
                return
            const list = keys.regionsForMemory()
            const i = keys.regionOf(list, focused)
            if (i >= 0 && list[i].name !== "messages")
                keys.remembered[list[i].name] = focused
        }
    }
    function regionsForMemory() {
        const parts = page && typeof page.frameRegions === "function" ? page.frameRegions() : ({})
        return [{ name: "rail", areas: [rail] }, { name: "sidebar", areas: [sidebar] },
                { name: "header", areas: (parts.header || []).concat([headerBar]) },
                { name: "messages", areas: parts.messages ? [parts.messages] : [] },
                { name: "composer", areas: parts.composer ? [parts.composer] : [] },
                { name: "panel", areas: parts.panel ? [parts.panel] : [] }]
    }
}
