import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// One entry of a dark menu: an icon and a text.
FrameButton {
    id: row
    property string iconName
    property color iconColor: Theme.sidebarText
    // Set for an entry that ends or removes something (drawn red).
    property bool danger: false
    implicitHeight: 32
    width: parent ? parent.width : implicitWidth
    contentItem: RowLayout {
        spacing: 8
        ShellIcon { Layout.leftMargin: 10; name: row.iconName; size: 16; color: row.iconColor }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.text
            elide: Text.ElideRight
            color: row.danger ? Theme.dangerOnDark : row.hovered ? Theme.textOnDark : Theme.sidebarTextHover
            font { family: Theme.fontFamily; pixelSize: 13 }
            Accessible.ignored: true
        }
    }
    background: Rectangle {
        radius: 6
        color: row.hovered || row.visualFocus ? Theme.menuHover : "transparent"
    }
}
