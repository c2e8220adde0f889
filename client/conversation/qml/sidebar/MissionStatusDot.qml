import QtQuick
import QtQuick.Window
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
        // A slow stepped pulse: two frames every 1.6 s while the window is
        // active, none while it is not (an endless animation redraws the
        // window sixty times a second).
        opacity: pulse.running && pulse.dim ? 0.4 : 1
        Timer {
            id: pulse
            property bool dim: false
            interval: 800
            repeat: true
            running: (dot.kind === "waiting" || dot.kind === "active") && !Theme.reducedMotion
                     && dot.visible && !!dot.Window.window && dot.Window.active
            onTriggered: dim = !dim
            onRunningChanged: dim = false
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && tooltip !== ""
    ToolTip.text: tooltip
    // The window's one tooltip shows its text as typed: it names the mission.
    Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText
}
