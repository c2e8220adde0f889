import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// Search people and agents, pick them as chips, add them one after the other.
Column {
    id: view
    objectName: "add-people"
    required property ChannelDetailsState details
    required property MemberList members
    signal closeRequested()
    width: parent ? parent.width : implicitWidth
    spacing: 10
    Component.onCompleted: field.forceActiveFocus()

    AddPeopleModel {
        id: add
        channelId: view.details.channelId
        members: view.members
        onDone: view.closeRequested()
    }

    RowLayout {
        width: parent.width
        Column {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                width: parent.width
                elide: Text.ElideRight
                text: Tr.t("common.detailsAddPeopleTo", { channel: view.details.prefixedName })
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text { textFormat: Text.PlainText; text: view.details.prefixedName; color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 12 } }
        }
        ShellIconButton { objectName: "add-people-close"; title: Tr.t("common.close"); iconName: "x"; onClicked: view.closeRequested() }
    }

    Rectangle {
        width: parent.width
        height: box.implicitHeight + 12
        radius: 8
        border.color: field.activeFocus ? Theme.primary : Theme.fieldBorder
        Flow {
            id: box
            x: 6; y: 6
            width: parent.width - 12
            spacing: 6
            Repeater {
                model: add.picked
                Rectangle {
                    height: 26
                    width: chipRow.implicitWidth + 12
                    radius: 6
                    color: Theme.chipCurrent
                    Row {
                        id: chipRow
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        ShellIcon { visible: modelData.isAgent; name: "bot"; size: 14; color: Theme.chipCurrentText }
                        Text { textFormat: Text.PlainText; visible: !modelData.isAgent; text: modelData.initial; color: Theme.chipCurrentText; font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold } }
                        Text { textFormat: Text.PlainText; text: modelData.displayName; color: Theme.chipCurrentText; font { family: Theme.fontFamily; pixelSize: 12 } }
                        ShellIconButton {
                            title: Tr.t("common.close") + " " + modelData.displayName
                            iconName: "x"; iconSize: 10; implicitWidth: 16; implicitHeight: 16
                            onClicked: add.unpick(modelData.id)
                        }
                    }
                }
            }
            TextField {
                id: field
                objectName: "add-people-search"
                width: Math.max(160, box.width / 2)
                placeholderText: add.picked.length === 0 ? Tr.t("common.detailsSearchPeople") : ""
                Accessible.name: Tr.t("common.detailsSearchPeople")
                color: Theme.text
                placeholderTextColor: Theme.textSubtle
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                background: Item {}
                font { family: Theme.fontFamily; pixelSize: 13 }
                text: add.query
                onTextEdited: add.query = text
            }
        }
    }

    ListView {
        id: results
        objectName: "add-people-results"
        width: parent.width
        height: Math.min(192, contentHeight)
        clip: true
        model: add.searching ? [] : add.results
        delegate: FrameButton {
            width: results.width
            height: 40
            enabled: !modelData.alreadyMember && !modelData.picked
            text: modelData.displayName
            opacity: enabled ? 1 : 0.5
            contentItem: RowLayout {
                spacing: 8
                Rectangle {
                    width: 28; height: 28; radius: 6
                    color: modelData.isAgent ? Theme.indigo : Theme.avatarPerson
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; visible: !modelData.isAgent; text: modelData.initial; color: Theme.textOnDark; font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold } }
                    ShellIcon { anchors.centerIn: parent; visible: modelData.isAgent; name: "bot"; size: 14; color: Theme.textOnDark }
                }
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.displayName; color: Theme.text; elide: Text.ElideRight; font { family: Theme.fontFamily; pixelSize: 13 } }
                Text { textFormat: Text.PlainText; visible: modelData.alreadyMember; text: Tr.t("common.detailsAlreadyMember"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 11 } }
            }
            background: Rectangle { color: parent.hovered ? Theme.chip : "transparent"; radius: 6 }
            onClicked: {
                add.pick(modelData.id)
                field.forceActiveFocus()
            }
        }
    }
    Text { textFormat: Text.PlainText; visible: add.searching; text: "..."; color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 16; bold: true } }

    DetailsTextButton {
        objectName: "add-people-add"
        visible: add.picked.length > 0
        filled: true
        enabled: !add.adding
        text: add.adding ? "..." : Tr.t("common.detailsAddButton")
        onClicked: add.addAll()
    }
}
