import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// A small square button with a line icon; its title is its accessible name
// and tooltip. Focusable, Space and Enter press it.
Button {
    id: root

    property string iconName: ""
    property color iconColor: Theme.textMuted
    property string title: ""
    property bool pressedLook: false
    // A button that turns a state on and off: announced as checked while on.
    property bool toggles: false
    property int size: 32
    property int iconSize: 16

    implicitWidth: Math.max(size, content.implicitWidth + (text.length > 0 ? 16 : 0))
    implicitHeight: size
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: root.title.length > 0 ? root.title : root.text
    Accessible.checkable: root.toggles
    Accessible.checked: root.toggles && root.pressedLook
    Accessible.ignored: !visible
    // A press (which may open a menu under the pointer) hides the tip until
    // the pointer leaves.
    property bool tipDismissed: false
    onPressedChanged: if (pressed) tipDismissed = true
    // The window's one tooltip shows its text as typed: titles may hold other people's names.
    onHoveredChanged: {
        if (!hovered)
            tipDismissed = false
        else
            ToolTip.toolTip.contentItem.textFormat = Text.PlainText
    }
    ToolTip.visible: hovered && title.length > 0 && !tipDismissed
    ToolTip.text: title
    ToolTip.delay: 500

    background: Rectangle {
        radius: 6
        color: root.pressedLook ? Theme.chipCurrent : (root.hovered || root.visualFocus ? Theme.hoverFill : "transparent")
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
    contentItem: Item {
      implicitWidth: content.implicitWidth
      implicitHeight: content.implicitHeight
      Row {
        id: content
        spacing: 4
        anchors.centerIn: parent
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: root.iconSize
            height: root.iconSize
            sourceSize: Qt.size(root.iconSize * 2, root.iconSize * 2)
            source: root.iconName.length > 0 ? TextCatalogue.iconSource(root.iconName, root.iconColor) : ""
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            visible: root.text.length > 0
            text: root.text
            color: root.iconColor
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
      }
    }
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
}
