import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The dialog's member list, loaded each time the tab is shown, or the
// add-people view in its place.
Column {
    id: tab
    objectName: "details-members"
    required property ChannelDetailsState details
    required property MemberList members
    property bool adding: false
    width: parent ? parent.width : implicitWidth
    spacing: 10
    Component.onCompleted: members.load()

    RowLayout {
        visible: !tab.adding
        width: parent.width
        TextField {
            objectName: "members-filter"
            Layout.fillWidth: true
            placeholderText: Tr.t("common.detailsFindMembers")
            Accessible.name: placeholderText
            font { family: Theme.fontFamily; pixelSize: 13 }
            color: Theme.text
            placeholderTextColor: Theme.textSubtle
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            palette.base: Theme.raised
            palette.mid: Theme.fieldBorder
            palette.highlight: Theme.primary
            onTextChanged: tab.members.filter = text
        }
        DetailsTextButton {
            objectName: "members-add-people"
            text: Tr.t("common.detailsAddPeople")
            onClicked: tab.adding = true
        }
    }

    // Five placeholder rows while the list loads.
    Column {
        visible: !tab.adding && tab.members.loading && !tab.members.loaded
        width: parent.width
        spacing: 8
        Repeater {
            model: 5
            Row {
                spacing: 10
                Rectangle { width: 32; height: 32; radius: 6; color: Theme.chip }
                Rectangle { width: 160; height: 12; radius: 4; color: Theme.chip; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    MemberGroups {
        visible: !tab.adding && tab.members.loaded
        list: tab.members
        removeShown: true
    }

    Loader {
        width: parent.width
        active: tab.adding
        sourceComponent: AddPeopleView {
            details: tab.details
            members: tab.members
            onCloseRequested: tab.adding = false
        }
    }
}
