import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The bell button with the current preference; its list of the three values
// shows the choice at once (rolled back by the state when refused).
Item {
    id: menu
    required property ChannelDetailsState details
    property bool open: false
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    z: 10

    FrameButton {
        id: button
        objectName: "notification-preference"
        text: menu.details.preferenceLabel
        padding: 6
        leftPadding: 10
        rightPadding: 10
        Accessible.role: Accessible.ButtonMenu
        contentItem: RowLayout {
            spacing: 6
            ShellIcon { name: menu.details.preference === "muted" ? "bell-off" : "bell"; size: 14; color: Theme.textMuted }
            Text { textFormat: Text.PlainText; text: button.text; color: Theme.text; font { family: Theme.fontFamily; pixelSize: 13 } }
            ShellIcon { name: "chevron-down"; size: 14; color: Theme.textMuted }
        }
        background: Rectangle { radius: 6; color: button.hovered ? Theme.chip : "transparent"; border.color: Theme.border }
        onClicked: menu.open = !menu.open
    }
    // A refused change is said, not only undone.
    Text {
        objectName: "notification-preference-refusal"
        anchors { left: button.right; leftMargin: 8; verticalCenter: button.verticalCenter }
        visible: text !== ""
        text: menu.details.preferenceRefusal
        textFormat: Text.PlainText
        color: Theme.danger
        font { family: Theme.fontFamily; pixelSize: 12 }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    // A press outside the list closes it.
    MouseArea {
        parent: menu.open ? menu.Window.contentItem : menu
        anchors.fill: parent
        visible: menu.open
        z: 999
        onPressed: mouse => { mouse.accepted = false; const p = list.mapFromItem(this, mouse.x, mouse.y); if (!list.contains(p)) menu.open = false }
    }

    Rectangle {
        id: list
        objectName: "notification-preference-list"
        visible: menu.open
        y: button.height + 4
        width: 208
        height: choices.implicitHeight + 8
        radius: 8
        color: Theme.background
        border.color: Theme.border
        Keys.onEscapePressed: menu.open = false
        Column {
            id: choices
            x: 4; y: 4
            width: parent.width - 8
            Repeater {
                model: menu.details.preferenceChoices
                FrameButton {
                    objectName: "preference-" + modelData.value
                    width: choices.width
                    text: modelData.label
                    padding: 8
                    Accessible.checkable: true
                    Accessible.checked: menu.details.preference === modelData.value
                    contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: Theme.text; font { family: Theme.fontFamily; pixelSize: 13 } }
                    background: Rectangle { radius: 6; color: menu.details.preference === modelData.value ? Theme.chipCurrent : (parent.hovered ? Theme.chip : "transparent") }
                    onClicked: {
                        menu.open = false
                        menu.details.choosePreference(modelData.value)
                    }
                }
            }
        }
    }
}
