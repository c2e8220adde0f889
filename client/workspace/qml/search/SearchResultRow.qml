import QtQuick
import Elvent.Services
import Elvent.Conversation

// One line of the search overlay: the group's heading above the group's
// first line, then the entry with its icon, label and second line.
Item {
    id: row
    property var entry: ({})
    property bool current: false
    signal activated()
    readonly property bool hasHeading: !!entry.heading
    readonly property bool hasDetail: !!entry.detail
    objectName: "search-result-" + entry.id
    height: (hasHeading ? 28 : 0) + (hasDetail ? 52 : 36)

    Text {
        textFormat: Text.PlainText
        visible: row.hasHeading
        x: 16
        height: 28
        verticalAlignment: Text.AlignBottom
        bottomPadding: 4
        text: row.hasHeading ? TextCatalogue.t(row.entry.heading) : ""
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.AllUppercase }
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Accessible.ignored: !visible
    }

    FrameButton {
        id: button
        objectName: row.objectName + "-button"
        y: row.hasHeading ? 28 : 0
        x: 8
        width: row.width - 16
        height: row.hasDetail ? 52 : 36
        title: row.entry.label + (row.hasDetail ? " — " + row.entry.detail : "")
        showTip: false
        Accessible.selectable: true
        Accessible.selected: row.current
        onClicked: row.activated()
        background: Rectangle {
            radius: 6
            color: row.current ? Theme.chipCurrent : "transparent"
        }
        contentItem: Item {
            ShellIcon {
                id: icon
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                name: row.entry.icon
                color: row.current ? Theme.chipCurrentText : Theme.textMuted
            }
            Column {
                anchors.left: icon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: row.entry.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 14 }
                    Accessible.ignored: true
                }
                Text {
                    visible: row.hasDetail
                    width: parent.width
                    text: row.entry.detail || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 12 }
                    Accessible.ignored: true
                }
            }
        }
    }
}
