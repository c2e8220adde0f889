import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// One technical entry: a status divider, a plain line, or a row that opens
// its body (tool input, result summary, prompt) when it has one.
Item {
    id: root

    required property int index
    required property string kind
    required property string icon
    required property string iconColor
    required property string title
    required property string body
    required property bool hasBody
    required property bool muted
    required property bool expanded
    property MissionActivityModel rows

    height: kind === "status" ? 24 : kind === "line" ? 22 : button.height + (expanded ? bodyBox.height + 4 : 0)

    // Status divider: a thin rule with the label in its middle.
    Item {
        visible: root.kind === "status"
        anchors.fill: parent
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.border }
        Rectangle {
            anchors.centerIn: parent
            width: divider.implicitWidth + 12
            height: divider.implicitHeight
            color: Theme.surface
            Text {
                id: divider
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.title
                font.capitalization: Font.SmallCaps
                font.family: Theme.fontFamily
                font.pixelSize: 11
                color: Theme.textMuted
            }
        }
    }

    Row {
        visible: root.kind === "line"
        spacing: 6
        anchors.verticalCenter: parent.verticalCenter
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: Theme.iconMuted }
        Text {
            width: root.width - 12
            text: root.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            color: Theme.textSubtle
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    FrameButton {
        id: button
        visible: root.kind === "row"
        width: root.width
        height: visible ? 26 : 0
        text: root.title
        focusPolicy: root.hasBody ? Qt.StrongFocus : Qt.NoFocus
        activeFocusOnTab: root.hasBody
        Accessible.role: root.hasBody ? Accessible.Button : Accessible.StaticText
        onClicked: if (root.hasBody && root.rows) root.rows.toggle(root.index)
        background: Rectangle { radius: 4; color: button.hovered && root.hasBody ? Theme.hoverFill : "transparent" }
        contentItem: Row {
            spacing: 6
            Item {
                width: 12
                height: 26
                Image {
                    anchors.centerIn: parent
                    visible: root.hasBody
                    width: 12; height: 12; sourceSize: Qt.size(24, 24)
                    source: visible ? TextCatalogue.iconSource(root.expanded ? "chevron-down" : "chevron-right", Theme.iconMuted) : ""
                }
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 14; height: 14; sourceSize: Qt.size(28, 28)
                source: root.icon.length > 0 ? TextCatalogue.iconSource(root.icon, Theme.tone(root.iconColor)) : ""
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: root.width - 44
                text: root.title
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: root.muted ? Theme.textSubtle : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
            }
        }
    }

    Rectangle {
        id: bodyBox
        visible: root.kind === "row" && root.expanded
        y: button.height + 4
        x: 18
        width: root.width - 18
        height: Math.min(bodyText.implicitHeight + 12, 224)
        radius: 6
        color: Theme.surface
        border.color: Theme.border
        Flickable {
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            contentHeight: bodyText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Text {
                id: bodyText
                width: parent.width
                text: bodyBox.visible ? root.body : ""
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 11
                color: root.muted ? Theme.textMuted : Theme.text
            }
        }
    }
}
