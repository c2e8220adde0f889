import QtQuick
import Elvent.Services
import Elvent.Conversation

// The other member's presence on a direct conversation's square.
Rectangle {
    property string status: "offline"
    width: 8
    height: 8
    radius: 4
    border.width: 1.5
    border.color: Theme.sidebarBackground
    color: status === "online" ? Theme.presenceOnline
         : status === "away" ? Theme.presenceAway
         : status === "agent" ? Theme.presenceAgent : Theme.presenceOffline
    Accessible.ignored: true
}
