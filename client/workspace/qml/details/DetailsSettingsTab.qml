import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// Rename; for administrators the conversion and archive entries; for the
// owner the deletion with its confirmation.
Column {
    id: tab
    objectName: "details-settings"
    required property ChannelDetailsState details
    property bool confirming: false
    property bool convertNoticeShown: false
    width: parent ? parent.width : implicitWidth
    spacing: 16

    Connections {
        target: tab.details
        function onDeleteFailed() { tab.confirming = false }
    }

    EditableField {
        details: tab.details
        key: "name"
        label: Tr.t("common.detailsChannelName")
        value: tab.details.name
        shown: tab.details.prefixedName
    }

    Rectangle {
        visible: tab.details.showSettingsGroup
        width: parent.width
        height: group.implicitHeight + 8
        radius: 8
        border.color: Theme.border
        color: "transparent"
        Column {
            id: group
            x: 4; y: 4
            width: parent.width - 8
            FrameButton {
                objectName: "details-convert"
                visible: tab.details.canConvert
                width: parent.width
                text: Tr.t("common.detailsConvertPrivate")
                padding: 10
                contentItem: RowLayout { spacing: 8; ShellIcon { name: "lock"; size: 16; color: Theme.textMuted } Text { textFormat: Text.PlainText; text: Tr.t("common.detailsConvertPrivate"); color: Theme.text; font { family: Theme.fontFamily; pixelSize: 14 } } }
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.chip : "transparent" }
                onClicked: tab.convertNoticeShown = true
            }
            Text {
                objectName: "details-convert-notice"
                textFormat: Text.PlainText
                visible: tab.convertNoticeShown
                width: parent.width
                leftPadding: 34
                bottomPadding: 6
                wrapMode: Text.Wrap
                text: Tr.t("workspaceSettings.convertUnavailable")
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 12 }
            }
            FrameButton {
                objectName: "details-archive"
                visible: tab.details.canArchive
                width: parent.width
                text: Tr.t("common.detailsArchiveChannel")
                padding: 10
                contentItem: RowLayout { spacing: 8; ShellIcon { name: "archive"; size: 16; color: Theme.danger } Text { textFormat: Text.PlainText; text: Tr.t("common.detailsArchiveChannel"); color: Theme.danger; font { family: Theme.fontFamily; pixelSize: 14 } } }
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.dangerSoft : "transparent" }
                onClicked: tab.details.archive()
            }
        }
    }

    Rectangle {
        visible: tab.details.canDelete
        width: parent.width
        height: danger.implicitHeight + 16
        radius: 8
        border.color: Theme.dangerBorder
        color: "transparent"
        Column {
            id: danger
            x: 8; y: 8
            width: parent.width - 16
            spacing: 8
            FrameButton {
                objectName: "details-delete"
                visible: !tab.confirming
                width: parent.width
                text: Tr.t("common.detailsDeleteChannel")
                padding: 8
                contentItem: RowLayout { spacing: 8; ShellIcon { name: "trash-2"; size: 16; color: Theme.danger } Text { textFormat: Text.PlainText; text: Tr.t("common.detailsDeleteChannel"); color: Theme.danger; font { family: Theme.fontFamily; pixelSize: 14 } } }
                background: Rectangle { radius: 6; color: parent.hovered ? Theme.dangerSoft : "transparent" }
                onClicked: tab.confirming = true
            }
            Text {
                textFormat: Text.PlainText
                visible: tab.confirming
                width: parent.width
                wrapMode: Text.Wrap
                text: Tr.t("common.detailsDeleteConfirm")
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: 13 }
            }
            Row {
                visible: tab.confirming
                spacing: 8
                DetailsTextButton { objectName: "details-delete-confirm"; text: Tr.t("common.detailsDeleteChannel"); color: Theme.danger; filled: true; onClicked: tab.details.deleteChannel() }
                DetailsTextButton { text: Tr.t("common.detailsCancel"); color: Theme.textMuted; onClicked: tab.confirming = false }
            }
        }
    }
}
