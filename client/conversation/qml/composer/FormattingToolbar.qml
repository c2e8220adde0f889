import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// Marks and blocks of the editor; a button shows pressed while its format
// applies at the caret. The link button removes a link or opens a field.
Row {
    id: root
    objectName: "formatting-toolbar"

    property var editor: null // RichEditor
    readonly property var rich: editor ? editor.controller : null

    spacing: 2
    Accessible.role: Accessible.ToolBar
    Accessible.name: TextCatalogue.t("common.composer.formatting")

    function act(fn) { fn(); if (root.editor) root.editor.focusEditor() }

    component MarkButton: IconButton {
        property int mark: 0
        size: 28
        iconSize: 14
        toggles: true
        pressedLook: root.rich !== null && (root.rich.marks & mark) !== 0
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: root.act(() => root.rich.toggleMark(mark))
    }
    component Divider: Rectangle { width: 1; height: 16; color: Theme.border; anchors.verticalCenter: parent.verticalCenter }

    MarkButton { objectName: "format-bold"; iconName: "bold"; mark: RichTextController.Bold; title: TextCatalogue.t("common.composer.bold") }
    MarkButton { objectName: "format-italic"; iconName: "italic"; mark: RichTextController.Italic; title: TextCatalogue.t("common.composer.italic") }
    MarkButton { objectName: "format-underline"; iconName: "underline"; mark: RichTextController.Underline; title: TextCatalogue.t("common.composer.underline") }
    MarkButton { objectName: "format-strike"; iconName: "strikethrough"; mark: RichTextController.Strike; title: TextCatalogue.t("common.composer.strikethrough") }
    Divider {}
    IconButton {
        id: linkButton
        objectName: "format-link"
        size: 28; iconSize: 14
        iconName: "link"
        title: TextCatalogue.t("common.composer.link")
        toggles: true
        pressedLook: root.rich !== null && root.rich.inLink
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: {
            if (root.rich.inLink) {
                root.act(() => root.rich.removeLink())
            } else {
                const p = linkButton.mapToItem(Controls.Overlay.overlay, 0, linkButton.height + 4)
                linkField.x = p.x
                linkField.y = p.y
                address.text = ""
                linkField.open()
                address.forceActiveFocus()
            }
        }
    }
    IconButton {
        objectName: "format-ordered-list"; size: 28; iconSize: 14; iconName: "list-ordered"
        title: TextCatalogue.t("common.composer.orderedList")
        pressedLook: root.rich !== null && root.rich.inOrderedList
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: root.act(() => root.rich.toggleList(true))
    }
    IconButton {
        objectName: "format-bullet-list"; size: 28; iconSize: 14; iconName: "list"
        title: TextCatalogue.t("common.composer.bulletList")
        pressedLook: root.rich !== null && root.rich.inBulletList
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: root.act(() => root.rich.toggleList(false))
    }
    Divider {}
    IconButton {
        objectName: "format-quote"; size: 28; iconSize: 14; iconName: "text-quote"
        title: TextCatalogue.t("common.composer.quote")
        pressedLook: root.rich !== null && root.rich.inQuote
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: root.act(() => root.rich.toggleQuote())
    }
    MarkButton { objectName: "format-code"; iconName: "code"; mark: RichTextController.Code; title: TextCatalogue.t("common.composer.code") }
    IconButton {
        objectName: "format-code-block"; size: 28; iconSize: 14; iconName: "square-code"
        title: TextCatalogue.t("common.composer.codeBlock")
        pressedLook: root.rich !== null && root.rich.inCodeBlock
        iconColor: pressedLook ? Theme.primary : Theme.textMuted
        onClicked: root.act(() => root.rich.toggleCodeBlock())
    }

    Popup {
        id: linkField
        objectName: "link-field"
        parent: Controls.Overlay.overlay
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { radius: 8; color: Theme.background; border.color: Theme.border }
        onClosed: if (root.editor) root.editor.focusEditor()
        contentItem: Row {
            spacing: 6
            TextField {
                id: address
                objectName: "link-field-input"
                width: 220
                placeholderText: "https://..."
                Accessible.name: TextCatalogue.t("common.composer.link")
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                color: Theme.text
                placeholderTextColor: Theme.textSubtle
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                palette.base: Theme.raised
                palette.mid: Theme.fieldBorder
                palette.highlight: Theme.primary
                onAccepted: { root.rich.setLink(text); linkField.close() }
                Keys.onEscapePressed: linkField.close()
            }
            Button {
                objectName: "link-field-ok"
                text: "OK"
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                onClicked: { root.rich.setLink(address.text); linkField.close() }
            }
        }
    }
}
