import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// Name, topic, description, creator; "Quitter"; the id line with copy.
Column {
    id: about
    objectName: "details-about"
    required property ChannelDetailsState details
    signal leaveRequested()
    width: parent ? parent.width : implicitWidth
    spacing: 12

    EditableField {
        details: about.details
        key: "name"
        label: Tr.t("common.detailsChannelName")
        value: about.details?.name ?? ""
        shown: about.details?.prefixedName ?? ""
    }
    Rectangle {
        width: parent.width
        height: framed.implicitHeight
        radius: 8
        border.color: Theme.border
        color: "transparent"
        Column {
            id: framed
            width: parent.width
            EditableField {
                details: about.details
                key: "topic"
                label: Tr.t("common.detailsTopic")
                value: about.details?.topic ?? ""
                placeholder: Tr.t("common.detailsAddTopic")
            }
            EditableField {
                details: about.details
                key: "description"
                label: Tr.t("common.detailsDescription")
                value: about.details?.description ?? ""
                placeholder: Tr.t("common.detailsAddDescription")
            }
            Column {
                padding: 12
                spacing: 4
                Text { textFormat: Text.PlainText; text: Tr.t("common.detailsCreatedBy"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold } }
                Text { textFormat: Text.PlainText; text: about.details?.createdLine ?? ""; color: Theme.text; font { family: Theme.fontFamily; pixelSize: 14 } }
            }
        }
    }
    DetailsTextButton {
        objectName: "details-leave"
        visible: about.details?.canLeave ?? false
        text: Tr.t("common.leaveChannel")
        color: Theme.danger
        onClicked: about.leaveRequested()
    }
    RowLayout {
        spacing: 6
        Text {
            objectName: "details-channel-id"
            textFormat: Text.PlainText
            text: Tr.t("common.detailsChannelId") + " : " + (about.details?.shortId ?? "")
            color: Theme.textSubtle
            font { family: Theme.fontFamily; pixelSize: 11 }
        }
        ShellIconButton {
            objectName: "details-copy-id"
            title: "Copy"
            iconName: "copy"
            iconSize: 12
            implicitWidth: 24
            implicitHeight: 24
            onClicked: about.details.copyId()
        }
        Text {
            objectName: "details-copied"
            textFormat: Text.PlainText
            visible: about.details?.copied ?? false
            text: Tr.t("common.detailsCopied")
            color: Theme.success
            font { family: Theme.fontFamily; pixelSize: 11 }
        }
    }
}
