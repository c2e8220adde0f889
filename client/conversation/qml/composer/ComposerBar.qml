import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// Under the editor, left to right: attach menu, formatting toggle, emoji,
// mention, document, a divider, the paperclip; the send button on the right.
Item {
    id: root
    objectName: "composer-bar"

    property bool toolbarShown: false
    property bool canSend: false

    signal uploadRequested()
    signal documentRequested()
    signal snippetRequested()
    signal toolbarToggled()
    signal emojiRequested(var button)
    signal insertRequested(string text)
    signal sendClicked()

    implicitHeight: 40

    Row {
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        IconButton {
            id: attachButton
            objectName: "attach-menu-button"
            iconName: "plus"
            title: TextCatalogue.t("common.composer.attachFile")
            size: 28
            background: Rectangle {
                radius: 14
                color: attachButton.hovered || attachButton.visualFocus || attachMenu.opened ? Theme.hoverFillStrong : Theme.hoverFill
                border.width: attachButton.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
            onClicked: {
                const p = attachButton.mapToItem(Controls.Overlay.overlay, 0, 0)
                attachMenu.x = p.x
                attachMenu.y = p.y - 8 - attachMenu.implicitHeight
                attachMenu.open()
            }
        }
        IconButton {
            objectName: "formatting-toggle"
            iconName: "type"
            title: root.toolbarShown ? TextCatalogue.t("common.composer.hideFormatting") : TextCatalogue.t("common.composer.formatting")
            pressedLook: root.toolbarShown
            iconColor: root.toolbarShown ? Theme.primary : Theme.textMuted
            onClicked: root.toolbarToggled()
        }
        IconButton {
            id: emojiButton
            objectName: "emoji-button"
            iconName: "smile"
            title: "Emoji"
            onClicked: root.emojiRequested(emojiButton)
        }
        IconButton { objectName: "mention-button"; iconName: "at-sign"; title: "Mention"; onClicked: root.insertRequested("@") }
        IconButton { objectName: "document-button"; iconName: "plus"; title: "Document"; onClicked: root.insertRequested("+") }
        Rectangle { width: 1; height: 16; color: Theme.border; anchors.verticalCenter: parent.verticalCenter }
        IconButton {
            objectName: "paperclip-button"
            iconName: "paperclip"
            title: TextCatalogue.t("common.composer.attachFile")
            onClicked: root.uploadRequested()
        }
    }

    Button {
        id: sendButton
        objectName: "send-button"
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 32; height: 32
        padding: 0
        enabled: root.canSend
        focusPolicy: Qt.StrongFocus
        Accessible.name: TextCatalogue.t("common.send")
        ToolTip.visible: hovered
        ToolTip.text: Accessible.name
        background: Rectangle {
            radius: 8
            color: sendButton.enabled ? (sendButton.hovered ? Theme.primaryHover : Theme.primary) : Theme.disabledFill
            border.width: sendButton.visualFocus ? 2 : 0
            border.color: Theme.primaryHover
        }
        contentItem: Item {
            Image { anchors.centerIn: parent; width: 16; height: 16; source: TextCatalogue.iconSource("send", sendButton.enabled ? Theme.textOnDark : Theme.iconMuted) }
        }
        onClicked: root.sendClicked()
        Keys.onReturnPressed: clicked()
    }

    Popup {
        id: attachMenu
        objectName: "attach-menu"
        parent: Controls.Overlay.overlay
        padding: 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Keyboard: the first entry has the focus, Up and Down move (wrapping),
        // Escape closes and the focus goes back to the plus button unless an
        // entry was chosen (what it opens takes the focus).
        focus: true
        property bool chosen: false
        property int focusReason: Qt.OtherFocusReason
        onAboutToShow: {
            chosen = false
            focusReason = attachButton.visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason
        }
        onOpened: uploadEntry.forceActiveFocus(focusReason)
        onClosed: if (!chosen) attachButton.forceActiveFocus(focusReason)
        function move(step) {
            const list = [uploadEntry, documentEntry, snippetEntry]
            let at = list.findIndex(e => e.activeFocus)
            at = at < 0 ? 0 : (at + step + list.length) % list.length
            list[at].forceActiveFocus(Qt.TabFocusReason)
        }
        background: Rectangle { radius: 8; color: Theme.background; border.color: Theme.border }
        contentItem: Column {
            id: entries
            spacing: 2
            Keys.onUpPressed: attachMenu.move(-1)
            Keys.onDownPressed: attachMenu.move(1)
            component Entry: Button {
                id: entry
                property string iconName
                width: 240; height: 32
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                background: Rectangle { radius: 6; color: entry.hovered || entry.visualFocus ? Theme.hoverFill : "transparent" }
                contentItem: Row {
                    spacing: 8
                    leftPadding: 8
                    Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource(entry.iconName, Theme.iconSecondary) }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: entry.text; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 } }
                }
                Keys.onReturnPressed: clicked()
            }
            Entry {
                id: uploadEntry
                objectName: "attach-upload"
                iconName: "upload"
                text: TextCatalogue.t("common.composer.uploadComputer")
                onClicked: { attachMenu.chosen = true; attachMenu.close(); root.uploadRequested() }
            }
            Entry {
                id: documentEntry
                objectName: "attach-document"
                iconName: "file-search"
                text: TextCatalogue.t("common.composer.chooseDocument")
                onClicked: { attachMenu.chosen = true; attachMenu.close(); root.documentRequested() }
            }
            Entry {
                id: snippetEntry
                objectName: "attach-snippet"
                iconName: "file-code"
                text: TextCatalogue.t("common.composer.textSnippet")
                onClicked: { attachMenu.chosen = true; attachMenu.close(); root.snippetRequested() }
            }
        }
    }
}
