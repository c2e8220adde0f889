import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// What the agent tells: loading line, error box, the narrative bubbles, the
// result card, then the pending questions. Follows the end as it grows.
ListView {
    id: root
    objectName: "mission-narrative"

    required property MissionFeed feed
    signal linkRequested(string link)

    clip: true
    spacing: 10
    model: feed.narrative
    topMargin: 16
    bottomMargin: 16
    leftMargin: 16
    rightMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: "Récit de la mission"

    readonly property real rowWidth: width - leftMargin - rightMargin
    readonly property int cardCount: feed.interactions.length

    function followEnd() { Qt.callLater(root.positionViewAtEnd) }
    onCountChanged: followEnd()
    onCardCountChanged: followEnd()

    header: Column {
        width: root.rowWidth
        spacing: 8
        bottomPadding: (root.feed.loading || root.feed.error.length > 0) ? 8 : 0
        Row {
            objectName: "mission-loading"
            visible: root.feed.loading
            spacing: 6
            MissionSpinner { anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: " Chargement de la mission…"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeBase }
        }
        Rectangle {
            objectName: "mission-error"
            visible: root.feed.error.length > 0
            width: parent.width
            height: errorText.implicitHeight + 16
            radius: 8
            color: Theme.dangerSoft
            border.color: Theme.dangerSoftBorder
            Text {
                id: errorText
                textFormat: Text.PlainText
                x: 10; y: 8
                width: parent.width - 20
                text: root.feed.error
                wrapMode: Text.Wrap
                color: Theme.dangerText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBase
            }
        }
    }

    delegate: Item {
        id: entry
        required property string kind
        required property string text
        required property bool highlighted
        width: root.rowWidth
        height: kind === "resolved" ? resolvedLine.implicitHeight
              : kind === "user" ? userBubble.height
              : highlighted ? resultCard.height : agentBubble.height

        Text {
            id: resolvedLine
            textFormat: Text.PlainText
            visible: entry.kind === "resolved"
            text: "Réponse envoyée à l'agent."
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }

        Rectangle {
            id: userBubble
            visible: entry.kind === "user"
            anchors.right: parent.right
            width: Math.min(userText.implicitWidth + 24, entry.width * 0.8)
            height: visible ? userText.implicitHeight + 16 : 0
            radius: 12
            color: Theme.primary
            Text {
                id: userText
                x: 12; y: 8
                width: parent.width - 24
                text: entry.kind === "user" ? entry.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textOnDark
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBase
            }
        }

        Rectangle {
            id: resultCard
            objectName: "mission-result"
            visible: entry.kind === "agent" && entry.highlighted
            width: entry.width
            height: visible ? resultColumn.implicitHeight + 24 : 0
            radius: 10
            color: Theme.successSoft
            border.color: Theme.successFrame
            border.width: 2
            Column {
                id: resultColumn
                x: 12; y: 12
                width: parent.width - 24
                spacing: 6
                Row {
                    spacing: 2
                    Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; sourceSize: Qt.size(28, 28); source: TextCatalogue.iconSource("flag", Theme.success) }
                    Text { textFormat: Text.PlainText; text: " Résultat de la mission"; color: Theme.successText; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeBase; font.weight: Font.DemiBold }
                }
                MessageText {
                    width: parent.width
                    content: resultCard.visible ? entry.text : ""
                    onLinkRequested: link => root.linkRequested(link)
                }
            }
        }

        Rectangle {
            id: agentBubble
            visible: entry.kind === "agent" && !entry.highlighted
            width: entry.width * 0.85
            height: visible ? agentText.height + 16 : 0
            radius: 12
            color: Theme.raised
            border.color: Theme.border
            MessageText {
                id: agentText
                x: 12; y: 8
                width: parent.width - 24
                content: agentBubble.visible ? entry.text : ""
                color: Theme.agentText
                onLinkRequested: link => root.linkRequested(link)
            }
        }
    }

    footer: Column {
        width: root.rowWidth
        spacing: 10
        topPadding: 10
        Repeater {
            model: root.feed.interactions
            delegate: InteractionCard {
                required property var modelData
                width: root.rowWidth
                feed: root.feed
                interaction: modelData
            }
        }
        Text {
            objectName: "mission-empty"
            textFormat: Text.PlainText
            visible: root.feed.narrativeEmpty
            width: parent.width
            text: "L'agent n'a encore rien raconté — son activité technique est visible dans le panneau Activité."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBase
        }
    }
}
