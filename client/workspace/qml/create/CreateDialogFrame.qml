import QtQuick
import Elvent.Services
import Elvent.Conversation

// A dark centred panel over a darkened window, with a title and a close
// button; a press outside the panel or Escape closes it.
Item {
    id: frame
    property string title
    default property alias content: column.data
    signal closeRequested()
    anchors.fill: parent
    Keys.onEscapePressed: frame.closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Theme.scrimStrong
        MouseArea {
            anchors.fill: parent
            onClicked: frame.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: frame.objectName + "-panel"
        width: Math.min(448, frame.width - 32)
        height: Math.min(column.y + column.implicitHeight + 24, frame.height - 32)
        anchors.centerIn: parent
        radius: 12
        color: Theme.menuBackground
        border.color: Theme.menuBorder
        MouseArea { anchors.fill: parent }

        Text {
            id: heading
            textFormat: Text.PlainText
            x: 24
            y: 20
            text: frame.title
            color: Theme.textOnDark
            font { family: Theme.fontFamily; pixelSize: 18; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ShellIconButton {
            objectName: frame.objectName + "-close"
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 16
            iconName: "x"
            iconColor: Theme.sidebarText
            hoverColor: Theme.menuHover
            title: TextCatalogue.t("common.close")
            onClicked: frame.closeRequested()
        }
        Column {
            id: column
            x: 24
            y: 60
            width: panel.width - 48
            spacing: 14
        }
    }
}
