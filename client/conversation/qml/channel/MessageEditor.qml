import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Inline edit of one's own message: Enter saves, Shift+Enter breaks the line,
// Escape cancels; a blank text cancels instead of emptying the message.
Column {
    id: root
    property string initialText: ""
    signal saved(string text)
    signal cancelled()

    objectName: "message-editor"
    spacing: 4

    function save() {
        if (MessageRules.editOutcome(root.initialText, area.text) === "save")
            root.saved(area.text)
        else
            root.cancelled()
    }

    Rectangle {
        width: parent.width
        height: Math.max(40, area.implicitHeight + 12)
        radius: 8
        border.color: Theme.primary
        border.width: 1
        TextArea {
            id: area
            objectName: "message-editor-field"
            anchors { fill: parent; margins: 4 }
            text: root.initialText
            wrapMode: TextEdit.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBase
            Accessible.name: TextCatalogue.t("common.edit", { defaultValue: "Modifier le message" })
            background: Item {}
            Component.onCompleted: { cursorPosition = length; forceActiveFocus() }
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !(event.modifiers & Qt.ShiftModifier)) {
                    event.accepted = true
                    root.save()
                } else if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    root.cancelled()
                }
            }
        }
    }
    Text {
        text: "Entrée pour sauvegarder · Échap pour annuler"
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 11 }
    }
}
