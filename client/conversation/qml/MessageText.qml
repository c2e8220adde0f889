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
    signal linkRequested(string link)

    objectName: "message-text"
    text: MessageFormat.render(root.content, root.deleted, root.formatted)
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
    color: Theme.text
    selectionColor: "#c7d2fe"
    selectedTextColor: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeBase
    activeFocusOnPress: false
    Accessible.role: Accessible.StaticText
    Accessible.name: MessageFormat.spokenForm(root.content, root.deleted)
    Accessible.ignored: !visible

    onLinkActivated: link => {
        if (link === MessageFormat.showFormattedLink)
            root.formatted = true
        else
            root.linkRequested(link)
    }

    // Chip icons are drawn by the icon set's image provider.
    IconSet {}

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
