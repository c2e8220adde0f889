import QtQuick
import QtTest
import Elvent.Conversation

// Server strings in blocks are plain text: markup in them is shown as typed
// and never drawn (a rich-text <img src> would be fetched as soon as the
// block shows). Only the collapsible content is message text, filtered.
Item {
    id: root
    width: 600
    height: 900

    readonly property string hostile: '<img src="http://127.0.0.1:9/x.png" width="4000"><font size="7">big</font>'

    BlockList {
        id: list
        width: 560
        messageId: "m1"
        interactive: true
        blocks: [
            { type: "header", text: root.hostile },
            { type: "section", text: "**" + root.hostile + "**", fields: [{ text: root.hostile }, { label: root.hostile }] },
            { type: "context", elements: [{ text: root.hostile, icon: "eye" }] },
            { type: "collapsible", title: root.hostile, content: root.hostile + " <img src=\"file:///etc/x.png\">" },
            { type: "actions", blockId: "a1", elements: [{ actionId: "ok", text: root.hostile }, { label: root.hostile }] },
            { type: "form", blockId: "f1", submit_label: root.hostile, fields: [
                { key: "t", type: "text", label: root.hostile, placeholder: root.hostile },
                { key: "area", type: "textarea", placeholder: root.hostile },
                { key: "s", type: "select", placeholder: root.hostile, options: [{ value: "v", label: root.hostile }] },
                { key: "c", type: "checkbox", label: root.hostile, required: true }
            ] }
        ]
    }

    TestCase {
        name: "BlockText"
        when: windowShown

        // Every text item under `item` that holds the raw markup must draw it
        // as plain text; returns how many such items it checked.
        function checkTexts(item) {
            let checked = 0
            // Only our chip icons may stand in rich text.
            if (item.textFormat !== undefined && typeof item.text === "string"
                    && /<img(?![^>]*src="image:\/\/elventicon\/)/i.test(item.text)) {
                compare(item.textFormat, Text.PlainText, "markup drawn as rich text: " + item.text)
                ++checked
            }
            for (let i = 0; i < item.children.length; ++i)
                checked += checkTexts(item.children[i])
            return checked
        }

        function test_plainTexts() {
            mouseClick(findChild(list, "block-collapsible-toggle"))
            tryVerify(() => findChild(list, "message-text").visible)
            // header, section pills (2), context, collapsible title, two
            // buttons, two placeholders, check box, submit.
            verify(checkTexts(list) >= 11)

            // The select's options, drawn in its pop-up.
            const select = findChild(list, "block-form-select-s")
            select.popup.open()
            tryVerify(() => select.popup.opened)
            const option = findChild(select.popup.contentItem, "block-form-option-1")
            verify(option)
            verify(checkTexts(select.popup.contentItem) >= 1)
            select.popup.close()
        }
    }
}
