import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation

// The composer's keys through the real text item: suggestions take Enter,
// Escape gives it back, ArrowUp edits the last message only when blank, and
// a send runs once with the written text.
Item {
    id: top
    width: 600
    height: 400

    IconSet {}
    QtObject {
        id: owner
        property var sent: []
        property int editLast: 0
        property int typed: 0
        function send(text, ids) { sent.push(text) }
        function editLastMessage() { editLast++ }
        property QtObject typing: QtObject { function input() { owner.typed++ } }
    }

    Composer {
        id: composer
        width: 600
        y: 200
        channelId: "c1"
        controller: owner
    }
    // A channel page that goes and comes back (the drafts page in between).
    Loader {
        id: reopened
        active: false
        width: 600
        y: 300
        sourceComponent: Composer { channelId: "d1"; controller: owner }
    }
    Loader {
        id: inlineLoader
        active: false
        width: 400
        y: 20
        sourceComponent: MessageEditor {
            channelId: "c1"
            initialText: "avant"
        }
    }

    TestCase {
        name: "Composer"
        when: windowShown

        function field() { return findChild(composer, "rich-editor-field") }
        function init() {
            owner.sent = []
            owner.editLast = 0
            findChild(composer, "composer-editor").controller.clear()
            field().forceActiveFocus()
        }
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_enterWithOpenEmptySuggestion() {
            type("@al")
            keyClick(Qt.Key_Return)
            compare(owner.sent.length, 0)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(owner.sent, ["@al"])
            verify(owner.typed > 0)
        }

        function test_arrowUp_data() {
            return [
                { tag: "empty", text: "", asked: 1 },
                { tag: "spaces only", text: "  ", asked: 1 },
                { tag: "with text", text: "a", asked: 0 },
            ]
        }
        function test_arrowUp(data) {
            type(data.text)
            keyClick(Qt.Key_Up)
            compare(owner.editLast, data.asked)
        }

        function test_shiftEnterBreaksAndEnterSends() {
            type("**gras** un")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            type("deux")
            keyClick(Qt.Key_Return)
            compare(owner.sent, ["**gras** un\ndeux"])
            verify(findChild(composer, "composer-editor").controller.empty)
        }

        // The formatting toolbar from the keyboard alone: the toggle shows it,
        // a button takes Space and hands the focus back to the editor, and
        // what is typed then carries the format.
        function test_toolbarFromKeyboard_data() {
            return [
                { tag: "bold", button: "format-bold", written: "**gras**" },
                { tag: "italic", button: "format-italic", written: "*gras*" },
                { tag: "strike", button: "format-strike", written: "~~gras~~" },
                { tag: "inline code", button: "format-code", written: "`gras`" },
                { tag: "bullet list", button: "format-bullet-list", written: "- gras" },
                { tag: "quote", button: "format-quote", written: "> gras" },
            ]
        }
        function test_toolbarFromKeyboard(data) {
            composer.toolbarShown = false
            findChild(composer, "formatting-toggle").forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(composer.toolbarShown)
            findChild(composer, data.button).forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => field().activeFocus)
            type("gras")
            keyClick(Qt.Key_Return)
            compare(owner.sent, [data.written])
        }

        // An emoji chosen in the picker goes in at the caret.
        function test_emojiInsertedAtCaret() {
            type("ab")
            const editor = findChild(composer, "composer-editor")
            editor.controller.setCaret(1)
            findChild(composer, "emoji-button").forceActiveFocus()
            keyClick(Qt.Key_Space)
            const picker = findChild(composer, "emoji-picker")
            tryVerify(() => picker.opened)
            const heart = findChild(picker.contentItem, "emoji-❤️")
            verify(heart)
            heart.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => !picker.visible)
            compare(editor.controller.toText(), "a❤️b")
        }

        // A composer made afresh for a channel shows its stored draft and
        // keeps it: completing the text item must not empty the draft.
        function test_draftKeptWhenTheComposerComesBack() {
            reopened.active = true
            findChild(reopened.item, "rich-editor-field").forceActiveFocus()
            type("brouillon")
            reopened.active = false
            wait(50) // the page is gone
            reopened.active = true
            compare(findChild(reopened.item, "composer-editor").controller.toText(), "brouillon")
            wait(800) // past the draft delay
            reopened.active = false
            wait(50)
            reopened.active = true
            compare(findChild(reopened.item, "composer-editor").controller.toText(), "brouillon")
            findChild(reopened.item, "composer-editor").controller.clear()
            reopened.active = false
        }

        // The inline editor offers suggestions; Escape cancels the edit at
        // once, closing a list that shows with it.
        function test_inlineEditorEscape_data() {
            return [
                { tag: "command list open", keys: [[Qt.Key_Return, Qt.ShiftModifier], "/"], listShown: true },
                { tag: "people, nothing to show", keys: [" ", "@"], listShown: false },
            ]
        }
        function cleanup() { inlineLoader.active = false }
        function test_inlineEditorEscape(data) {
            inlineLoader.active = true
            let cancels = 0
            inlineLoader.item.cancelled.connect(() => { cancels++ })
            const editor = findChild(inlineLoader.item, "message-editor-field")
            tryVerify(() => editor.textArea.activeFocus)
            for (const k of data.keys) {
                if (Array.isArray(k))
                    keyClick(k[0], k[1])
                else
                    keyClick(k)
            }
            verify(editor.controller.triggerKind.length > 0)
            if (data.listShown)
                tryVerify(() => editor.popupOpen)
            keyClick(Qt.Key_Escape)
            compare(cancels, 1)
            verify(!editor.popupOpen)
        }

        // A long file name gets the chip's room, cut in the middle, and is
        // whole in the accessible name (and the tooltip).
        function test_attachmentNameGetsTheChipsRoom() {
            const fileName = "rapport-annuel-2026-version-finale-relue.pdf"
            composer.addFiles([Qt.resolvedUrl("file:///nulle-part/" + fileName)])
            tryVerify(() => findChild(composer, "attachment-name") !== null)
            const name = findChild(composer, "attachment-name")
            verify(name.width > 90)
            verify(name.truncated)
            const chip = name.parent.parent.parent
            compare(chip.Accessible.name, fileName)
            mouseClick(findChild(composer, "remove-attachment"))
            tryVerify(() => findChild(composer, "attachment-name") === null)
        }

        // The text item draws only the lines in view: a long draft scrolled
        // to its end still shows its last lines.
        function test_longDraftDrawnWhereScrolled() {
            let lines = []
            for (let i = 0; i < 400; ++i)
                lines.push("ligne numéro " + i + " du brouillon")
            const editor = findChild(composer, "composer-editor")
            editor.controller.setText(lines.join("\n"))
            const flick = field().parent.parent
            verify(flick.contentHeight > 4 * flick.height)
            // Dark pixels where the editor stands in the window.
            const inkInView = () => {
                waitForRendering(composer)
                const image = grabImage(top)
                const at = editor.mapToItem(top, 0, 0)
                let ink = 0
                for (let y = at.y + 4; y < at.y + editor.height - 4; y += 2)
                    for (let x = at.x + 12; x < at.x + Math.min(editor.width, 300); x += 2)
                        if (image.pixel(x, y).hslLightness < 0.5)
                            ++ink
                return ink
            }
            flick.contentY = 0
            const atStart = inkInView()
            flick.contentY = flick.contentHeight / 2
            const inMiddle = inkInView()
            flick.contentY = flick.contentHeight - flick.height
            const atEnd = inkInView()
            verify(atStart > 30 && inMiddle > 30 && atEnd > 30,
                   "dark pixels in view: " + [atStart, inMiddle, atEnd].join(", "))
        }

        // The document picker stands just above the composer's top edge,
        // and stays there as its content changes its height.
        function test_documentPickerSitsOnTheComposer() {
            mouseClick(findChild(composer, "attach-menu-button"))
            const entry = findChild(composer, "attach-document")
            tryVerify(() => entry.visible)
            mouseClick(entry)
            const picker = findChild(composer, "document-picker")
            tryVerify(() => picker.opened)
            const top = findChild(composer, "composer-frame").mapToItem(null, 0, 0).y
            const gap = () => top - (picker.y + picker.height)
            verify(gap() >= 0 && gap() <= 8, "gap " + gap())
            const height = picker.height
            mouseClick(findChild(picker.contentItem, "picker-tab-browse"))
            tryVerify(() => picker.height !== height)
            verify(gap() >= 0 && gap() <= 8, "gap after a change of height " + gap())
            keyClick(Qt.Key_Escape)
            tryVerify(() => !picker.visible)
        }

        // A chip in the editor has its text on the line's baseline, with
        // the same room left and right and its descenders inside it.
        function test_chipSitsOnTheBaseline() {
            const editor = findChild(composer, "composer-editor")
            editor.controller.setText("HH #[Amelie](c1) HH")
            findChild(composer, "send-button").forceActiveFocus() // no caret in the picture
            waitForRendering(field())
            // The whole composer's picture, read over the text field's area.
            const img = grabImage(composer)
            const area = field().mapToItem(composer, 0, 0, field().width, field().height)
            const chip = { left: img.width, right: -1, top: img.height, bottom: -1 }
            const ink = { left: img.width, right: -1, top: img.height, bottom: -1 }
            let plainBottom = -1
            const grow = (box, x, y) => {
                box.left = Math.min(box.left, x); box.right = Math.max(box.right, x)
                box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y)
            }
            for (let y = Math.ceil(area.y); y < area.y + area.height - 1; ++y) {
                for (let x = Math.ceil(area.x); x < area.x + area.width - 1; ++x) {
                    const r = img.red(x, y), g = img.green(x, y), b = img.blue(x, y)
                    if (r === 0xef && g === 0xf6 && b === 0xff)
                        grow(chip, x, y)          // the channel chip's background
                    else if (b - r > 60)
                        grow(ink, x, y)           // its blue text
                    else if (r < 120 && g < 120 && b < 140)
                        plainBottom = Math.max(plainBottom, y) // "HH" around it
                }
            }
            verify(chip.right > chip.left && ink.right > ink.left && plainBottom > 0, "chip and texts drawn")
            verify(Math.abs(ink.bottom - plainBottom) <= 1,
                   "chip text bottom " + ink.bottom + ", line's text bottom " + plainBottom)
            // Glyph shapes differ ("#" leans out to the left): within 3 px.
            const left = ink.left - chip.left, right = chip.right - ink.right
            verify(Math.abs(left - right) <= 3, "room left " + left + ", right " + right)
            // The whole text, descenders included, stands inside the chip.
            const above = ink.top - chip.top, below = chip.bottom - ink.bottom
            verify(above >= 1 && below >= 3, "room above " + above + ", below " + below)
        }

        // A code block typed by keys alone: a fence opens it (by Space or
        // Shift+Enter), Shift+Enter adds a code line, Shift+Enter on an
        // empty last line leaves it, and Enter sends the whole.
        function test_codeBlockByKeys_data() {
            const br = [Qt.Key_Return, Qt.ShiftModifier]
            return [
                { tag: "fence and Shift+Enter", keys: ["```", br, "let a = 1", br, "let b = 2"],
                  sent: "```\nlet a = 1\nlet b = 2\n```" },
                { tag: "fence and Space", keys: ["``` ", "x", br, "y"], sent: "```\nx\ny\n```" },
                { tag: "fence with a language", keys: ["```js", br, "f()"], sent: "```js\nf()\n```" },
                { tag: "left by an empty line", keys: ["```", br, "x", br, br, "ensuite"],
                  sent: "```\nx\n```\nensuite" },
            ]
        }
        function test_codeBlockByKeys(data) {
            for (const k of data.keys) {
                if (Array.isArray(k))
                    keyClick(k[0], k[1])
                else
                    type(k)
            }
            keyClick(Qt.Key_Return)
            compare(owner.sent, [data.sent])
        }

        // A message of a slash command alone: the button stays off, Enter
        // sends nothing, and a line under the editor says why.
        function test_slashCommandAlone() {
            const send = findChild(composer, "send-button")
            const notice = findChild(composer, "command-notice")
            verify(notice && !notice.visible)
            type("/pl")
            tryVerify(() => findChild(composer, "composer-editor").popupOpen)
            keyClick(Qt.Key_Return) // chooses "plan"
            verify(!findChild(composer, "composer-editor").controller.empty)
            verify(!send.enabled)
            verify(notice.visible)
            compare(notice.text, "Non envoyé : /plan — le serveur n'exécute pas les commandes.")
            keyClick(Qt.Key_Return)
            compare(owner.sent, [])
        }

        function test_sendButtonFollowsContent() {
            const send = findChild(composer, "send-button")
            verify(!send.enabled)
            type("x")
            verify(send.enabled)
        }
    }
}
