import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Missions

// The channel page's "Projets" tab: the active project with its tickets and
// actions, then the ended projects. Loads each time it is shown and when the
// channel changes; decisions go to the server from its project view.
Item {
    id: tab
    property string channelId: ""
    objectName: "projects-tab"

    ProjectHistory {
        id: history
        channelId: tab.visible ? tab.channelId : ""
    }
    ProjectView {
        id: view
        channelId: tab.channelId
    }

    Text {
        objectName: "projects-loading"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: history.loading
        text: "..."
        color: Theme.textSubtle
        font { family: Theme.fontFamily; pixelSize: 28; bold: true }
        SequentialAnimation on opacity {
            running: history.loading && !Theme.reducedMotion
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.3; duration: 600 }
            NumberAnimation { from: 0.3; to: 1; duration: 600 }
        }
    }

    Column {
        objectName: "projects-empty"
        anchors.centerIn: parent
        visible: !history.loading && history.empty
        spacing: 8
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32
            sourceSize: Qt.size(64, 64)
            source: TextCatalogue.iconSource("folder-kanban", Theme.iconFaint)
        }
        Text {
            textFormat: Text.PlainText
            text: TextCatalogue.t("activity.noProjects")
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase }
        }
    }

    ScrollView {
        anchors.fill: parent
        visible: !history.loading && !history.empty
        contentWidth: availableWidth

        Column {
            x: 24
            width: tab.width - 48
            topPadding: 20
            bottomPadding: 20
            spacing: 12

            Column {
                objectName: "projects-active"
                visible: view.hasProject
                width: parent.width
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: TextCatalogue.t("activity.activeProject")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold; capitalization: Font.AllUppercase }
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    spacing: 8
                    width: parent.width
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width - badge.width - 8)
                        text: view.label
                        elide: Text.ElideRight
                        color: Theme.link
                        font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold }
                    }
                    ProjectStatusBadge {
                        id: badge
                        anchors.verticalCenter: parent.verticalCenter
                        label: view.statusLabel
                        tint: Theme.tone(view.badgeColour)
                    }
                }
                Text {
                    objectName: "projects-active-count"
                    textFormat: Text.PlainText
                    text: view.progressText + " " + TextCatalogue.t("activity.tickets")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 12 }
                }
                ProjectPanel {
                    width: parent.width
                    view: view
                }
            }

            Column {
                objectName: "projects-completed"
                visible: history.completed.length > 0
                width: parent.width
                spacing: 6
                Item { width: 1; height: view.hasProject ? 8 : 0 }
                Text {
                    textFormat: Text.PlainText
                    text: TextCatalogue.t("activity.completedProjects")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold; capitalization: Font.AllUppercase }
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Repeater {
                    model: history.completed
                    Rectangle {
                        required property var modelData
                        objectName: "completed-" + modelData.projectId
                        width: parent.width
                        height: 48
                        radius: 8
                        color: Theme.surface
                        border.color: Theme.border
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + ", " + modelData.line
                        Image {
                            id: mark
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16; height: 16
                            sourceSize: Qt.size(32, 32)
                            source: TextCatalogue.iconSource(modelData.icon, Theme.tone(modelData.colour))
                        }
                        Column {
                            anchors { left: mark.right; leftMargin: 10; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: modelData.label
                                elide: Text.ElideRight
                                color: Theme.text
                                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.line
                                color: Theme.textMuted
                                font { family: Theme.fontFamily; pixelSize: 11 }
                            }
                        }
                    }
                }
            }
        }
    }
}
