import QtQuick
import Elvent.Services
import Elvent.Conversation

// A message body: rendered message text, selectable, with every link handed
// to one handler (linkActivated) that applies the window's link rule.
//
// A body is drawn by a plain Text until someone points at it, presses in it
// or asks for its selection: only then is it made a TextEdit, which selects
// by mouse and keeps its selection. Both lay the same rich text out alike, so
// the body keeps its height when it changes. Links are followed from either.
Item {
    id: root

    property string content: ""
    property bool deleted: false
    // Set when the reader asks for the formatting of a message first shown
    // in its plain form (a very large one).
    property bool formatted: false
    // How much of a long message the reader asked to see (0: its beginning).
    property int shown: 0
    property color color: Theme.text
    property font font: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.fontSizeBase })
    signal linkRequested(string link)
    signal linkActivated(string link)

    readonly property string text: MessageFormat.render(root.content, root.deleted, root.formatted, root.shown)
    // True once the body is the selectable TextEdit.
    readonly property bool selectable: editorLoader.item !== null
    readonly property string hoveredLink: root.selectable ? editorLoader.item.hoveredLink : plain.hoveredLink
    readonly property string selectedText: root.selectable ? editorLoader.item.selectedText : ""
    readonly property int selectionStart: root.selectable ? editorLoader.item.selectionStart : 0
    readonly property int selectionEnd: root.selectable ? editorLoader.item.selectionEnd : 0
    readonly property int length: root.selectable ? editorLoader.item.length : 0

    // Makes the body the selectable TextEdit (kept until the text changes).
    function makeSelectable() {
        if (root.enabled)
            root.wantsEditor = true
        return root.selectable
    }
    function select(start, end) {
        if (root.makeSelectable())
            editorLoader.item.select(start, end)
    }
    function selectAll() {
        if (root.makeSelectable())
            editorLoader.item.selectAll()
    }
    function deselect() {
        if (root.selectable)
            editorLoader.item.deselect()
    }
    function getText(start, end) {
        return root.makeSelectable() ? editorLoader.item.getText(start, end) : ""
    }
    function linkAt(x, y) {
        return root.selectable ? editorLoader.item.linkAt(x, y) : plain.linkAt(x, y)
    }

    // The selection for the clipboard: the text as written, not the drawing's
    // break marks; all of a long message when the whole row is selected.
    function copySelection() {
        MessageFormat.copy(root.content, root.selectedText, root.selectionStart === 0 && root.selectionEnd >= root.length)
    }

    property bool wantsEditor: false

    objectName: "message-text"
    // The plain drawing's height as laid out at the body's width: asking a
    // Text for its implicit size would lay it out a second time unwrapped.
    implicitHeight: root.selectable ? editorLoader.item.implicitHeight : plain.contentHeight

    onLinkActivated: link => {
        if (link === MessageFormat.showFormattedLink)
            root.formatted = true
        else if (link === MessageFormat.showMoreLink)
            root.shown = MessageFormat.nextShown(root.shown)
        else
            root.linkRequested(link)
    }

    onContentChanged: {
        root.shown = 0
        if (!(root.selectable && root.selectedText.length > 0))
            root.wantsEditor = false
    }

    Text {
        id: plain
        visible: !root.selectable
        width: root.width
        height: contentHeight
        text: root.selectable ? "" : root.text
        textFormat: Text.RichText
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        color: root.color
        font: root.font
        Accessible.role: Accessible.StaticText
        Accessible.name: MessageFormat.spokenForm(root.content, root.deleted, root.shown)
        Accessible.ignored: !root.visible || root.selectable
        onLinkActivated: link => root.linkActivated(link)
        // A press with no pointer resting before it (a touch): the TextEdit
        // takes over once the press is handled, for the next one.
        TapHandler {
            enabled: root.enabled && !root.selectable
            gesturePolicy: TapHandler.DragThreshold
            onPressedChanged: if (pressed) Qt.callLater(root.makeSelectable)
        }
    }

    Loader {
        id: editorLoader
        active: root.wantsEditor && root.enabled
        sourceComponent: editor
    }

    Component {
        id: editor
        TextEdit {
            id: edit
            width: root.width
            text: root.text
            textFormat: TextEdit.RichText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            color: root.color
            selectionColor: "#c7d2fe"
            selectedTextColor: root.color
            font: root.font
            activeFocusOnPress: false
            Accessible.role: Accessible.StaticText
            Accessible.name: MessageFormat.spokenForm(root.content, root.deleted, root.shown)
            Accessible.ignored: !root.visible
            onLinkActivated: link => root.linkActivated(link)

            Shortcut {
                sequences: [StandardKey.Copy]
                enabled: edit.selectedText.length > 0
                onActivated: root.copySelection()
            }
        }
    }

    // Chip icons are drawn by the icon set's image provider.
    IconSet {}

    // The pointer's shape over the text; a list of messages sets it for all
    // its rows from one place (`cursorAt`, asked whenever the pointer or the
    // rows under it move) and turns this off. A pointer that rests over the
    // body a moment makes it selectable, ready for a press that drags a
    // selection; rows that only pass under it (a scroll by keys or by the
    // scroll bar) stay plain.
    property bool ownsCursor: true
    function cursorAt(x, y) {
        if (x < 0 || y < 0 || x > width || y > height)
            return Qt.ArrowCursor
        if (!root.selectable && root.enabled) {
            settle.from = root.mapToItem(null, 0, 0)
            settle.restart()
        }
        return root.linkAt(x, y).length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    Timer {
        id: settle
        property point from
        interval: 120
        onTriggered: {
            const at = root.mapToItem(null, 0, 0)
            if (at.x === from.x && at.y === from.y)
                root.makeSelectable()
        }
    }
    Loader {
        active: root.ownsCursor && root.enabled
        anchors.fill: parent
        sourceComponent: Item {
            HoverHandler {
                cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                onHoveredChanged: if (hovered) root.makeSelectable()
            }
        }
    }
}
