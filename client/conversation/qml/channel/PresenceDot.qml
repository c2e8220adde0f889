import QtQuick

// Presence colour: online green, away yellow, agent blue, otherwise grey;
// with an optional white ring.
Rectangle {
    id: root
    property string status: "offline"
    property int size: 12
    property bool ring: true
    width: size
    height: size
    radius: size / 2
    color: status === "online" ? "#22c55e" : status === "away" ? "#eab308" : status === "agent" ? "#3b82f6" : "#9ca3af"
    border.width: ring ? 2 : 0
    border.color: "#ffffff"
}
