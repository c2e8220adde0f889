import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Elvent.Services
import Elvent.Conversation

// The channel views without a server: the hover toolbar for one's own,
// another's and a deleted message; the reaction picker's search and its place
// over its button; the header's menu in a direct conversation; the side panel
// buttons.
Item {
    id: root
    width: 900
    height: 600

    IconSet {}

    Component {
        id: rowComponent
        MessageRow {
            width: 600
            y: 80
            messageId: "m1"
            content: "Bonjour"
            senderId: "u2"
            senderName: "Ana"
            timeText: "10:00"
            currentUserId: "me"
        }
    }
    Component {
        id: pickerComponent
        ReactionPicker {}
    }
    Component {
        id: headerComponent
        ChannelHeader { width: 900 }
    }
    // The header reads only these from its controller.
    Component {
        id: stubController
        QtObject {
            property var channel: ({ name: "Ana", channelType: "direct", topic: "", membershipsCount: 2,
                                     notificationPreference: "all_messages", isFavorite: false })
            property bool isDirect: channel.channelType === "direct"
            property QtObject pageState: QtObject {
                property int panel: ChannelPageState.NoPanel
                property bool detailsOpen: false
                function togglePanel(p) { panel = panel === p ? ChannelPageState.NoPanel : p }
            }
        }
    }
    Component {
        id: realController
        ChannelController {}
    }

    TestCase {
        name: "ChannelViews"
        when: windowShown

        function toolbarButtons(row) {
            const names = []
            for (const name of ["toolbar-react", "toolbar-pin", "toolbar-unpin", "toolbar-edit", "toolbar-delete"]) {
                const b = findChild(row, name)
                if (b && b.visible)
                    names.push(name)
            }
            return names
        }

        function test_toolbar_data() {
            return [
                { tag: "another's message", props: {}, expected: ["toolbar-react", "toolbar-pin"] },
                { tag: "own message", props: { senderId: "me" },
                  expected: ["toolbar-react", "toolbar-pin", "toolbar-edit", "toolbar-delete"] },
                { tag: "pinned", props: { pinned: true }, expected: ["toolbar-react", "toolbar-unpin"] },
                { tag: "deleted", props: { senderId: "me", isDeleted: true }, expected: [] },
            ]
        }
        function test_toolbar(data) {
            const row = createTemporaryObject(rowComponent, root, data.props)
            verify(row)
            // Reached from the keyboard as from the pointer.
            row.forceActiveFocus()
            tryCompare(row, "hovered", true)
            compare(toolbarButtons(row), data.expected)
        }

        // A person's avatar opens their card from the keyboard; an agent's has no card.
        function test_avatarFromKeyboard_data() {
            return [
                { tag: "person", props: {}, cards: 1 },
                { tag: "agent", props: { isAgent: true }, cards: 0 },
            ]
        }
        function test_avatarFromKeyboard(data) {
            const row = createTemporaryObject(rowComponent, root, data.props)
            const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'userCardRequested' }", root)
            spy.target = row
            const avatar = findChild(row, "avatar")
            verify(avatar)
            compare(avatar.activeFocusOnTab, data.cards === 1)
            avatar.forceActiveFocus()
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            compare(spy.count, data.cards * 2)
            if (data.cards)
                compare(spy.signalArguments[0][1], "u2")
        }

        function test_toolbarOnHover() {
            const row = createTemporaryObject(rowComponent, root, {})
            mouseMove(row, 100, 20)
            tryVerify(() => findChild(row, "toolbar-react") !== null)
            mouseMove(root, 5, 590)
            tryVerify(() => findChild(row, "toolbar-react") === null)
        }

        function test_pickerSearch_data() {
            return [
                { tag: "all", query: "", count: 48 },
                { tag: "thumb", query: "thumb", count: 2 },
                { tag: "nothing", query: "zz", count: 0 },
            ]
        }
        function test_pickerSearch(data) {
            const picker = createTemporaryObject(pickerComponent, root)
            const anchor = createTemporaryQmlObject("import QtQuick; Item { x: 500; y: 400; width: 32; height: 32 }", root)
            picker.openAt(anchor)
            tryCompare(picker, "opened", true)
            const field = findChild(picker.contentItem, "reaction-search")
            const fullHeight = picker.height
            field.text = data.query
            compare(picker.shown.length, data.count)
            // Shorter or not, its lower edge stays 8 px above the button,
            // right edges aligned.
            if (data.count < 48)
                tryVerify(() => picker.height < fullHeight)
            const button = anchor.mapToItem(picker.parent, 0, 0)
            compare(picker.y + picker.height, button.y - 8)
            compare(picker.x + picker.width, button.x + anchor.width)
            const empty = findChild(picker.contentItem, "reaction-no-results")
            compare(empty.visible, data.count === 0)
            if (data.tag === "thumb") {
                verify(findChild(picker.contentItem, "emoji-👍"))
                verify(findChild(picker.contentItem, "emoji-👎"))
            }
            keyClick(Qt.Key_Escape)
            tryCompare(picker, "opened", false)
        }

        function test_noLeaveInDirect() {
            const stub = createTemporaryObject(stubController, root)
            const header = createTemporaryObject(headerComponent, root, { controller: stub })
            mouseClick(findChild(header, "header-more"))
            const menu = findChild(header, "header-more-menu")
            tryCompare(menu, "opened", true)
            compare(findChild(menu.contentItem, "menu-leave").visible, false)
            verify(findChild(menu.contentItem, "menu-details").visible)
            stub.channel = { name: "general", channelType: "public", topic: "", membershipsCount: 3,
                             notificationPreference: "all_messages", isFavorite: false }
            compare(findChild(menu.contentItem, "menu-leave").visible, true)
        }

        function test_panelButtons() {
            const controller = createTemporaryObject(realController, root)
            const header = createTemporaryObject(headerComponent, root, { controller: controller })
            const members = findChild(header, "header-members")
            const pins = findChild(header, "header-pins")
            mouseClick(members)
            compare(controller.pageState.panel, ChannelPageState.Members)
            compare(members.pressedLook, true)
            mouseClick(pins) // replaces the members panel
            compare(controller.pageState.panel, ChannelPageState.Pins)
            compare(members.pressedLook, false)
            mouseClick(pins) // closes it
            compare(controller.pageState.panel, ChannelPageState.NoPanel)
            // Space on the focused button works as a press.
            members.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(controller.pageState.panel, ChannelPageState.Members)
        }
    }
}
