import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The attachments waiting for the send, scrolling sideways: 192 px chips with
// an icon by type, the name, the size, and a remove button (a spinner and a
// progress track while uploading).
ListView {
    id: root
    objectName: "pending-attachments"

    orientation: ListView.Horizontal
    spacing: 6
    clip: true
    implicitHeight: count > 0 ? 44 : 0
    visible: count > 0
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List

    delegate: Item {
        id: chip
        required property string attachmentId
        required property string name
        required property string sizeText
        required property string icon
        required property bool uploading
        required property bool failed
        // The name gets what the chip's 192 px leave after the icon, the
        // remove button and the spacing; a longer one is cut in the middle
        // and shown whole in the tooltip.
        readonly property real textRoom: 192 - 8 - 16 - 6 - 6 - 24 - 8
        readonly property real textWidth: Math.min(textRoom, Math.max(Math.ceil(nameMetrics.advanceWidth),
                                                                      sizeLabel.implicitWidth))
        width: 8 + 16 + 6 + textWidth + 6 + 24 + 8
        height: 40
        Accessible.role: Accessible.ListItem
        Accessible.name: name
        ToolTip.visible: chipHover.hovered
        ToolTip.text: name
        ToolTip.delay: 500

        HoverHandler { id: chipHover }
        TextMetrics {
            id: nameMetrics
            text: chip.name
            font: nameLabel.font
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.surface
            border.color: chip.failed ? Theme.danger : Theme.border
        }
        Row {
            id: content
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 6
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16; height: 16
                source: chip.icon === "image" ? TextCatalogue.iconSource("image", Theme.success)
                      : chip.icon === "text" ? TextCatalogue.iconSource("file-text", Theme.iconInfo)
                      : TextCatalogue.iconSource("file", Theme.iconSecondary)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: chip.textWidth
                Text {
                    id: nameLabel
                    objectName: "attachment-name"
                    width: parent.width
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    text: chip.name
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    Accessible.ignored: true
                }
                Text {
                    id: sizeLabel
                    textFormat: Text.PlainText
                    visible: chip.sizeText.length > 0 && !chip.uploading
                    text: chip.sizeText
                    color: Theme.textSubtle
                    font { family: Theme.fontFamily; pixelSize: 10 }
                    Accessible.ignored: true
                }
                Rectangle {
                    visible: chip.uploading
                    width: parent.width; height: 2; radius: 1
                    color: Theme.border
                }
            }
            Item {
                width: 24; height: 24
                anchors.verticalCenter: parent.verticalCenter
                BusyIndicator { anchors.fill: parent; visible: chip.uploading; running: visible }
                IconButton {
                    anchors.fill: parent
                    visible: !chip.uploading
                    objectName: "remove-attachment"
                    size: 24; iconSize: 12; iconName: "x"
                    title: TextCatalogue.t("common.composer.removeAttachment")
                    onClicked: root.model.remove(chip.attachmentId)
                }
            }
        }
    }
}
