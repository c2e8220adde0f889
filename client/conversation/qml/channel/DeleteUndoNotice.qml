import QtQuick
import Elvent.Services
import Elvent.Conversation

// "Message supprimé · Annuler" under the messages while a deletion is in its
// undo window. Announced as an alert; "Annuler" is reached with Tab and
// takes the focus when the deletion left it nowhere (the row's own control
// went with the row's toolbar).
Item {
    id: root
    objectName: "delete-undo-notice"

    property var undo: null // DeleteUndo
    readonly property bool shown: root.undo !== null && root.undo.shown

    visible: root.shown
    implicitHeight: root.shown ? 40 : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: TextCatalogue.t("common.messageDeleted")
    Accessible.ignored: !root.shown

    onShownChanged: {
        if (root.shown && (!root.Window.activeFocusItem || !root.Window.activeFocusItem.visible))
            undoButton.forceActiveFocus()
    }

    Rectangle {
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 4; bottomMargin: 4 }
        radius: 8
        color: Theme.menuBackground
        Row {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 8
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: TextCatalogue.t("common.messageDeleted")
                color: Theme.background
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                color: Theme.textSubtle
                Accessible.ignored: true
            }
            FrameButton {
                id: undoButton
                objectName: "delete-undo"
                anchors.verticalCenter: parent.verticalCenter
                text: TextCatalogue.t("common.undoDelete")
                title: TextCatalogue.t("common.undoDeleteName")
                enabled: root.shown
                implicitWidth: undoLabel.implicitWidth + 12
                implicitHeight: 28
                onClicked: root.undo.undo()
                background: Rectangle {
                    radius: 4
                    color: undoButton.hovered ? Theme.menuHover : "transparent"
                }
                contentItem: Text {
                    id: undoLabel
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: undoButton.text
                    color: Theme.chipCurrent
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.DemiBold }
                }
            }
        }
    }
}
