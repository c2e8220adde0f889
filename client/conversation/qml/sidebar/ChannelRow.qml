import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// A channel in the sidebar: leading square or icon, name (and preview for a
// direct conversation), mission dot, draft mark and pills.
FrameButton {
    id: row
    objectName: "channel-row-" + channelId
    required property string channelId
    required property string channelName
    required property bool isDirect
    required property string initial
    required property string typeIcon
    required property string iconTone
    required property string preview
    required property string presence
    required property bool attention
    required property bool active
    required property bool showDraft
    required property string unreadPill
    required property string unreadLabel
    required property string mentionPill
    required property string mentionLabel
    required property string missionDot
    required property string missionTooltip
    property bool draftMarks: true
    property int indent: 8
    signal open(string channelId)

    showTip: false
    implicitHeight: isDirect && preview !== "" ? 44 : Theme.rowHeight
    width: ListView.view ? ListView.view.width : (parent ? parent.width : implicitWidth)
    Accessible.name: channelName
    onClicked: row.open(channelId)

    readonly property color textColor: active || attention ? Theme.textOnDark
                                      : hovered ? Theme.sidebarTextHover : Theme.sidebarText

    contentItem: RowLayout {
        spacing: 8
        Item {
            Layout.leftMargin: row.indent
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Loader {
                anchors.fill: parent
                active: row.isDirect
                sourceComponent: directSquare
            }
            ShellIcon {
                visible: !row.isDirect
                anchors.centerIn: parent
                name: row.isDirect ? "" : row.typeIcon
                color: row.iconTone === "amber" ? Theme.amber : row.iconTone === "indigo" ? Theme.indigo : row.textColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 0 // the name takes what the marks leave
            spacing: 0
            Text {
                objectName: "channel-row-name"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.channelName
                elide: Text.ElideRight
                color: row.textColor
                font { family: Theme.fontFamily; pixelSize: 14; weight: row.attention ? Font.Bold : Font.Normal }
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                visible: row.isDirect && row.preview !== ""
                Layout.fillWidth: true
                text: row.preview
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.active ? Theme.textOnAccentMuted : Theme.sidebarMuted
                font { family: Theme.fontFamily; pixelSize: 12 }
                Accessible.ignored: true
            }
        }
        Loader {
            active: row.missionDot !== ""
            visible: active
            sourceComponent: MissionStatusDot {
                kind: row.missionDot
                tooltip: row.missionTooltip
            }
        }
        Text {
            objectName: "draft-mark"
            textFormat: Text.PlainText
            visible: row.draftMarks && row.showDraft
            // The name gives way, the mark keeps its word and stays off the
            // row's edge when no pill follows it.
            Layout.minimumWidth: implicitWidth
            Layout.rightMargin: row.mentionPill === "" && row.unreadPill === "" ? 6 : 0
            text: Tr.t("common.draft")
            color: row.active ? Theme.textOnAccentMuted : Theme.sidebarMuted
            font { family: Theme.fontFamily; pixelSize: 12; italic: true }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }
        CountPill {
            objectName: "mention-pill"
            text: row.mentionPill
            label: row.mentionLabel
            color: Theme.pillMention
        }
        CountPill {
            objectName: "unread-pill"
            Layout.rightMargin: 6
            text: row.unreadPill
            label: row.unreadLabel
        }
    }
    background: Rectangle {
        radius: 6
        color: row.active ? Theme.primary : row.hovered ? Theme.sidebarHover : "transparent"
    }

    Component {
        id: directSquare
        Rectangle {
            objectName: "direct-square"
            radius: 5
            color: row.active ? Theme.primaryHover : Theme.sidebarHover
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: row.initial
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold }
                Accessible.ignored: true
            }
            PresenceMark {
                objectName: "presence-dot"
                anchors { right: parent.right; bottom: parent.bottom; rightMargin: -2; bottomMargin: -2 }
                status: row.presence
            }
        }
    }
}
