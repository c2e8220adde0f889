import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The rich-text editor of the composer and of the inline message editor:
// 40 to 160 px high, then scrolling. Keys in order: ArrowUp in a blank editor
// asks to edit the last message; Escape closes an open suggestion list and
// is reported (escapePressed); Enter, Tab and the arrows go to an open
// suggestion list; Enter sends, Shift+Enter breaks the line. Misspelled
// words are underlined; the right button, the Menu key or Shift+F10 on one
// opens the spelling menu.
Item {
    id: root

    readonly property alias controller: rich
    readonly property alias textArea: area
    property var suggestions: null // SuggestionModel, when mentions are offered
    property bool editLastEnabled: false
    property bool locked: false
    property string placeholder: TextCatalogue.t("common.typeMessage")
    property string accessibleName: placeholder
    readonly property bool popupOpen: rich.triggerKind.length > 0 && suggestions !== null && suggestions.count > 0

    signal sendRequested()
    signal editLastRequested()
    signal escapePressed()
    // Local files dropped on the editor.
    signal filesDropped(var urls)
    // The controller has its document: content may be set from now on.
    signal editorReady()

    implicitHeight: Math.min(160, Math.max(40, area.implicitHeight))

    function chooseCurrent() {
        const row = root.suggestions.current()
        if (row.id !== undefined)
            rich.chooseSuggestion(rich.triggerKind, row.id, row.label, row.type)
    }
    function focusEditor() { area.forceActiveFocus() }
    // The spelling menu for the word at `position`, shown at (x, y) of the
    // text area; false when that word is not marked.
    function openSpelling(position, x, y) {
        if (root.locked || !spelling.openAt(position))
            return false
        spellMenu.x = x
        spellMenu.y = y
        spellMenu.open()
        return true
    }

    // The document is taken once the text item is complete: completing a rich
    // text item empties its document, which would wipe a draft restored
    // before and be saved as an emptied draft.
    RichTextController { id: rich }
    SpellingMenu { id: spelling; controller: rich }

    ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextArea {
            id: area
            objectName: "rich-editor-field"
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            readOnly: root.locked
            persistentSelection: true
            selectByMouse: true
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBase
            color: Theme.text
            placeholderText: root.placeholder
            placeholderTextColor: Theme.textSubtle
            Accessible.name: root.accessibleName
            Accessible.role: Accessible.EditableText
            background: Item {}
            // Links inside the editor never open.
            onLinkActivated: {}
            // The style draws the placeholder as auto-detected rich text (a
            // placeholder naming a channel or a person is shown as typed);
            // the controller takes the text item once it is complete.
            Component.onCompleted: {
                for (let i = 0; i < children.length; ++i)
                    if (children[i] !== background && children[i].textFormat !== undefined)
                        children[i].textFormat = Text.PlainText
                rich.textItem = area
                root.editorReady()
            }

            SpellUnderlines {
                textItem: area
                width: area.width
                y: scroller.contentItem ? scroller.contentItem.contentY : 0
                height: scroller.height
                color: Theme.danger
            }

            Menu {
                id: spellMenu
                objectName: "spelling-menu"
                // The style's menu, in the theme's colours.
                palette.window: Theme.raised
                palette.windowText: Theme.text
                palette.disabled.windowText: Theme.textSubtle
                palette.dark: Theme.border
                palette.mid: Theme.border
                palette.midlight: Theme.hoverFillStrong
                palette.light: Theme.hoverFill
                title: TextCatalogue.t("common.composer.spellMenu")
                onClosed: area.forceActiveFocus()
                SpellSuggestion { slot: 0; menuState: spelling }
                SpellSuggestion { slot: 1; menuState: spelling }
                SpellSuggestion { slot: 2; menuState: spelling }
                SpellSuggestion { slot: 3; menuState: spelling }
                SpellSuggestion { slot: 4; menuState: spelling }
                MenuItem {
                    objectName: "spelling-none"
                    readonly property bool shown: spelling.searching || spelling.suggestions.length === 0
                    visible: shown
                    height: shown ? implicitHeight : 0
                    enabled: false
                    text: spelling.searching ? TextCatalogue.t("common.composer.spellSearching")
                                             : TextCatalogue.t("common.composer.spellNoSuggestion")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    Accessible.name: text
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "spelling-add"
                    text: TextCatalogue.t("common.composer.spellAdd")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    Accessible.name: text
                    onTriggered: spelling.addToDictionary()
                }
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                cursorShape: Qt.IBeamCursor
                onPressed: mouse => {
                    area.forceActiveFocus()
                    mouse.accepted = root.openSpelling(area.positionAt(mouse.x, mouse.y), mouse.x, mouse.y)
                }
            }

            // The middle button pastes the selection through the same
            // cleaning as the keys, not the text item's own raw paste.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.MiddleButton
                cursorShape: Qt.IBeamCursor
                onPressed: mouse => {
                    mouse.accepted = true
                    area.forceActiveFocus()
                    if (!root.locked)
                        rich.pasteSelection(area.positionAt(mouse.x, mouse.y))
                }
            }
            // Drops too: files go to the owner, the rest is cleaned.
            DropArea {
                anchors.fill: parent
                onDropped: drop => {
                    const files = drop.hasUrls ? drop.urls.filter(u => u.toString().startsWith("file:")) : []
                    if (files.length > 0) {
                        root.filesDropped(files)
                    } else if (!root.locked) {
                        rich.dropContent(area.positionAt(drop.x, drop.y), drop.hasHtml ? drop.html : "",
                                         drop.hasText ? drop.text : "")
                    }
                    drop.accept(Qt.CopyAction)
                }
            }

            Keys.onPressed: event => {
                const key = event.key
                const shift = event.modifiers & Qt.ShiftModifier
                const ctrl = event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)
                const enter = key === Qt.Key_Return || key === Qt.Key_Enter
                if (key === Qt.Key_Up && !shift && root.editLastEnabled && rich.blank) {
                    event.accepted = true
                    root.editLastRequested()
                    return
                }
                // Escape closes an open suggestion list and always goes on to
                // the owner: the inline editor cancels the edit at once.
                if (key === Qt.Key_Menu || (key === Qt.Key_F10 && shift)) {
                    event.accepted = true
                    const r = area.cursorRectangle
                    root.openSpelling(rich.caret(), r.x, r.y + r.height)
                    return
                }
                if (key === Qt.Key_Escape) {
                    if (rich.triggerKind.length > 0) {
                        event.accepted = true
                        rich.dismissSuggestion()
                    }
                    root.escapePressed()
                    return
                }
                if (rich.triggerKind.length > 0) {
                    if (root.popupOpen && (enter || key === Qt.Key_Tab) && !shift) {
                        event.accepted = true
                        root.chooseCurrent()
                        return
                    }
                    if (root.popupOpen && key === Qt.Key_Down) { event.accepted = true; root.suggestions.next(); return }
                    if (root.popupOpen && key === Qt.Key_Up) { event.accepted = true; root.suggestions.previous(); return }
                    // An active suggestion with nothing to offer: Enter and Tab do nothing.
                    if (root.suggestions !== null && (enter || key === Qt.Key_Tab) && !shift) { event.accepted = true; return }
                }
                if (enter) {
                    event.accepted = true
                    if (shift)
                        rich.lineBreak()
                    else if (!root.locked)
                        root.sendRequested()
                    return
                }
                if (key === Qt.Key_Tab || key === Qt.Key_Backtab) {
                    event.accepted = true
                    const next = area.nextItemInFocusChain(key === Qt.Key_Tab)
                    if (next)
                        next.forceActiveFocus(key === Qt.Key_Tab ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    return
                }
                if (root.locked)
                    return
                if (ctrl) {
                    if (key === Qt.Key_Z && !shift) { event.accepted = true; rich.undo() }
                    else if ((key === Qt.Key_Z && shift) || key === Qt.Key_Y) { event.accepted = true; rich.redo() }
                    else if (key === Qt.Key_B) { event.accepted = true; rich.toggleMark(RichTextController.Bold) }
                    else if (key === Qt.Key_I) { event.accepted = true; rich.toggleMark(RichTextController.Italic) }
                    else if (key === Qt.Key_U) { event.accepted = true; rich.toggleMark(RichTextController.Underline) }
                    else if (key === Qt.Key_X && shift) { event.accepted = true; rich.toggleMark(RichTextController.Strike) }
                    else if (key === Qt.Key_E) { event.accepted = true; rich.toggleMark(RichTextController.Code) }
                    else if (key === Qt.Key_V) { event.accepted = true; rich.paste() }
                    return
                }
                if (key === Qt.Key_Insert && shift) { event.accepted = true; rich.paste(); return }
                if (key === Qt.Key_Backspace) { event.accepted = true; rich.backspace(); return }
                if (rich.startsRule(event.text)) {
                    event.accepted = true
                    rich.typeText(event.text)
                }
            }
        }
    }
}
