import QtQuick
import Elvent.Services
import Elvent.Conversation

// The user's picture, or initials on indigo; a green dot at the lower right.
Item {
    id: avatar
    property string initials: "?"
    property string imageUrl
    implicitWidth: Theme.avatarSize
    implicitHeight: Theme.avatarSize

    Rectangle {
        id: square
        anchors.fill: parent
        radius: 8
        color: Theme.primary
        clip: true
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: picture.status !== Image.Ready
            text: avatar.initials
            color: Theme.textOnDark
            font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
            Accessible.ignored: true
        }
        ServerImage {
            id: picture
            anchors.fill: parent
            address: avatar.imageUrl
            visible: status === Image.Ready
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }
    Rectangle {
        objectName: "avatar-online-dot"
        width: 10
        height: 10
        radius: 5
        anchors { right: parent.right; bottom: parent.bottom; rightMargin: -2; bottomMargin: -2 }
        color: Theme.presenceOnline
        border.width: 2
        border.color: Theme.railBackground
    }
}
