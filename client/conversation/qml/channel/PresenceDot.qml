import QtQuick
import Elvent.Services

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
    color: status === "online" ? Theme.presenceOnline : status === "away" ? Theme.presenceDotAway : status === "agent" ? Theme.presenceDotAgent : Theme.presenceDotOffline
    border.width: ring ? 2 : 0
    border.color: Theme.background
}
