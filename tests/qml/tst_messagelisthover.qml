import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation

// The message list tracks the pointer and the focus for all its rows: the row
// under the pointer shows its toolbar, none does while the list moves, and the
// row holding the focus stays the one that says so when rows come above it.
TestCase {
    id: testCase
    name: "MessageListHover"
    width: 700
    height: 400
    visible: true
    when: windowShown

    // A row as the message model gives it: the record whole, and how the
    // list draws it.
    function messageData(id) {
        return { message: { id: id, content: "Message " + id, senderId: "u1", senderName: "Nom", isAgent: false,
                            isDeleted: false, isSystem: false, editedAt: "", pinned: false, sendState: 0,
                            attachments: [], reactions: [], blocks: [], metadata: ({}), threadRepliesCount: 0 },
                 grouped: false, showDay: false, dayLabel: "", timeText: "10:00", presence: "offline" }
    }

    Component {
        id: listComponent
        MessageList {
            width: 600
            height: 300
            controller: QtObject {
                property var messages: ListModel {}
                property string channelId: "c1"
                signal ownMessageSent()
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
                function rowOf(id) { return -1 }
                Component.onCompleted: {
                    for (let i = 0; i < 60; ++i)
                        messages.append(testCase.messageData("m" + i))
                }
            }
        }
    }

    function openList() {
        const list = createTemporaryObject(listComponent, testCase)
        tryVerify(() => list.firstPositioned)
        const view = findChild(list, "message-list-view")
        waitForRendering(view)
        return { list: list, view: view }
    }
    // The ids of the built rows that count as hovered or show a toolbar.
    function rowsWhere(view, test) {
        const ids = []
        const slots = view.contentItem.children
        for (let i = 0; i < slots.length; ++i) {
            const slot = slots[i]
            if (slot.row && slot.visible && test(slot.row))
                ids.push(slot.row.messageId)
        }
        return ids.sort()
    }
    function hoveredRows(view) {
        return rowsWhere(view, row => row.hovered)
    }
    function rowUnder(view, y) {
        return view.itemAtIndex(view.indexAt(100, view.contentY + y)).row
    }

    function test_pointerHoversTheRowUnderIt() {
        const t = openList()
        for (const y of [60, 200, 120]) {
            mouseMove(t.view, 100, y)
            const row = rowUnder(t.view, y)
            tryCompare(row, "hovered", true)
            compare(hoveredRows(t.view), [row.messageId])
            verify(findChild(row, "message-toolbar") !== null)
        }
        // Keys move the rows under a still pointer.
        t.view.contentY -= 150
        const row = rowUnder(t.view, 120)
        tryCompare(row, "hovered", true)
        compare(hoveredRows(t.view), [row.messageId])
        // Out of the list: nothing is hovered.
        mouseMove(testCase, 650, 350)
        tryVerify(() => hoveredRows(t.view).length === 0)
    }

    function test_noHoverWhileTheListMoves() {
        const t = openList()
        mouseMove(t.view, 100, 150)
        tryVerify(() => hoveredRows(t.view).length === 1)
        t.view.flick(0, 1500)
        tryVerify(() => t.view.moving)
        compare(hoveredRows(t.view), [])
        tryVerify(() => !t.view.moving, 5000)
        tryCompare(rowUnder(t.view, 150), "hovered", true)
    }

    // Indexes shift under rows put above: the row holding the focus keeps
    // saying so, and no other row does.
    function test_focusWithinFollowsItsRow() {
        const t = openList()
        const holder = () => {
            for (let i = testCase.Window.window.activeFocusItem; i; i = i.parent) {
                if (i.objectName.startsWith("message-") && i.messageId !== undefined)
                    return [i.messageId]
            }
            return []
        }
        const row = rowUnder(t.view, 150)
        findChild(row, "avatar").forceActiveFocus(Qt.TabFocusReason)
        compare(holder(), [row.messageId])
        compare(rowsWhere(t.view, row => row.focusWithin), holder())
        const index = t.view.indexAt(100, t.view.contentY + 150)
        for (let i = 0; i < 3; ++i)
            t.list.controller.messages.insert(0, messageData("n" + i))
        tryVerify(() => t.view.itemAtIndex(index) && t.view.itemAtIndex(index).row.messageId !== row.messageId)
        verify(holder().length === 1)
        compare(rowsWhere(t.view, row => row.focusWithin), holder())
        // The focus leaves the list: no row holds it.
        testCase.forceActiveFocus()
        compare(rowsWhere(t.view, row => row.focusWithin), [])
    }
}
