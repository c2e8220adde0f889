import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Optional status icon, the text with its two marks, grey pills on the right.
RowLayout {
    id: root
    property var item: ({})

    spacing: 8

    BlockIcon {
        name: root.item.icon && root.item.icon.name ? root.item.icon.name : ""
        color: root.item.icon && root.item.icon.color ? Theme.tone(root.item.icon.color) : Theme.iconSecondary
        spin: !!(root.item.icon && root.item.icon.spin)
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
    }
    Text {
        objectName: "block-section-text"
        Layout.fillWidth: true
        text: (Theme.dark && root.item.htmlDark ? root.item.htmlDark : root.item.html) || ""
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: root.item.spoken || ""
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeBase
    }
    Repeater {
        model: root.item.fields || []
        delegate: Rectangle {
            required property var modelData
            Layout.alignment: Qt.AlignTop
            radius: height / 2
            color: Theme.hoverFill
            implicitWidth: pill.implicitWidth + 12
            implicitHeight: pill.implicitHeight + 4
            Text {
                id: pill
                anchors.centerIn: parent
                text: parent.modelData
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
            }
        }
    }
}
