import QtQuick
import Elvent.Services
import Elvent.Missions

// The plan in one line on narrow windows; a click shows the full plan for
// as long as the workspace stays open.
Item {
    id: root
    objectName: "mission-plan-summary"

    required property MissionFeed feed
    property bool expanded: false

    visible: feed.planTotal > 0
    implicitHeight: visible ? (expanded ? plan.implicitHeight : 32) : 0

    MissionButton {
        objectName: "mission-plan-summary-button"
        visible: !root.expanded
        width: parent.width
        height: 32
        text: root.feed.planCount + "  " + root.feed.planSummary
        iconName: "list-todo"
        tint: Theme.accentIcon
        fill: Theme.raised
        leftAligned: true
        onClicked: root.expanded = true
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 14; height: 14; sourceSize: Qt.size(28, 28)
            source: TextCatalogue.iconSource("chevron-down", Theme.iconSecondary)
        }
    }
    MissionPlan {
        id: plan
        visible: root.expanded && root.feed.planTotal > 0
        width: parent.width
        feed: root.feed
    }
}
