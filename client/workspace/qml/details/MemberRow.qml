import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// One member: square avatar with its presence dot, name, owner crown or
// admin shield, and "Supprimer" when the viewer may remove them.
Item {
    id: row
    property var member: ({})
    property bool compact: false
    property bool removeShown: false
    signal removeRequested(string memberId)
    width: parent ? parent.width : implicitWidth
    implicitHeight: compact ? 36 : 44
    Accessible.role: Accessible.ListItem
    Accessible.name: member.name || ""

    RowLayout {
        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
        spacing: 10
        Item {
            width: row.compact ? 28 : 32
            height: width
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: row.member.isAgent ? Theme.indigo : Theme.avatarPerson
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !row.member.isAgent
                    text: row.member.initial || ""
                    color: Theme.textOnDark
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                }
                ShellIcon { anchors.centerIn: parent; visible: !!row.member.isAgent; name: "bot"; size: 16; color: Theme.textOnDark }
            }
            Rectangle {
                width: 10; height: 10; radius: 5
                anchors { right: parent.right; bottom: parent.bottom; margins: -2 }
                color: row.member.online ? Theme.presenceOnline : Theme.presenceOffline
                border.color: Theme.background
                border.width: 2
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.member.name || ""
            elide: Text.ElideRight
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: row.compact ? 13 : 14 }
        }
        ShellIcon {
            visible: !!row.member.isOwner
            name: "crown"; size: 14; color: Theme.amber
            ToolTipArea { text: "Owner" }
        }
        ShellIcon {
            visible: !!row.member.isAdmin
            name: "shield"; size: 14; color: Theme.info
            ToolTipArea { text: "Admin" }
        }
        DetailsTextButton {
            objectName: "member-remove"
            visible: row.removeShown && !!row.member.removable
            text: Tr.t("common.detailsRemove")
            color: Theme.danger
            onClicked: row.removeRequested(row.member.id)
        }
    }
}
