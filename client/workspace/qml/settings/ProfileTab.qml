import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// Who is signed in: avatar or initials, names, e-mail, and sign-out.
Column {
    id: tab
    objectName: "settings-profile"
    property var user: ({})
    property bool signOutShown: false
    signal signOutRequested()
    padding: 16
    spacing: 16

    ProfileView { id: profile; user: tab.user }

    Row {
        spacing: 16
        Rectangle {
            width: 64; height: 64; radius: 12
            color: Theme.indigo
            clip: true
            Text {
                objectName: "profile-initials"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: profile.initials
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 22; weight: Font.DemiBold }
            }
            ServerImage { id: picture; anchors.fill: parent; address: profile.avatarUrl; fillMode: Image.PreserveAspectCrop; Accessible.ignored: true }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text { textFormat: Text.PlainText; text: profile.displayName; color: Theme.textOnDark; font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold } }
            Text { textFormat: Text.PlainText; text: profile.email; color: Theme.sidebarText; font { family: Theme.fontFamily; pixelSize: 12 } }
        }
    }

    Row {
        spacing: 32
        Repeater {
            model: [{ label: "Prénom", value: profile.firstName }, { label: "Nom", value: profile.lastName }]
            Column {
                spacing: 4
                Text { textFormat: Text.PlainText; text: modelData.label; color: Theme.sidebarMuted; font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold } }
                Text { textFormat: Text.PlainText; text: modelData.value; color: Theme.textOnDark; font { family: Theme.fontFamily; pixelSize: 13 } }
            }
        }
    }

    FrameButton {
        objectName: "settings-sign-out"
        visible: tab.signOutShown
        text: "Se déconnecter"
        padding: 8
        leftPadding: 14
        rightPadding: 14
        contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: Theme.dangerOnDark; font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium } }
        background: Rectangle { radius: 6; color: "transparent"; border.color: Theme.dangerOnDark }
        onClicked: tab.signOutRequested()
    }
}
