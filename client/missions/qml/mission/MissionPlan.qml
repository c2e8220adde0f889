import QtQuick
import Elvent.Services
import Elvent.Missions

// The agent's todo list: count, progress bar and one line per item.
Column {
    id: root
    objectName: "mission-plan"

    required property MissionFeed feed

    visible: feed.planTotal > 0
    spacing: 8

    Item {
        width: parent.width
        height: 20
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; sourceSize: Qt.size(28, 28); source: TextCatalogue.iconSource("list-todo", Theme.accentIcon) }
            Text { textFormat: Text.PlainText; text: "Plan"; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeBase; font.weight: Font.DemiBold }
        }
        Text {
            objectName: "mission-plan-count"
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.feed.planCount
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    Rectangle {
        width: parent.width
        height: 6
        radius: 3
        color: Theme.progressTrack
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "Plan " + root.feed.planPercent + " %"
        Rectangle {
            objectName: "mission-plan-bar"
            width: parent.width * root.feed.planPercent / 100
            height: parent.height
            radius: 3
            color: Theme.indigo
        }
    }

    Repeater {
        model: root.feed.plan
        delegate: Row {
            required property var modelData
            width: root.width
            spacing: 8
            Item {
                width: 14
                height: 18
                Image {
                    anchors.centerIn: parent
                    visible: modelData.state === "completed"
                    width: 14; height: 14; sourceSize: Qt.size(28, 28)
                    source: visible ? TextCatalogue.iconSource("check", Theme.success) : ""
                }
                MissionSpinner { anchors.centerIn: parent; visible: modelData.state === "in_progress" }
                Rectangle {
                    anchors.centerIn: parent
                    visible: modelData.state === "pending"
                    width: 6; height: 6; radius: 3
                    color: Theme.textSubtle
                }
            }
            Text {
                width: parent.width - 22
                text: modelData.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.strikeout: modelData.state === "completed"
                font.weight: modelData.state === "in_progress" ? Font.DemiBold : Font.Normal
                color: modelData.state === "completed" ? Theme.textSubtle : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall + 1
            }
        }
    }
}
