import QtQuick
import QtTest
import Elvent.Conversation

// A form block drawn by BlockList: a required field stops the submission
// with its error, typing clears it, and the answer carries every value.
Item {
    id: root
    width: 480
    height: 480

    BlockList {
        id: list
        width: 440
        messageId: "m1"
        currentUserId: "u1"
        interactive: true
        blocks: [{
            type: "form", blockId: "f1", submitLabel: "Envoyer la demande",
            fields: [
                { key: "title", type: "text", label: "Titre", required: true, placeholder: "Titre du bail" },
                { name: "agree", type: "checkbox", label: "J'accepte", required: true }
            ]
        }]
    }

    SignalSpy {
        id: sent
        target: list
        signalName: "interaction"
    }

    Component {
        id: laterList
        BlockList {
            width: 440
            interactive: true
            blocks: [{ type: "form", blockId: "f2", fields: [{ key: "note", type: "textarea", label: "Note" }] }]
        }
    }

    TestCase {
        name: "BlockForm"
        when: windowShown

        // The message id may come after the blocks (a row being filled in):
        // the form drawn then still has live state and sends its values.
        function test_messageIdAfterBlocks() {
            const later = createTemporaryObject(laterList, root)
            let sentValues = null
            later.interaction.connect((messageId, blockId, actionId, values) => { sentValues = values })
            later.messageId = "m2"
            wait(0) // state of the first key is let go
            const note = findChild(later, "block-form-area-note")
            verify(note.enabled)
            mouseClick(note)
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_K)
            mouseClick(findChild(later, "block-form-submit"))
            verify(sentValues !== null)
            compare(sentValues.note, "ok")
        }

        function test_requiredThenSubmit() {
            const submit = findChild(list, "block-form-submit")
            const title = findChild(list, "block-form-field-title")
            verify(submit && title)
            compare(submit.text, "Envoyer la demande")

            mouseClick(submit)
            compare(sent.count, 0)
            let error = findChild(list, "block-form-error-title")
            verify(error.visible)
            compare(error.text, "Ce champ est requis")
            verify(!findChild(list, "block-form-error-agree").visible)

            mouseClick(title)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_A)
            tryCompare(error, "visible", false)

            mouseClick(submit)
            compare(sent.count, 1)
            const args = sent.signalArguments[0]
            compare(args[0], "m1")
            compare(args[1], "f1")
            compare(args[2], "submit")
            compare(args[3].title, "ba")
            compare(args[3].agree, false)
            verify(!submit.enabled)
            verify(!title.enabled)

            mouseClick(submit)
            compare(sent.count, 1)
        }
    }
}
