import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// One suggestion pop-up: 288 px wide, at most 192 px high, its lower edge
// 8 px above the caret line and following it. Pressing a row chooses it
// without taking the focus from the editor.
Popup {
    id: root
    objectName: "mention-list"

    property var editor: null // RichEditor
    property var model: null  // SuggestionModel

    parent: Controls.Overlay.overlay
    width: 288
    height: Math.min(192, list.contentHeight + 8)
    padding: 4
    focus: false
    modal: false
    closePolicy: Popup.NoAutoClose
    visible: editor !== null && editor.popupOpen && editor.visible

    readonly property rect caret: editor ? editor.textArea.cursorRectangle : Qt.rect(0, 0, 0, 0)
    x: {
        if (!editor) return 0
        const p = editor.textArea.mapToItem(parent, caret.x, caret.y)
        return Math.max(8, Math.min(p.x, parent.width - width - 8))
    }
    y: {
        if (!editor) return 0
        const p = editor.textArea.mapToItem(parent, caret.x, caret.y)
        return Math.max(8, p.y - 8 - height)
    }

    background: Rectangle {
        radius: 8
        color: Theme.background
        border.color: Theme.border
    }

    contentItem: ListView {
        id: list
        objectName: "mention-list-view"
        clip: true
        model: root.model
        currentIndex: root.model ? root.model.currentIndex : -1
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Suggestions"
        onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
        delegate: Item {
            id: row
            required property int index
            required property string itemId
            required property string label
            required property string itemType
            required property string detail
            required property bool notMember
            required property bool agent
            required property bool heading
            readonly property string kind: root.model ? root.model.kind : ""
            width: ListView.view.width
            height: 32 + (heading ? 20 : 0)
            Accessible.role: Accessible.ListItem
            Accessible.name: label
            Accessible.selected: index === list.currentIndex

            Text {
                textFormat: Text.PlainText
                visible: row.heading
                x: 8
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: "Not in channel"
                color: Theme.textSubtle
                font { family: Theme.fontFamily; pixelSize: 11 }
            }
            Rectangle {
                id: body
                y: row.heading ? 20 : 0
                width: parent.width
                height: 32
                radius: 6
                color: row.index === list.currentIndex ? Theme.accentSoft : "transparent"
                Row {
                    anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    Rectangle {
                        visible: row.kind === "people"
                        width: 20; height: 20; radius: 10
                        color: row.agent ? Theme.accentSoft : Theme.hoverFill
                        Image { anchors.centerIn: parent; width: 12; height: 12; source: TextCatalogue.iconSource(row.agent ? "bot" : "user", row.agent ? Theme.link : Theme.iconSecondary) }
                    }
                    Image {
                        visible: row.kind !== "people"
                        width: 16; height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        source: row.kind === "documents" ? TextCatalogue.iconSource("file-text", Theme.iconDocument)
                              : row.kind === "channels" ? TextCatalogue.iconSource(row.itemType === "private" ? "lock" : "hash", Theme.iconInfo)
                              : TextCatalogue.iconSource("terminal", Theme.iconSecondary)
                    }
                    // The name keeps what the type or the badge on the right leaves.
                    Text {
                        id: suggestionLabel
                        objectName: "suggestion-label"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, body.width - 8 - 20 - 8 - 8
                                        - (notMemberBadge.visible ? notMemberBadge.width : suggestionType.visible ? suggestionType.width : 0) - 8)
                        elide: Text.ElideRight
                        text: (row.kind === "commands" ? "/" : "") + row.label
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 }
                    }
                }
                Text {
                    id: suggestionType
                    objectName: "suggestion-type"
                    textFormat: Text.PlainText
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    // Gives way to the label first, at most 40 % of the row.
                    width: Math.min(implicitWidth, body.width * 0.4,
                                    Math.max(48, body.width - 8 - 20 - 8 - 8 - suggestionLabel.implicitWidth - 8))
                    elide: Text.ElideRight
                    visible: !(row.kind === "people" && row.notMember)
                    text: row.kind === "people" ? (row.agent ? "agent" : "")
                        : row.kind === "commands" ? row.detail : row.itemType
                    color: Theme.textSubtle
                    font { family: Theme.fontFamily; pixelSize: 11 }
                }
                Rectangle {
                    id: notMemberBadge
                    visible: row.kind === "people" && row.notMember
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    width: badge.implicitWidth + 10
                    height: 18
                    radius: 4
                    color: Theme.warningBadge
                    Text { id: badge; textFormat: Text.PlainText; anchors.centerIn: parent; text: "Not in channel"; color: Theme.warningText; font { family: Theme.fontFamily; pixelSize: 10 } }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: root.model.currentIndex = row.index
                    onPressed: {
                        root.model.currentIndex = row.index
                        root.editor.chooseCurrent()
                    }
                }
            }
        }
    }
}
