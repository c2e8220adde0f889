import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// The emoji offered for a reaction, with a search by name. Drawn at the
// window level; closes on a press outside it, Escape or its close button.
Popup {
    id: root
    objectName: "reaction-picker"

    signal chosen(string emoji)

    parent: Controls.Overlay.overlay
    width: 288
    padding: 8
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Lower edge 8 px above the button, right edges aligned. The picker is
    // placed by its lower edge: a search that leaves fewer emoji makes it
    // shorter and it shrinks towards the top, staying on the button.
    property real bottomEdge: 0
    y: Math.max(8, bottomEdge - height)
    function openAt(button) {
        const p = button.mapToItem(Controls.Overlay.overlay, 0, 0)
        x = Math.max(8, p.x + button.width - width)
        bottomEdge = p.y - 8
        search.text = ""
        open()
        search.forceActiveFocus()
    }

    readonly property var shown: MessageRules.emoji(search.text)

    background: Rectangle {
        radius: 10
        color: Theme.background
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 6
        Row {
            width: parent.width
            spacing: 6
            Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource("search", Theme.iconMuted) }
            TextField {
                id: search
                objectName: "reaction-search"
                width: parent.width - 14 - 32 - 12
                placeholderText: "Search..."
                Accessible.name: placeholderText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.text
                placeholderTextColor: Theme.textSubtle
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                background: Item {}
                Keys.onEscapePressed: root.close()
            }
            IconButton {
                objectName: "reaction-picker-close"
                iconName: "x"
                title: TextCatalogue.t("common.close")
                size: 28
                onClicked: root.close()
            }
        }
        Flickable {
            width: parent.width
            height: Math.min(192, Math.max(grid.implicitHeight, empty.implicitHeight))
            contentHeight: grid.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: grid
                columns: 8
                spacing: 2
                Repeater {
                    model: root.shown
                    Button {
                        id: cell
                        objectName: "emoji-" + modelData.emoji
                        width: 32
                        height: 32
                        padding: 0
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: modelData.name.length > 0 ? modelData.name : modelData.emoji
                        ToolTip.visible: hovered && modelData.name.length > 0
                        ToolTip.text: modelData.name
                        background: Rectangle { radius: 6; color: cell.hovered || cell.visualFocus ? Theme.hoverFill : "transparent" }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: modelData.emoji
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 20
                        }
                        onClicked: { root.chosen(modelData.emoji); root.close() }
                        Keys.onReturnPressed: clicked()
                    }
                }
            }
            Text {
                id: empty
                objectName: "reaction-no-results"
                textFormat: Text.PlainText
                visible: root.shown.length === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                topPadding: 12
                bottomPadding: 12
                text: "No results"
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
            }
        }
    }
}
