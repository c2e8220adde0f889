import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// The agents directory, in the dialog layer: what agents bring, then the
// agents with a button to start a conversation with each. Closes on Escape,
// on the backdrop and on its close button; `shell` routes to the new
// conversation.
Item {
    id: dialog
    property var shell: null
    signal closeRequested()

    objectName: "agents-dialog"
    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: dialog.closeRequested()
    Component.onCompleted: { directory.open(); forceActiveFocus() }

    AgentDirectory {
        id: directory
        onConversationStarted: channelId => {
            if (dialog.shell)
                dialog.shell.router.navigate("/channels/" + channelId)
            dialog.closeRequested()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrimLight
        MouseArea { anchors.fill: parent; onClicked: dialog.closeRequested() }
    }

    Rectangle {
        id: box
        objectName: "agents-modal"
        anchors.centerIn: parent
        width: Math.min(512, parent.width - 32)
        height: Math.min(content.implicitHeight + 40, parent.height - 48)
        radius: 12
        color: Theme.background
        border.color: Theme.border
        MouseArea { anchors.fill: parent } // presses inside stay inside

        ScrollView {
            anchors { fill: parent; margins: 20 }
            contentWidth: availableWidth
            Column {
                id: content
                width: box.width - 40
                spacing: 14

                Item {
                    width: parent.width
                    height: 28
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: TextCatalogue.t("common.agentModal.title")
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 18; weight: Font.DemiBold }
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    ShellIconButton {
                        objectName: "agents-close"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        iconName: "x"
                        title: TextCatalogue.t("common.close")
                        onClicked: dialog.closeRequested()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: TextCatalogue.t("common.agentModal.subtitle")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 13 }
                }

                Grid {
                    objectName: "agents-features"
                    columns: 2
                    spacing: 8
                    width: parent.width
                    Repeater {
                        model: [
                            { icon: "brain", tint: Theme.tintPurple, back: Theme.tintPurpleSoft, key: "common.agentModal.featureMemory" },
                            { icon: "file-text", tint: Theme.iconInfo, back: Theme.infoSoft, key: "common.agentModal.featureDocs" },
                            { icon: "users", tint: Theme.success, back: Theme.successSoft, key: "common.agentModal.featureMentions" },
                            { icon: "link", tint: Theme.pinned, back: Theme.warningSoft, key: "common.agentModal.featureCollab" }
                        ]
                        Rectangle {
                            required property var modelData
                            width: (content.width - 8) / 2
                            height: 52
                            radius: 8
                            color: modelData.back
                            Accessible.role: Accessible.StaticText
                            Accessible.name: featureText.text
                            Image {
                                id: featureIcon
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16; height: 16
                                sourceSize: Qt.size(32, 32)
                                source: TextCatalogue.iconSource(modelData.icon, modelData.tint)
                            }
                            Text {
                                id: featureText
                                textFormat: Text.PlainText
                                anchors { left: featureIcon.right; leftMargin: 8; right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                                text: TextCatalogue.t(modelData.key)
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: Theme.text
                                font { family: Theme.fontFamily; pixelSize: 12 }
                            }
                        }
                    }
                }

                // While loading: three grey rows.
                Column {
                    objectName: "agents-loading"
                    visible: directory.loading
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: 3
                        Rectangle { width: content.width; height: 72; radius: 8; color: Theme.hoverFill }
                    }
                }
                Text {
                    objectName: "agents-empty"
                    textFormat: Text.PlainText
                    visible: !directory.loading && directory.agents.count === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    topPadding: 12
                    bottomPadding: 12
                    text: TextCatalogue.t("common.agentModal.noAgents")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 13 }
                }
                Column {
                    objectName: "agents-list"
                    visible: !directory.loading && directory.agents.count > 0
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: directory.agents
                        AgentCard {
                            width: content.width
                            onStartRequested: id => directory.start(id)
                        }
                    }
                }
            }
        }
    }
}
