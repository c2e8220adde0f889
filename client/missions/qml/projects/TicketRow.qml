import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// One ticket: a chevron when it has subtasks (the row opens them), its
// status, who does it, its title and, at the right, the subtask counter or
// its status label. A plain item whose height is known at creation.
Item {
    id: row
    required property string ticketId
    required property string title
    required property string statusIcon
    required property string statusColour
    required property bool spins
    required property string assigneeIcon
    required property string assigneeColour
    required property bool inProgress
    required property bool hasSubtasks
    required property string trailing
    required property var subtasks
    property bool open: false

    objectName: "ticket-" + ticketId
    implicitHeight: 32 + (open ? subtasks.length * 26 : 0)
    height: implicitHeight

    FrameButton {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 32
        enabled: row.hasSubtasks
        activeFocusOnTab: row.hasSubtasks
        title: row.title + (row.trailing.length > 0 ? " — " + row.trailing : "")
        showTip: false
        Accessible.role: row.hasSubtasks ? Accessible.Button : Accessible.StaticText
        onClicked: row.open = !row.open

        background: Rectangle {
            radius: 6
            color: row.inProgress ? Theme.accentSoft : (head.hovered && row.hasSubtasks ? Theme.surface : "transparent")
        }
        contentItem: Item {
            Image {
                id: chevron
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                visible: row.hasSubtasks
                sourceSize: Qt.size(28, 28)
                source: TextCatalogue.iconSource(row.open ? "chevron-down" : "chevron-right", Theme.iconMuted)
            }
            TicketStatusIcon {
                id: status
                x: 26
                anchors.verticalCenter: parent.verticalCenter
                iconName: row.statusIcon
                tint: Theme.tone(row.statusColour)
                spins: row.spins
            }
            Image {
                id: assignee
                x: 46
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14
                sourceSize: Qt.size(28, 28)
                source: TextCatalogue.iconSource(row.assigneeIcon, Theme.tone(row.assigneeColour))
            }
            Text {
                textFormat: Text.PlainText
                anchors { left: assignee.right; leftMargin: 8; right: trailingItem.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: row.title
                elide: Text.ElideRight
                color: row.inProgress ? Theme.link : Theme.text
                font { family: Theme.fontFamily; pixelSize: 13; weight: row.inProgress ? Font.Medium : Font.Normal }
            }
            Item {
                id: trailingItem
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: row.hasSubtasks ? counter.width : label.implicitWidth
                height: 18
                Rectangle {
                    id: counter
                    visible: row.hasSubtasks
                    anchors.verticalCenter: parent.verticalCenter
                    width: counterText.implicitWidth + 12; height: 18; radius: 9
                    color: Theme.chip
                    Text {
                        id: counterText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: row.trailing
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.Medium }
                    }
                }
                Text {
                    id: label
                    textFormat: Text.PlainText
                    visible: !row.hasSubtasks
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.trailing
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 11 }
                }
            }
        }
    }

    Column {
        id: subtaskColumn
        visible: row.open
        anchors { left: parent.left; leftMargin: 46; right: parent.right; top: head.bottom }
        Repeater {
            model: row.open ? row.subtasks : []
            Item {
                required property var modelData
                width: subtaskColumn.width
                height: 26
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title + (modelData.label.length > 0 ? " — " + modelData.label : "")
                TicketStatusIcon {
                    id: subIcon
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: modelData.icon
                    tint: Theme.tone(modelData.colour)
                    spins: modelData.spins
                }
                Text {
                    textFormat: Text.PlainText
                    anchors { left: subIcon.right; leftMargin: 8; right: subLabel.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: modelData.title
                    elide: Text.ElideRight
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 12 }
                }
                Text {
                    id: subLabel
                    textFormat: Text.PlainText
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    text: modelData.label
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 11 }
                }
            }
        }
    }
}
