import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions
import Elvent.TestSupport

// The signed-in frame by keyboard alone: dialogs take the focus, keep Tab
// inside and give it back; menus focus their first entry, move with the
// arrows, choose with Enter and close with Escape.
TestCase {
    id: testCase
    IconSet {}
    name: "Keyboard"
    width: 1000
    height: 700
    visible: true
    when: windowShown

    Component {
        id: frame
        Item {
            property alias layout: chatLayout
            anchors.fill: parent
            StartupFlow { id: startupFlow }
            ChatLayout {
                id: chatLayout
                anchors.fill: parent
                flow: startupFlow
                Component { id: agents; AgentsDialog { shell: chatLayout.shell } }
                Component { id: createProject; CreateProjectDialog { shell: chatLayout.shell } }
                dialogs: ({ agents: agents, createProject: createProject })
            }
        }
    }

    AccessibleTree { id: tree }

    // The message list over a stand-in controller: 40 rows of 36 px or more
    // in a 300 px view.
    Component {
        id: listComponent
        Item {
            property alias list: messageList
            property alias before: beforeList
            width: 600
            height: 340
            FrameButton { id: beforeList; objectName: "before-list"; width: 40; height: 40; title: "Avant" }
            MessageList {
                id: messageList
                y: 40
                width: 600
                height: 300
                controller: QtObject {
                    property var messages: ListModel {}
                    property bool hasMore: false
                    property bool loading: false
                    property bool loadingMore: false
                    property string currentUserId: "me"
                    property string baseUrl: ""
                    property string editingMessageId: ""
                    property QtObject reading: QtObject {
                        property bool atBottom: true
                        property int newMessageCount: 0
                        property string unreadMarkerId: ""
                        function firstReachedBottom() {}
                    }
                    property string channelId: "c1"
                    signal ownMessageSent()
                    Component.onCompleted: {
                        for (let i = 0; i < 40; ++i)
                            messages.append({ message: { id: "m" + i, content: "Message " + i, senderId: "u" + (i % 3),
                                                         senderName: "Nom" + (i % 3), isAgent: false, isDeleted: false,
                                                         isSystem: false, editedAt: "", pinned: false, sendState: 0,
                                                         attachments: [], reactions: [], blocks: [], metadata: ({}),
                                                         threadRepliesCount: 0 },
                                              timeText: "10:" + (i < 10 ? "0" : "") + i, grouped: false, showDay: false,
                                              dayLabel: "", presence: "offline" })
                    }
                }
            }
        }
    }

    Component {
        id: barComponent
        ComposerBar { width: 600; y: 400 }
    }

    function focused() { return testCase.Window.window.activeFocusItem }
    function within(item, container) {
        for (let i = item; i; i = i.parent) {
            if (i === container)
                return true
        }
        return false
    }

    function test_dialogKeepsAndGivesBackFocus_data() {
        // Without a session the directory offers only its close button.
        return [{ tag: "agents", dialog: "agents", controls: 1 },
                { tag: "create project", dialog: "createProject", controls: 2 }]
    }
    function test_dialogKeepsAndGivesBackFocus(data) {
        const root = createTemporaryObject(frame, testCase)
        const layout = root.layout.shell.layout
        const opener = findChild(root.layout, "header-agents")
        opener.forceActiveFocus(Qt.TabFocusReason)
        layout.showDialog(data.dialog)
        const dialog = findChild(root.layout, "dialog")
        tryVerify(() => dialog.item && within(focused(), dialog.item))
        const seen = new Set()
        for (let i = 0; i < 25; ++i) {
            keyClick(Qt.Key_Tab)
            verify(within(focused(), dialog.item), "Tab " + i + " left the dialog for " + focused())
            seen.add(focused())
        }
        verify(seen.size >= data.controls, "Tab moves between the dialog's controls")
        for (let i = 0; i < 25; ++i) {
            keyClick(Qt.Key_Backtab)
            verify(within(focused(), dialog.item), "Shift+Tab " + i + " left the dialog for " + focused())
        }
        keyClick(Qt.Key_Escape)
        compare(layout.openDialog, "")
        tryVerify(() => focused() === opener, 1000, "focus back on the opener, not " + focused())
    }

    // name of the anchor, menu as the layout names it, entries in order
    function test_menuByKeyboard_data() {
        return [
            { tag: "create", anchor: "nav-rail-plus", menu: "create",
              entries: ["create-menu-channel", "create-menu-project", "create-menu-direct"] },
            { tag: "status", anchor: "nav-rail-user", menu: "status", entries: ["sign-out"] },
        ]
    }
    function test_menuByKeyboard(data) {
        const root = createTemporaryObject(frame, testCase)
        const layout = root.layout.shell.layout
        const anchor = findChild(root.layout, data.anchor)
        anchor.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(layout.openMenu, data.menu)
        tryVerify(() => focused() && focused().objectName === data.entries[0])
        const n = data.entries.length
        keyClick(Qt.Key_Down)
        compare(focused().objectName, data.entries[1 % n])
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(focused().objectName, data.entries[n - 1]) // wraps to the last
        keyClick(Qt.Key_Escape)
        compare(layout.openMenu, "")
        verify(anchor.activeFocus, "focus back on " + data.anchor)
    }

    function test_enterChoosesAnEntry() {
        const root = createTemporaryObject(frame, testCase)
        const layout = root.layout.shell.layout
        const plus = findChild(root.layout, "nav-rail-plus")
        plus.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryVerify(() => focused() && focused().objectName === "create-menu-channel")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(layout.openMenu, "")
        compare(layout.openDialog, "createProject")
        const dialog = findChild(root.layout, "dialog")
        tryVerify(() => within(focused(), dialog.item))
        keyClick(Qt.Key_Escape)
        tryVerify(() => plus.activeFocus)
    }

    // The composer's attach menu: first entry focused, arrows wrap, Escape
    // gives the focus back to the plus button, Enter chooses.
    function test_attachMenuByKeyboard() {
        const bar = createTemporaryObject(barComponent, testCase)
        const plus = findChild(bar, "attach-menu-button")
        const menu = findChild(bar, "attach-menu")
        const snippet = createTemporaryObject(spyComponent, testCase, { target: bar, signalName: "snippetRequested" })
        plus.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => menu.opened)
        tryVerify(() => focused() && focused().objectName === "attach-upload")
        keyClick(Qt.Key_Up)
        compare(focused().objectName, "attach-snippet")
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "attach-upload")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !menu.visible)
        verify(plus.activeFocus)
        keyClick(Qt.Key_Space)
        tryVerify(() => menu.opened)
        tryVerify(() => focused() && focused().objectName === "attach-upload")
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Return)
        compare(snippet.count, 1)
        tryVerify(() => !menu.visible)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Tab enters the list at the newest row in view; the tree lists rows
    // oldest first; the keys scroll the list.
    function test_messageListByKeyboard() {
        const page = createTemporaryObject(listComponent, testCase)
        const view = findChild(page.list, "message-list-view")
        tryVerify(() => page.list.firstPositioned)
        waitForRendering(view)
        page.before.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        tryVerify(() => focused() && focused().objectName === "message-m39", 1000, "focus on " + focused())

        const rows = tree.nodes(view).filter(n => !n.invisible && /^Nom\d 10:\d\d$/.test(n.name)).map(n => n.name.slice(-2))
        verify(rows.length >= 5, JSON.stringify(rows))
        compare(rows, rows.slice().sort(), "rows in reading order")

        const end = view.contentY
        keyClick(Qt.Key_Up)
        verify(view.contentY < end)
        keyClick(Qt.Key_PageUp)
        verify(view.contentY < end - 200)
        keyClick(Qt.Key_Home)
        tryVerify(() => view.atYBeginning)
        keyClick(Qt.Key_End)
        tryVerify(() => view.atYEnd)

        // Shift+Tab moves back through the rows, never stopping on the list.
        for (let i = 0; i < 6; ++i) {
            keyClick(Qt.Key_Backtab)
            verify(focused() !== view, "Shift+Tab " + i)
        }
    }

    // With the focus on a control inside a row of the list, that control is
    // the one focused node: neither its row nor the list claims the focus.
    function test_focusInsideARowIsTheControls() {
        const page = createTemporaryObject(listComponent, testCase)
        const view = findChild(page.list, "message-list-view")
        tryVerify(() => page.list.firstPositioned)
        waitForRendering(view)
        page.before.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        tryVerify(() => focused() && focused().objectName === "message-m39")
        keyClick(Qt.Key_Tab)
        const inner = focused()
        compare(inner.objectName, "avatar")
        const focusedNodes = tree.nodes(view).filter(n => n.focused)
        compare(focusedNodes.map(n => n.name), ["Nom0"])
        compare(focusedNodes[0].item, inner)
        compare(tree.focusNode(view).item, inner)
        verify(findChild(view, "message-m39").focusWithin)
    }
}
