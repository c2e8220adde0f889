import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// One row of the preferences: icon, title, one-line description, control.
Item {
    id: row
    property string iconName
    property string title
    property string description
    default property alias control: slot.data
    implicitHeight: Math.max(48, textColumn.implicitHeight + 16)
    width: parent ? parent.width : implicitWidth

    RowLayout {
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        spacing: 12
        ShellIcon { name: row.iconName; size: 16; color: Theme.sidebarText }
        Column {
            id: textColumn
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.title
                color: Theme.textOnDark
                elide: Text.ElideRight
                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: text !== ""
                text: row.description
                color: Theme.sidebarText
                elide: Text.ElideRight
                font { family: Theme.fontFamily; pixelSize: 11 }
            }
        }
        Item {
            id: slot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
