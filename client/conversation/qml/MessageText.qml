import QtQuick
import Elvent.Services
import Elvent.Conversation

// A message body: rendered message text, selectable, with every link handed
// to one handler (linkActivated) that applies the window's link rule.
TextEdit {
    id: root

    property string content: ""
    property bool deleted: false
    // Set when the reader asks for the formatting of a message first shown
    // in its plain form (a very large one).
    property bool formatted: false
    // How much of a long message the reader asked to see (0: its beginning).
    property int shown: 0
    signal linkRequested(string link)

    // The selection for the clipboard: the text as written, not the drawing's
    // break marks; all of a long message when the whole row is selected.
    function copySelection() {
        MessageFormat.copy(root.content, root.selectedText, root.selectionStart === 0 && root.selectionEnd >= root.length)
    }

    objectName: "message-text"
    text: MessageFormat.render(root.content, root.deleted, root.formatted, root.shown, Theme.dark)
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    color: Theme.text
    selectionColor: Theme.selection
    selectedTextColor: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeBase
    activeFocusOnPress: false
    Accessible.role: Accessible.StaticText
    Accessible.name: MessageFormat.spokenForm(root.content, root.deleted, root.shown)
    Accessible.ignored: !visible

    onLinkActivated: link => {
        if (link === MessageFormat.showFormattedLink)
            root.formatted = true
        else if (link === MessageFormat.showMoreLink)
            root.shown = MessageFormat.nextShown(root.shown)
        else
            root.linkRequested(link)
    }

    onContentChanged: root.shown = 0

    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: root.selectedText.length > 0
        onActivated: root.copySelection()
    }

    // Chip icons are drawn by the icon set's image provider.
    IconSet {}

    // The pointer's shape over the text; a list of messages sets it for all
    // its rows from one place (`cursorAt`) and turns this off.
    property bool ownsCursor: true
    function cursorAt(x, y) {
        if (x < 0 || y < 0 || x > width || y > height)
            return Qt.ArrowCursor
        return root.linkAt(x, y).length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
    Loader {
        active: root.ownsCursor
        anchors.fill: parent
        sourceComponent: Item {
            HoverHandler {
                cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
        }
    }
}
