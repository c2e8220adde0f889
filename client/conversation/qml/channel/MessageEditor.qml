import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Inline edit of one's own message in the composer's editor, with the same
// suggestions: Enter saves, Shift+Enter breaks the line, Escape cancels (an
// open suggestion list closes with it); a blank text cancels instead of
// emptying the message.
Column {
    id: root
    property string initialText: ""
    property string channelId: ""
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
            suggestions: suggestions
            accessibleName: TextCatalogue.t("common.edit", { defaultValue: "Modifier le message" })
            onSendRequested: root.save()
            onEscapePressed: root.cancelled()
            onEditorReady: {
                controller.setText(root.initialText)
                focusEditor()
            }
        }
    }
    SuggestionModel { id: suggestions; channelId: root.channelId }
    Connections {
        target: editor.controller
        function onTriggerChanged() { suggestions.setQuery(editor.controller.triggerKind, editor.controller.query) }
    }
    MentionList { editor: editor; model: suggestions }

    Text {
        textFormat: Text.PlainText
        text: "Entrée pour sauvegarder · Échap pour annuler"
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 11 }
    }
}
