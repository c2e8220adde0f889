import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// One mission's workspace: header, narrative column with its prompts and
// composer, and the side panel on wide windows.
Item {
    id: root

    required property string modelData // the mission id
    property string channelId: ""
    property var controller: null
    property Component composer: null
    signal navigateRequested(string path)

    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: windowWidth >= 1024
    readonly property var mission: root.controller && root.controller.channel ? root.controller.channel.mission : null

    MissionFeed {
        id: missionFeed
        missionId: root.modelData
    }
    // The channel's messages feed the narrative while the stream tells none.
    MissionChannel {
        id: missionChannel
        messages: root.controller ? root.controller.messages : null
        currentUserId: root.controller ? root.controller.currentUserId : ""
        feed: missionFeed
    }
    MissionSendTarget {
        id: sendTarget
        channelId: root.channelId
    }

    function openLink(link) {
        const route = LinkRouter.follow(link)
        if (route.length > 0)
            root.navigateRequested(route)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MissionHeader {
            Layout.fillWidth: true
            feed: missionFeed
            agentName: root.mission ? root.mission.agentName : ""
            showCounters: root.windowWidth >= 768
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                // Narrow windows: plan summary and deliverables above the narrative.
                Column {
                    objectName: "mission-strip"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: visible ? 10 : 0
                    // From the data: a child's visible is false while this column is hidden.
                    visible: !root.wide && (missionFeed.planTotal > 0
                                            || (narrowDeliverables.item !== null && narrowDeliverables.item.shown))
                    spacing: 8
                    MissionPlanSummary {
                        id: summary
                        width: parent.width
                        feed: missionFeed
                    }
                    Loader {
                        id: narrowDeliverables
                        width: parent.width
                        active: !root.wide
                        visible: item !== null && item.shown
                        sourceComponent: DeliverablesPanel {
                            missionId: root.modelData
                            channelSiteUrl: root.mission ? root.mission.siteUrl : ""
                            status: missionFeed.status
                            onLinkRequested: link => root.openLink(link)
                        }
                    }
                }

                MissionNarrative {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    feed: missionFeed
                    onLinkRequested: link => root.openLink(link)
                }

                // System prompts (invitations), answered through the channel page.
                Column {
                    objectName: "mission-prompts"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: missionChannel.prompts.length > 0
                    spacing: 8
                    Repeater {
                        model: missionChannel.prompts
                        delegate: BlockList {
                            required property var modelData
                            width: parent.width
                            blocks: modelData.blocks
                            messageId: modelData.id
                            currentUserId: root.controller ? root.controller.currentUserId : ""
                            interactive: true
                            failure: root.controller && root.controller.interactionFailure
                                     && root.controller.interactionFailure.messageId === modelData.id
                                     ? root.controller.interactionFailure : ({})
                            onInteraction: (messageId, blockId, actionId, values) =>
                                root.controller.blockInteraction(messageId, blockId, actionId, values)
                            onLinkRequested: link => root.openLink(link)
                        }
                    }
                }

                Loader {
                    id: composerLoader
                    objectName: "mission-composer-slot"
                    Layout.fillWidth: true
                    sourceComponent: root.composer ? root.composer : fallbackComposer
                    onLoaded: {
                        const c = item
                        if ("channelId" in c) c.channelId = Qt.binding(() => root.channelId)
                        if ("sendTarget" in c) c.sendTarget = sendTarget
                        if ("typingNotices" in c) c.typingNotices = false
                        if ("editLastEnabled" in c) c.editLastEnabled = false
                    }
                }
            }

            Rectangle {
                objectName: "mission-side-panel"
                visible: root.wide
                Layout.fillHeight: true
                Layout.preferredWidth: root.windowWidth >= 1280 ? 384 : 320
                color: Theme.surface
                Rectangle { width: 1; height: parent.height; color: Theme.border }
                Flickable {
                    id: side
                    anchors.fill: parent
                    anchors.leftMargin: 1
                    clip: true
                    contentHeight: sideColumn.implicitHeight + 32
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Column {
                        id: sideColumn
                        x: 16
                        y: 16
                        width: side.width - 32
                        spacing: 20
                        MissionPlan { width: parent.width; feed: missionFeed }
                        Loader {
                            width: parent.width
                            active: root.wide
                            visible: item !== null && item.shown
                            sourceComponent: DeliverablesPanel {
                                missionId: root.modelData
                                channelSiteUrl: root.mission ? root.mission.siteUrl : ""
                                status: missionFeed.status
                                onLinkRequested: link => root.openLink(link)
                            }
                        }
                        ActivityPanel {
                            objectName: "activity-panel"
                            width: parent.width
                            feed: missionFeed
                        }
                    }
                }
            }
        }
    }

    // Until the channel's composer is given: one text area and a send button.
    Component {
        id: fallbackComposer
        Rectangle {
            id: fallbackRoot
            objectName: "mission-fallback-composer"
            property string channelId: ""
            property var sendTarget: null
            property bool typingNotices: false
            property bool editLastEnabled: false
            implicitHeight: 64
            color: Theme.background
            Rectangle { width: parent.width; height: 1; color: Theme.border }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                TextArea {
                    id: input
                    objectName: "mission-fallback-input"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    placeholderText: "Écrire à l'agent…"
                    Accessible.name: placeholderText
                    wrapMode: TextArea.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    background: Rectangle { radius: 8; color: Theme.raised; border.color: input.activeFocus ? Theme.primary : Theme.border }
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier)
                            event.accepted = false
                        else
                            sendButton.clicked()
                    }
                }
                MissionButton {
                    id: sendButton
                    objectName: "mission-fallback-send"
                    text: "Envoyer"
                    iconName: "send"
                    filled: true
                    enabled: fallbackRoot.sendTarget !== null && input.text.trim().length > 0
                    onClicked: {
                        if (fallbackRoot.sendTarget.send(input.text, []))
                            input.text = ""
                    }
                }
                Connections {
                    target: fallbackRoot.sendTarget
                    function onSendFailed(text, channelId) {
                        input.text = input.text.trim().length > 0 ? text + "\n" + input.text : text
                    }
                }
            }
        }
    }
}
