import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// "En ce moment": missions waiting for the user and mentioned channels.
Column {
    id: block
    objectName: "now-block"
    property var model
    signal openChannel(string channelId)
    width: parent ? parent.width : 0
    visible: !!model && model.count > 0
    spacing: 2

    Text {
        leftPadding: 8
        topPadding: 4
        bottomPadding: 4
        text: Tr.t("common.nowSection")
        color: Theme.sidebarMuted
        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.AllUppercase }
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Repeater {
        model: block.model
        delegate: FrameButton {
            id: item
            required property string channelId
            required property string kind
            required property string itemTitle
            required property string itemSubtitle
            objectName: "now-item"
            showTip: false
            width: block.width
            implicitHeight: 44
            Accessible.name: itemTitle
            Accessible.description: itemSubtitle
            onClicked: block.openChannel(channelId)
            contentItem: RowLayout {
                spacing: 8
                Rectangle {
                    Layout.leftMargin: 8
                    width: 24
                    height: 24
                    radius: 6
                    color: item.kind === "mission" ? Theme.amber : Theme.pillMention
                    ShellIcon {
                        anchors.centerIn: parent
                        name: item.kind === "mission" ? "sparkles" : "at-sign"
                        size: 14
                        color: "#ffffff"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: item.itemTitle
                        elide: Text.ElideRight
                        color: "#ffffff"
                        font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                        Accessible.ignored: true
                    }
                    Text {
                        visible: item.itemSubtitle !== ""
                        Layout.fillWidth: true
                        text: item.itemSubtitle
                        elide: Text.ElideRight
                        color: Theme.sidebarMuted
                        font { family: Theme.fontFamily; pixelSize: 12 }
                        Accessible.ignored: true
                    }
                }
            }
            background: Rectangle {
                radius: 6
                color: item.hovered ? Theme.sidebarHover : "transparent"
            }
        }
    }
}
