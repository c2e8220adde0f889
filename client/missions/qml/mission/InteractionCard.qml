import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Missions

// A question of the agent, answered from here: yes/no, a choice (one or
// several options) or a typed answer. Every button waits while an answer
// of this card is being sent.
Item {
    id: root
    objectName: "interaction-card"

    required property MissionFeed feed
    // id, prompt, kind, multi, options
    property var interaction: ({})
    readonly property string interactionId: interaction.id || ""
    readonly property string kind: interaction.kind || ""
    readonly property bool busy: feed.answering.indexOf(interactionId) >= 0
    property var picked: []

    implicitHeight: frame.height

    Rectangle {
        id: frame
        width: parent.width
        height: body.implicitHeight + 24
        radius: 10
        color: Theme.warningSoft
        border.color: Theme.warningFrame

        Column {
            id: body
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            Text {
                objectName: "interaction-prompt"
                width: parent.width
                text: root.interaction.prompt || ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                color: Theme.warningTextStrong
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeBase
                font.weight: Font.Medium
            }

            Row {
                visible: root.kind === "confirm"
                spacing: 8
                MissionButton {
                    objectName: "interaction-yes"
                    text: "Oui"
                    filled: true
                    enabled: !root.busy
                    onClicked: root.feed.answerConfirm(root.interactionId, true)
                }
                MissionButton {
                    objectName: "interaction-no"
                    text: "Non"
                    fill: Theme.raised
                    enabled: !root.busy
                    onClicked: root.feed.answerConfirm(root.interactionId, false)
                }
            }

            Flow {
                visible: root.kind === "choice"
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.kind === "choice" ? (root.interaction.options || []) : []
                    delegate: MissionButton {
                        required property var modelData
                        objectName: "interaction-option"
                        text: modelData.label
                        title: modelData.description || ""
                        showTip: title.length > 0
                        Accessible.name: modelData.label
                        filled: root.picked.indexOf(modelData.value) >= 0
                        fill: Theme.raised
                        enabled: !root.busy
                        onClicked: {
                            if (root.interaction.multi)
                                root.picked = root.feed.togglePick(root.picked, modelData.value)
                            else
                                root.feed.answerChoice(root.interactionId, [modelData.value])
                        }
                    }
                }
            }
            MissionButton {
                objectName: "interaction-submit-choice"
                visible: root.kind === "choice" && root.interaction.multi === true
                text: "Valider"
                filled: true
                enabled: !root.busy && root.picked.length > 0
                onClicked: root.feed.answerChoice(root.interactionId, root.picked)
            }

            Row {
                visible: root.kind === "question" || root.kind === "link"
                width: parent.width
                spacing: 8
                TextField {
                    id: field
                    objectName: "interaction-field"
                    width: parent.width - reply.width - 8
                    placeholderText: "Votre réponse…"
                    Accessible.name: placeholderText
                    Accessible.ignored: !visible
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    background: Rectangle { radius: 6; color: Theme.raised; border.color: field.activeFocus ? Theme.primary : Theme.warningFrame }
                    onAccepted: reply.send()
                }
                MissionButton {
                    id: reply
                    objectName: "interaction-reply"
                    text: "Répondre"
                    filled: true
                    enabled: !root.busy && field.text.trim().length > 0
                    function send() {
                        if (enabled)
                            root.feed.answerText(root.interactionId, field.text)
                    }
                    onClicked: send()
                }
            }
        }
    }
}
