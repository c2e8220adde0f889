import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// The technical trace of the run, closed at first. Follows new entries only
// while the reader is near the end.
Column {
    id: root
    objectName: "activity-panel"

    required property MissionFeed feed
    property bool open: false

    spacing: 6

    MissionButton {
        objectName: "activity-toggle"
        width: parent.width
        height: 30
        leftAligned: true
        text: "Activité · " + (root.feed?.toolCountText ?? "")
        Accessible.name: text
        iconName: "activity"
        tint: Theme.accentIcon
        fill: Theme.raised
        onClicked: root.open = !root.open
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 14; height: 14; sourceSize: Qt.size(28, 28)
            source: TextCatalogue.iconSource(root.open ? "chevron-down" : "chevron-right", Theme.iconSecondary)
        }
    }

    Row {
        objectName: "activity-step"
        visible: !root.open && (root.feed?.active ?? false) && (root.feed?.stepLabel ?? "").length > 0
        spacing: 6
        leftPadding: 4
        MissionSpinner { anchors.verticalCenter: parent.verticalCenter; size: 12 }
        Text { textFormat: Text.PlainText; text: root.feed?.stepLabel ?? ""; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fontSizeSmall }
    }

    Text {
        objectName: "activity-empty"
        textFormat: Text.PlainText
        visible: root.open && list.count === 0
        text: "Aucune activité technique pour le moment."
        color: Theme.textSubtle
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
    }

    Rectangle {
        visible: root.open && list.count > 0
        width: parent.width
        height: visible ? Math.min(list.contentHeight + 12, 320) : 0
        radius: 8
        color: Theme.surface
        border.color: Theme.border
        ListView {
            id: list
            objectName: "activity-list"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            spacing: 2
            model: root.feed?.activity ?? null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: "Activité"
            property bool nearEnd: true
            // Measured before the new row moves the end away.
            Connections {
                target: root.feed?.activity ?? null
                // The feed may hand over a plain list (no row signals).
                ignoreUnknownSignals: true
                function onRowsAboutToBeInserted() {
                    list.nearEnd = list.originY + list.contentHeight - (list.contentY + list.height) < 120
                }
                function onRowsInserted() {
                    if (list.nearEnd)
                        Qt.callLater(list.positionViewAtEnd)
                }
            }
            delegate: MissionActivityRow {
                width: list.width
                rows: root.feed?.activity ?? null
            }
        }
    }
}
