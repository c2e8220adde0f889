import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The channel page's members panel: reloads when the panel opens, when the
// channel changes and whenever the channel's members version moves.
Item {
    id: panel
    objectName: "member-panel"
    property string channelId
    // The page's ChannelController.
    property var controller: null
    anchors.fill: parent

    MemberList {
        id: members
        channelId: panel.channelId
        filterRule: "panel"
        followVersion: true
        filter: filterField.text
    }

    Column {
        anchors { fill: parent; margins: 12 }
        spacing: 10
        Row {
            width: parent.width
            Text {
                textFormat: Text.PlainText
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("common.members") + " (" + members.count + ")"
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ShellIconButton {
                objectName: "member-panel-close"
                title: Tr.t("common.close")
                iconName: "x"
                onClicked: if (panel.controller) panel.controller.pageState.panel = ChannelPageState.NoPanel
            }
        }
        TextField {
            objectName: "member-panel-filter"
            id: filterField
            width: parent.width
            placeholderText: Tr.t("common.searchMembers")
            Accessible.name: placeholderText
            font { family: Theme.fontFamily; pixelSize: 13 }
            color: Theme.text
            placeholderTextColor: Theme.textSubtle
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            palette.base: Theme.raised
            palette.mid: Theme.fieldBorder
            palette.highlight: Theme.primary
        }
        Text {
            textFormat: Text.PlainText
            visible: members.loading && !members.loaded
            text: "Loading..."
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 13 }
        }
        Flickable {
            width: parent.width
            height: parent.height - y
            contentHeight: groups.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            MemberGroups { id: groups; list: members; compact: true }
        }
    }
}
