import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// A top row of the home section (unread, drafts, directory): dimmed while
// its badge is 0, brighter under the pointer when it can be clicked.
FrameButton {
    id: row
    property string iconName
    property int count: 0
    property string pill
    // What the count is of, read with it.
    property string countLabel: count + " unread"
    property bool clickable: true
    showTip: false
    enabled: clickable
    implicitHeight: Theme.rowHeight
    width: parent ? parent.width : implicitWidth
    opacity: count === 0 && !(clickable && hovered) ? Theme.dimmedOpacity : 1
    Accessible.name: text
    Accessible.description: pill !== "" ? countLabel : ""
    contentItem: RowLayout {
        spacing: 8
        ShellIcon { Layout.leftMargin: 8; name: row.iconName; color: row.hovered ? Theme.textOnDark : Theme.sidebarText }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: row.text
            elide: Text.ElideRight
            color: row.hovered ? Theme.textOnDark : Theme.sidebarText
            font { family: Theme.fontFamily; pixelSize: 14 }
            Accessible.ignored: true
        }
        CountPill {
            Layout.rightMargin: 6
            text: row.pill
            label: row.countLabel
        }
    }
    background: Rectangle {
        radius: 6
        color: row.clickable && row.hovered ? Theme.sidebarHover : "transparent"
    }
}
