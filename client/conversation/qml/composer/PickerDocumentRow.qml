import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A document in the composer's document picker: icon, name (and folder),
// its type on the right.
Button {
    id: docRow
    property var doc
    property bool showPath: true
    signal picked(var doc)
    width: ListView.view ? ListView.view.width : 320
    height: 40
    focusPolicy: Qt.StrongFocus
    Accessible.name: doc.name
    background: Rectangle { color: docRow.hovered || docRow.visualFocus ? Theme.hoverFill : "transparent" }
    contentItem: Item {
        Image { id: docIcon; x: 12; anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource("file-text", Theme.iconSecondary) }
        Column {
            anchors { left: docIcon.right; leftMargin: 8; right: typeText.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text { id: nameText; objectName: "doc-name"; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: docRow.doc.name; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 } }
            Text { textFormat: Text.PlainText; visible: docRow.showPath && (docRow.doc.path || "").length > 0; width: parent.width; elide: Text.ElideRight; text: docRow.doc.path || ""; color: Theme.textSubtle; font { family: Theme.fontFamily; pixelSize: 11 } }
        }
        // The type is a hint: it gives way to the name and takes at most 40 %
        // of the row (a few letters of it stay beside a long name).
        Text { id: typeText; objectName: "doc-type"; textFormat: Text.PlainText; elide: Text.ElideMiddle
               width: Math.min(implicitWidth, parent.width * 0.4, Math.max(48, parent.width - 12 - 14 - 8 - nameText.implicitWidth - 8 - 12))
               anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter } text: docRow.doc.contentType || ""; color: Theme.textSubtle; font { family: Theme.fontFamily; pixelSize: 10 } }
    }
    onClicked: docRow.picked(docRow.doc)
    Keys.onReturnPressed: clicked()
}
