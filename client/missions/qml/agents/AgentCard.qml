import QtQuick
import Elvent.Services
import Elvent.Missions

// One agent of the directory: robot tile, name with its model tag, one line
// of description, the tool count, and the start button. A plain item whose
// height is known at creation.
Rectangle {
    id: card
    required property string agentId
    required property string displayName
    required property string model
    required property string description
    required property string toolsText
    required property bool starting
    signal startRequested(string agentId)

    objectName: "agent-card-" + agentId
    implicitHeight: 72
    height: implicitHeight
    radius: 8
    color: Theme.background
    border.color: Theme.border

    Rectangle {
        id: tile
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40
        radius: 8
        color: Theme.indigo
        Image {
            anchors.centerIn: parent
            width: 20; height: 20
            sourceSize: Qt.size(40, 40)
            source: TextCatalogue.iconSource("bot", Theme.textOnDark)
        }
    }

    Column {
        anchors { left: tile.right; leftMargin: 12; right: start.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - (modelTag.visible ? modelTag.width + 6 : 0))
                text: card.displayName
                elide: Text.ElideRight
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
            }
            Rectangle {
                id: modelTag
                objectName: "agent-model"
                anchors.verticalCenter: parent.verticalCenter
                visible: card.model.length > 0
                width: modelText.implicitWidth + 10; height: 18; radius: 4
                color: Theme.chip
                Text {
                    id: modelText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: card.model
                    color: Theme.textMuted
                    font { family: "monospace"; pixelSize: 10 }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: card.description.length > 0
            text: card.description
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 12 }
        }
        Text {
            objectName: "agent-tools"
            textFormat: Text.PlainText
            visible: card.toolsText.length > 0
            text: card.toolsText
            color: Theme.textSubtle
            font { family: Theme.fontFamily; pixelSize: 11 }
        }
    }

    ProjectsButton {
        id: start
        objectName: "agent-start-" + card.agentId
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        iconName: "message-square"
        text: card.starting ? "..." : TextCatalogue.t("common.agentModal.startChat")
        title: TextCatalogue.t("common.agentModal.startChat") + " — " + card.displayName
        showTip: false
        filled: true
        enabled: !card.starting
        onClicked: card.startRequested(card.agentId)
    }
}
