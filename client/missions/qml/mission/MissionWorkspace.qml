import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// The live workspace of a mission channel, shown in place of the message
// list. `controller` is the channel page's controller (mission id, the
// channel with its agent name and site address, the messages, block answers);
// `composer`, when given, is loaded where the composer goes. Everything
// below is built afresh for each mission id.
Item {
    id: root
    objectName: "mission-workspace"

    property string channelId: ""
    property var controller: null
    property Component composer: null

    // Routes inside the window, for channel links met in the narrative.
    signal navigateRequested(string path)

    readonly property string missionId: controller ? controller.missionId : ""

    IconSet {}

    Repeater {
        model: root.missionId.length > 0 ? [root.missionId] : []
        delegate: MissionWorkspaceBody {
            width: root.width
            height: root.height
            channelId: root.channelId
            controller: root.controller
            composer: root.composer
            onNavigateRequested: path => root.navigateRequested(path)
        }
    }
}
