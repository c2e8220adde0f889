import QtQuick
import Elvent.Services

// Placeholder of the channel view: its name until the real page lands.
Rectangle {
    id: page
    objectName: "channel-view"
    property string channelId
    readonly property string channelName: parent && parent.shell ? parent.shell.channelName(channelId) : ""
    color: Theme.background

    Text {
        anchors.centerIn: parent
        text: page.channelName !== "" ? page.channelName : page.channelId
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: 18; weight: Font.DemiBold }
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
