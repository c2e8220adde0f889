import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A mission's state: amber pulsing when it waits for the user, indigo
// pulsing while it works, a hollow grey ring otherwise.
Item {
    id: dot
    objectName: "mission-status-dot"
    // "", "waiting", "active" or "offline"
    property string kind: ""
    property string tooltip
    implicitWidth: 8
    implicitHeight: 8
    visible: kind !== ""
    Accessible.role: Accessible.Indicator
    Accessible.name: tooltip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: dot.kind === "waiting" ? Theme.amber : dot.kind === "active" ? Theme.indigo : "transparent"
        border.width: dot.kind === "offline" ? 1.5 : 0
        border.color: Theme.sidebarMuted
        SequentialAnimation on opacity {
            running: (dot.kind === "waiting" || dot.kind === "active") && !Theme.reducedMotion
            loops: Animation.Infinite
            NumberAnimation { to: 0.35; duration: 800 }
            NumberAnimation { to: 1; duration: 800 }
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && tooltip !== ""
    ToolTip.text: tooltip
    // The window's one tooltip shows its text as typed: it names the mission.
    Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText
}
