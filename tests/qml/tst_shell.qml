import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The signed-in frame over a real (not started) start-up flow: the search
// shortcut and its hint, the drafts page's trash, and a sidebar group's collapsed state
// kept across a restart.
TestCase {
    id: testCase
    name: "Shell"
    width: 1000
    height: 700
    visible: true
    when: windowShown

    Component {
        id: frame
        Item {
            property alias flow: startupFlow
            property alias layout: chatLayout
            anchors.fill: parent
            StartupFlow { id: startupFlow }
            ChatLayout { id: chatLayout; anchors.fill: parent; flow: startupFlow }
        }
    }

    // The frame with a message row in it, under the dialog layer, and a
    // dialog drawn as the real ones are: a dimmed backdrop that closes on a
    // press, over the whole frame.
    Component {
        id: backdropDialog
        Item {
            id: d
            signal closeRequested()
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                color: "#80000000"
                MouseArea { anchors.fill: parent; onClicked: d.closeRequested() }
            }
        }
    }
    Component {
        id: frameWithRow
        Item {
            property alias layout: chatLayout
            property alias row: row
            anchors.fill: parent
            StartupFlow { id: startupFlow }
            ChatLayout { id: chatLayout; anchors.fill: parent; flow: startupFlow; dialogs: ({ probe: backdropDialog }) }
            MessageRow {
                id: row
                parent: chatLayout
                x: 300; y: 200; width: 600
                messageId: "m1"; content: "Bonjour"; senderId: "u2"; senderName: "Ana"; timeText: "10:00"; currentUserId: "me"
            }
        }
    }
    Component {
        id: frameWithBanner
        Item {
            property alias layout: chatLayout
            anchors.fill: parent
            StartupFlow { id: startupFlow }
            ChatLayout {
                id: chatLayout
                anchors.fill: parent
                flow: startupFlow
                dialogs: ({ probe: backdropDialog })
                banner: Component { Rectangle { objectName: "probe-banner"; implicitHeight: 52; color: "#eef2ff" } }
            }
        }
    }
    // The channel's details dialog covers the whole window on its own.
    Component {
        id: detailsWithRow
        Item {
            property alias row: row
            property alias details: details
            anchors.fill: parent
            MessageRow {
                id: row
                x: 300; y: 200; width: 600
                messageId: "m1"; content: "Bonjour"; senderId: "u2"; senderName: "Ana"; timeText: "10:00"; currentUserId: "me"
            }
            ChannelDetailsDialog { id: details; visible: false }
        }
    }

    // A group header with its state as the home list gives it.
    Component {
        id: group
        SidebarGroup {
            id: g
            property bool defaultCollapsed: false
            property bool ready: true
            width: 256
            title: "Canaux"
            iconName: "hash"
            sectionState: SectionState { key: g.key; defaultCollapsed: g.defaultCollapsed; ready: g.ready }
        }
    }

    function test_searchShortcut() {
        const root = createTemporaryObject(frame, testCase)
        const layout = root.layout.shell.layout
        // The header's hint names the keys as they read on this system, each
        // label inside its key.
        const hint = findChild(root.layout, "search-key-hint")
        verify(hint.visible)
        const keys = []
        for (let i = 0; i < hint.children.length; ++i) {
            const key = hint.children[i]
            if (key.modelData === undefined)
                continue
            keys.push(key.children[0].text)
            verify(key.width >= key.children[0].implicitWidth, key.children[0].text)
        }
        compare(keys.join(" "), "Ctrl K")
        verify(!layout.searchOpen)
        keyClick(Qt.Key_K, Qt.ControlModifier | Qt.ShiftModifier)
        verify(!layout.searchOpen)
        keyClick(Qt.Key_K, Qt.ControlModifier)
        verify(layout.searchOpen)
        keyClick(Qt.Key_K, Qt.ControlModifier)
        verify(!layout.searchOpen)
    }

    // The plus button toggles the create menu; a press outside or Escape
    // closes it; an entry closes it and opens its dialog by name.
    function test_createMenu() {
        const root = createTemporaryObject(frame, testCase)
        const layout = root.layout.shell.layout
        const plus = findChild(root.layout, "nav-rail-plus")
        mouseClick(plus)
        compare(layout.openMenu, "create")
        mouseClick(plus)
        compare(layout.openMenu, "")
        mouseClick(plus)
        mousePress(root.layout, 700, 400)
        mouseRelease(root.layout, 700, 400)
        compare(layout.openMenu, "")
        mouseClick(plus)
        keyClick(Qt.Key_Escape)
        compare(layout.openMenu, "")
        mouseClick(plus)
        const entry = findChild(root.layout, "create-menu-project")
        verify(entry.visible)
        compare(entry.Accessible.name, "Nouveau projet")
        mouseClick(entry)
        compare(layout.openMenu, "")
        compare(layout.openDialog, "createProject")
    }

    // While a dialog owns the window, the rows behind it take no hover: no
    // toolbar shows, whether the pointer comes over a row or was already
    // there when the dialog opened; once it closes, hovering works again.
    function test_noHoverUnderADialog_data() {
        return [
            { tag: "dialog layer", frame: frameWithRow },
            { tag: "channel details", frame: detailsWithRow },
        ]
    }
    function test_noHoverUnderADialog(data) {
        const root = createTemporaryObject(data.frame, testCase)
        const row = root.row
        const show = on => {
            if (root.details)
                root.details.visible = on
            else if (on)
                root.layout.shell.layout.showDialog("probe")
            else
                root.layout.shell.layout.closeDialog()
        }
        mouseMove(row, 100, 20)
        tryVerify(() => findChild(row, "message-toolbar") !== null)
        show(true)
        tryVerify(() => findChild(row, "message-toolbar") === null)
        verify(!row.hovered)
        mouseMove(row, 120, 24)
        mouseMove(row, 140, 30)
        wait(50)
        verify(!row.hovered)
        verify(findChild(row, "message-toolbar") === null)
        show(false)
        mouseMove(row, 100, 20)
        tryVerify(() => findChild(row, "message-toolbar") !== null)
    }

    // A draft saved while typing and gone after the send: the drafts row
    // comes and goes in a place kept for it, and no row below it moves.
    // A dialog's backdrop dims the notification banner with the rest.
    function test_dialogDimsTheBanner() {
        const root = createTemporaryObject(frameWithBanner, testCase)
        const banner = findChild(root.layout, "probe-banner")
        tryVerify(() => banner && banner.visible && banner.height > 0)
        waitForRendering(root)
        const at = banner.mapToItem(root, banner.width / 2, banner.height / 2)
        const before = grabImage(root).pixel(at.x, at.y)
        root.layout.shell.layout.showDialog("probe")
        tryVerify(() => findChild(root.layout, "dialog").item !== null)
        waitForRendering(root)
        const after = grabImage(root).pixel(at.x, at.y)
        verify(after.r < before.r * 0.7 && after.g < before.g * 0.7, "the banner is dimmed: " + before + " then " + after)
    }

    function test_draftsRowMovesNoOtherRow() {
        const root = createTemporaryObject(frame, testCase)
        const shell = root.layout.shell
        const sidebar = findChild(root.layout, "sidebar-home")
        tryVerify(() => findChild(sidebar, "sidebar-directory") !== null)
        const directory = findChild(sidebar, "sidebar-directory")
        const unread = findChild(sidebar, "sidebar-unread")
        waitForRendering(sidebar)
        const yBefore = directory.mapToItem(sidebar, 0, 0).y
        verify(findChild(sidebar, "sidebar-drafts") === null)
        verify(yBefore - (unread.mapToItem(sidebar, 0, 0).y + unread.height) >= Theme.rowHeight - 0.5, "a place is kept")

        shell.chatStore.setDraft("elvent_draft_0a1b", "à finir")
        tryVerify(() => findChild(sidebar, "sidebar-drafts") !== null)
        waitForRendering(sidebar)
        const drafts = findChild(sidebar, "sidebar-drafts")
        compare(directory.mapToItem(sidebar, 0, 0).y, yBefore)
        verify(drafts.mapToItem(sidebar, 0, 0).y + drafts.height <= yBefore + 0.5, "the drafts row stands in the place kept")

        shell.chatStore.removeDraft("elvent_draft_0a1b")
        tryCompare(shell.sidebar, "draftCount", 0)
        waitForRendering(sidebar)
        compare(findChild(sidebar, "sidebar-directory").mapToItem(sidebar, 0, 0).y, yBefore)
    }

    function test_draftTrashRemovesWithoutOpening() {
        const root = createTemporaryObject(frame, testCase)
        const shell = root.layout.shell
        shell.chatStore.setDraft("elvent_draft_0a1b", "à **finir**")
        shell.chatStore.setDraft("elvent_draft_0c2d", "autre")
        shell.router.navigate("/drafts")
        const page = findChild(root.layout, "drafts-page")
        verify(page)
        tryCompare(findChild(page, "drafts-list"), "count", 2)
        verify(!findChild(page, "drafts-empty").visible)

        const list = findChild(page, "drafts-list")
        const row = list.itemAtIndex(0)
        compare(row.channelName, "0a1b") // not in the store: its id
        mouseMove(row, 20, 10)
        const trash = findChild(row, "draft-trash")
        tryCompare(trash, "opacity", 1)
        mouseClick(trash)
        tryCompare(list, "count", 1)
        compare(shell.router.path, "/drafts")
        compare(shell.sidebar.draftCount, 1)

        // The keyboard reaches the trash too.
        tryVerify(() => list.itemAtIndex(0) && list.itemAtIndex(0).draftKey === "elvent_draft_0c2d")
        const last = list.itemAtIndex(0)
        const lastTrash = findChild(last, "draft-trash")
        lastTrash.forceActiveFocus()
        verify(lastTrash.activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(list, "count", 0)
        verify(findChild(page, "drafts-empty").visible)
        compare(findChild(page, "drafts-empty").Accessible.name, "Aucun brouillon")
        compare(shell.router.path, "/drafts")
    }

    function test_groupCollapsedStateSurvivesRestart() {
        let g = createTemporaryObject(group, testCase, { key: "qmltest-channels" })
        verify(!g.collapsed)
        mouseClick(findChild(g, "section-toggle-qmltest-channels"))
        verify(g.collapsed)
        g.destroy()
        wait(0)
        g = createTemporaryObject(group, testCase, { key: "qmltest-channels" })
        verify(g.collapsed)
        keyClick(Qt.Key_Space) // focus is not on it: nothing changes
        findChild(g, "section-toggle-qmltest-channels").forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(!g.collapsed)
    }

    // Favourites start collapsed when there are none once the list has
    // loaded, and stay so when some arrive later, until the user opens the
    // group. Shown before the load, the group keeps nothing and takes the
    // default the loaded list gives.
    function test_favoritesDefaultIsStoredAtOnce() {
        let g = createTemporaryObject(group, testCase, { key: "qmltest-favorites", defaultCollapsed: true })
        verify(g.collapsed)
        g.destroy()
        wait(0)
        g = createTemporaryObject(group, testCase, { key: "qmltest-favorites", defaultCollapsed: false })
        verify(g.collapsed)
    }
    function test_favoritesDefaultWaitsForTheLoad() {
        let g = createTemporaryObject(group, testCase,
                                      { key: "qmltest-favorites-load", defaultCollapsed: true, ready: false })
        verify(g.collapsed)
        // The load brings a favourite.
        g.defaultCollapsed = false
        g.ready = true
        verify(!g.collapsed)
        // Kept from then on: favourites all removed, or a restart with none.
        g.defaultCollapsed = true
        verify(!g.collapsed)
        g.destroy()
        wait(0)
        g = createTemporaryObject(group, testCase, { key: "qmltest-favorites-load", defaultCollapsed: true })
        verify(!g.collapsed)
    }
}
