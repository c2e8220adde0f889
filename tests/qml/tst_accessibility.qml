import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation
import Elvent.TestSupport

// What assistive technology reads from the message views: every text a
// reader sees is in the tree, in plain words; hidden items are not; rows are
// named after their sender and time; states are announced.
Item {
    id: root
    width: 900
    height: 900

    IconSet {}
    AccessibleTree { id: tree }

    Component {
        id: blocksComponent
        BlockList {
            width: 560
            messageId: "m1"
            currentUserId: "u1"
            interactive: true
            blocks: [
                { type: "header", text: "Sondage du jour" },
                { type: "section", text: "Choisissez **un** format", fields: [{ text: "3 votes" }] },
                { type: "context", elements: [{ text: "Clos demain", icon: "clock" }] },
                { type: "progress", done: 3, total: 8 },
                { type: "actions", blockId: "a1", elements: [{ actionId: "ok", text: "Valider" }] },
                { type: "form", blockId: "f1", submitLabel: "Envoyer", fields: [
                    { key: "t", type: "text", label: "Titre", required: true },
                    { key: "c", type: "checkbox", label: "J'accepte" }
                ] }
            ]
        }
    }

    Component {
        id: rowComponent
        MessageRow {
            width: 600
            messageId: "m1"
            senderId: "u2"
            senderName: "Ana"
            timeText: "10:41"
            currentUserId: "me"
        }
    }

    TestCase {
        name: "Accessibility"
        when: windowShown

        function nodeNamed(item, name) {
            return tree.nodes(item).find(n => n.name === name)
        }

        function test_blockTexts() {
            const list = createTemporaryObject(blocksComponent, root)
            waitForRendering(list)
            compare(tree.unreadTexts(list), [])
            compare(tree.hiddenNodes(list), [])
            const names = tree.names(list)
            for (const text of ["Sondage du jour", "Choisissez un format", "3 votes", "Clos demain", "3/8 — 38%"])
                verify(names.indexOf(text) >= 0, text + " in " + JSON.stringify(names))

            // A required field's error is read once it shows, and not before.
            const error = findChild(list, "block-form-error-t")
            verify(!tree.node(error).name)
            mouseClick(findChild(list, "block-form-submit"))
            tryVerify(() => error.visible)
            compare(tree.node(error).name, error.text)
            compare(tree.hiddenNodes(list), [])
        }

        function test_messageBody_data() {
            return [
                { tag: "marks", props: { content: "Voici le **CSV** :\n- premier point\n- second" },
                  name: "Ana 10:41", body: "Voici le CSV :\npremier point\nsecond" },
                { tag: "deleted", props: { content: "[deleted]", isDeleted: true },
                  name: "Ana 10:41", body: "Ce message a été supprimé." },
                { tag: "bot form for me", props: { isSystem: true, senderId: "me", senderName: "Moi", content: "",
                                                   blocks: [{ type: "header", text: "Demande" }] },
                  name: "elventBot 10:41", body: "" },
            ]
        }
        function test_messageBody(data) {
            const row = createTemporaryObject(rowComponent, root, data.props)
            waitForRendering(row)
            const nodes = tree.nodes(row)
            compare(nodes[0].name, data.name)
            if (data.body !== "")
                verify(nodes.some(n => n.name === data.body), JSON.stringify(tree.names(row)))
            compare(tree.unreadTexts(row), [])
            compare(tree.hiddenNodes(row), [])
        }

        // The focus assistive technology reads is the control that has it:
        // the row when the row has it, then each control inside it in turn,
        // and only that one node is focused (the row does not claim it too).
        function test_focusReportedOnTheControl() {
            const row = createTemporaryObject(rowComponent, root, { content: "Bonjour" })
            waitForRendering(row)
            const focusedNames = () => tree.nodes(row).filter(n => n.focused).map(n => n.name)
            row.forceActiveFocus(Qt.TabFocusReason)
            compare(tree.focusNode(row).name, "Ana 10:41")
            compare(focusedNames(), ["Ana 10:41"])
            const seen = []
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Tab)
                const item = row.Window.window.activeFocusItem
                verify(item !== row && row.focusWithin, "Tab " + i + " on " + item)
                const node = tree.focusNode(row)
                compare(node.item, item, "focus child " + node.name)
                verify(node.name.length > 0 && node.focusable, node.name + " focusable: " + node.focusable)
                compare(focusedNames(), [node.name])
                seen.push(node.name)
            }
            compare(seen[0], "Ana") // the avatar opens the card
            verify(seen.indexOf("React") >= 0, JSON.stringify(seen))
        }

        // The row's toolbar shows on hover or focus: its hidden buttons are
        // not listed, the shown ones are.
        function test_toolbarButtonsFollowVisibility() {
            const row = createTemporaryObject(rowComponent, root, { content: "Bonjour" })
            mouseMove(row, 100, 20)
            tryVerify(() => findChild(row, "message-toolbar"))
            const names = tree.names(row)
            verify(names.indexOf("Edit") < 0, JSON.stringify(names)) // not the user's message
            verify(names.indexOf("React") >= 0, JSON.stringify(names))
            compare(tree.hiddenNodes(row), [])
        }
    }
}
