import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// One row above the workspace: icon tile, title, status pill, the live or
// wake badge, the current step, counters and the cancel / wake buttons.
Rectangle {
    id: root
    objectName: "mission-header"

    required property MissionFeed feed
    property string agentName: ""
    property bool showCounters: true

    readonly property bool sleeping: feed.dormant && !feed.waking
    readonly property var tones: ({
        indigo: { bg: Theme.accentSoft, border: Theme.accentSoftBorder, text: Theme.accentText },
        amber: { bg: Theme.warningSoft, border: Theme.warningBorder, text: Theme.warningTextStrong },
        green: { bg: Theme.successSoft, border: Theme.successSoftBorder, text: Theme.successText },
        red: { bg: Theme.dangerSoft, border: Theme.dangerSoftBorder, text: Theme.dangerText },
        grey: { bg: Theme.chip, border: Theme.border, text: Theme.textSecondary }
    })
    readonly property var tone: tones[feed.statusTone] || tones.indigo

    implicitHeight: Math.max(56, layout.implicitHeight + 16)
    color: Theme.background
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10

        Rectangle {
            objectName: "mission-icon-tile"
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 8
            color: root.sleeping ? Theme.avatarTile : Theme.accentTile
            Accessible.ignored: true
            Image {
                anchors.centerIn: parent
                width: 18
                height: 18
                sourceSize: Qt.size(36, 36)
                source: TextCatalogue.iconSource(root.sleeping ? "moon-star" : "bot", root.sleeping ? Theme.iconSecondary : Theme.accentIcon)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // Fills the row so the header's free room stays after the counters.
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "mission-title"
                    textFormat: Text.PlainText
                    text: root.agentName.length > 0 ? "Mission · " + root.agentName : "Mission"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                    font.weight: Font.DemiBold
                    color: Theme.text
                    elide: Text.ElideRight
                    Layout.maximumWidth: 320
                }
                Rectangle {
                    objectName: "mission-status-pill"
                    implicitWidth: pill.implicitWidth + 14
                    implicitHeight: 20
                    radius: 10
                    color: root.tone.bg
                    border.color: root.tone.border
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.feed.statusLabel
                    Row {
                        id: pill
                        anchors.centerIn: parent
                        spacing: 4
                        MissionSpinner {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.feed.active && root.feed.status !== "needs_input"
                            size: 11
                            tint: root.tone.text
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !(root.feed.active && root.feed.status !== "needs_input")
                            width: 6; height: 6; radius: 3
                            color: root.tone.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: root.feed.statusLabel
                            color: root.tone.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                        }
                    }
                }
                // One badge: waking, offline, or live.
                Rectangle {
                    objectName: "mission-wake-badge"
                    visible: root.feed.waking
                    implicitWidth: wakeRow.implicitWidth + 14
                    implicitHeight: 20
                    radius: 10
                    color: Theme.warningSoft
                    border.color: Theme.warningBorder
                    Row {
                        id: wakeRow
                        anchors.centerIn: parent
                        spacing: 4
                        MissionSpinner { anchors.verticalCenter: parent.verticalCenter; size: 11; tint: Theme.warningText }
                        Text { textFormat: Text.PlainText; text: "Réveil de l'agent…"; color: Theme.warningTextStrong; font.family: Theme.fontFamily; font.pixelSize: 11 }
                    }
                }
                Rectangle {
                    objectName: "mission-offline-badge"
                    visible: !root.feed.waking && root.feed.dormant
                    implicitWidth: offRow.implicitWidth + 14
                    implicitHeight: 20
                    radius: 10
                    color: Theme.chip
                    border.color: Theme.border
                    Row {
                        id: offRow
                        anchors.centerIn: parent
                        Image { anchors.verticalCenter: parent.verticalCenter; width: 11; height: 11; sourceSize: Qt.size(22, 22); source: TextCatalogue.iconSource("moon", Theme.iconSecondary) }
                        Text { textFormat: Text.PlainText; text: " Hors ligne"; color: Theme.textMedium; font.family: Theme.fontFamily; font.pixelSize: 11 }
                    }
                }
                Text {
                    objectName: "mission-live-badge"
                    textFormat: Text.PlainText
                    visible: !root.feed.waking && !root.feed.dormant && root.feed.connection === "connected" && root.feed.active
                    text: "● live"
                    color: Theme.success
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Item { Layout.fillWidth: true }
            }
            Row {
                objectName: "mission-step"
                visible: root.feed.active && root.feed.stepLabel.length > 0
                spacing: 6
                Rectangle {
                    id: stepDot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6; height: 6; radius: 3
                    color: Theme.indigo
                    SequentialAnimation on opacity {
                        running: stepDot.visible && !Theme.reducedMotion
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.3; duration: 700 }
                        NumberAnimation { to: 1; duration: 700 }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: root.feed.stepLabel
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeSmall
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, 420)
                }
            }
        }

        Row {
            visible: root.showCounters
            spacing: 12
            Repeater {
                model: [
                    { icon: "wrench", value: root.feed.toolCount, tip: "Appels d'outils", name: "mission-tool-counter" },
                    { icon: "zap", value: root.feed.eventCount, tip: "Événements du run", name: "mission-event-counter" }
                ]
                delegate: Row {
                    required property var modelData
                    objectName: modelData.name
                    spacing: 4
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.tip + " : " + modelData.value
                    HoverHandler { id: counterHover }
                    ToolTip.visible: counterHover.hovered
                    ToolTip.text: modelData.tip
                    Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; sourceSize: Qt.size(28, 28); source: TextCatalogue.iconSource(modelData.icon, Theme.iconSecondary) }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: modelData.value; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeSmall }
                }
            }
        }

        MissionButton {
            objectName: "mission-cancel"
            visible: root.feed.active
            text: " Annuler"
            iconName: "ban"
            tint: Theme.danger
            textColor: Theme.dangerText
            frame: Theme.dangerSoftBorder
            onClicked: cancelQuestion.open()
        }
        MissionButton {
            objectName: "mission-wake"
            visible: root.feed.dormant && !root.feed.waking
            text: " Réveiller"
            iconName: "moon"
            tint: Theme.accentIcon
            textColor: Theme.accentText
            frame: Theme.accentSoftBorder
            onClicked: root.feed.wake()
        }
    }

    // Cancelling stops the agent for good: asked first.
    ConfirmPopup {
        id: cancelQuestion
        objectName: "mission-cancel-confirm"
        title: TextCatalogue.t("common.missionCancelTitle")
        text: TextCatalogue.t("common.missionCancelText")
        confirmText: TextCatalogue.t("common.missionCancelConfirm")
        keepText: TextCatalogue.t("common.missionCancelKeep")
        onConfirmed: root.feed.cancel()
    }
}
