import QtQuick
import Elvent.Services
import Elvent.Conversation

// A box with a title row that opens and closes it; opened, the content is
// shown as message text under a rule.
Rectangle {
    id: root
    property var item: ({})
    property bool open: false

    signal linkRequested(string link)

    implicitHeight: column.implicitHeight
    radius: 6
    border.color: Theme.border
    color: "transparent"

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: 32
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 8
                spacing: 6
                BlockIcon {
                    name: root.open ? "chevron-down" : "chevron-right"
                    size: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: root.item.title || ""
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    font.weight: Font.Medium
                }
            }
            MouseArea {
                objectName: "block-collapsible-toggle"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.open = !root.open
            }
            Accessible.role: Accessible.Button
            Accessible.name: root.item.title || ""
        }
        Rectangle {
            visible: root.open && !!root.item.content
            width: parent.width
            height: 1
            color: Theme.border
        }
        MessageText {
            visible: root.open && !!root.item.content
            x: 8
            width: parent.width - 16
            content: visible ? root.item.content : ""
            onLinkRequested: link => root.linkRequested(link)
        }
    }
}
