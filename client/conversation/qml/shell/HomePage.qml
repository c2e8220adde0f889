import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Route "/": the shell moves on to the first channel at once; without any
// channel, an empty state that offers to browse.
Rectangle {
    id: page
    objectName: "home-page"
    required property ShellState shell
    color: Theme.background

    Text {
        objectName: "home-pending"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: page.shell.channelCount > 0
        text: "..."
        color: Theme.textSubtle
        font { family: Theme.fontFamily; pixelSize: 18 }
        SequentialAnimation on opacity {
            running: !Theme.reducedMotion && page.shell.channelCount > 0
            loops: Animation.Infinite
            NumberAnimation { to: 0.3; duration: 600 }
            NumberAnimation { to: 1; duration: 600 }
        }
    }

    ColumnLayout {
        objectName: "home-empty"
        anchors.centerIn: parent
        visible: page.shell.channelCount === 0
        spacing: 12
        ShellIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "message-circle"
            size: 64
            color: Theme.textSubtle
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("nav.title")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 20; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("common.noMessages")
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 14 }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SignInButton {
            objectName: "home-browse"
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("common.browseChannels")
            activeFocusOnTab: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: page.shell.router.navigate("/browse")
        }
    }
}
