import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Inline edit of one's own message in the composer's editor: Enter saves,
// Shift+Enter breaks the line, Escape cancels; a blank text cancels instead
// of emptying the message.
Column {
    id: root
    property string initialText: ""
    signal saved(string text)
    signal cancelled()

    objectName: "message-editor"
    spacing: 4

    function save() {
        const text = editor.controller.toText()
        if (MessageRules.editOutcome(root.initialText, text) === "save")
            root.saved(text)
        else
            root.cancelled()
    }

    Rectangle {
        width: parent.width
        height: editor.implicitHeight + 4
        radius: 8
        border.color: Theme.primary
        border.width: 1
        RichEditor {
            id: editor
            objectName: "message-editor-field"
            anchors { fill: parent; margins: 2 }
            placeholder: ""
            accessibleName: TextCatalogue.t("common.edit", { defaultValue: "Modifier le message" })
            onSendRequested: root.save()
            onEscapePressed: root.cancelled()
            Component.onCompleted: {
                controller.setText(root.initialText)
                focusEditor()
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        text: "Entrée pour sauvegarder · Échap pour annuler"
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 11 }
    }
}
