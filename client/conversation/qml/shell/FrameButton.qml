import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Base of every control of the frame: reachable with Tab, activated with
// Space (AbstractButton) or Enter, named for assistive technology by its
// title, which is also its tooltip.
AbstractButton {
    id: control
    property string title
    property bool showTip: title !== "" && text === ""
    // Why the control is off, read after its name while it is disabled.
    property string unavailableText: ""
    // A disabled control takes no focus: the tree does not call it focusable.
    activeFocusOnTab: enabled
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title !== "" ? title : text
    Accessible.description: enabled ? "" : unavailableText
    // (A button role alone makes the node focusable.)
    Accessible.focusable: enabled
    // A hidden control stays out of what assistive technology lists.
    Accessible.ignored: !visible
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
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
    ToolTip.visible: showTip && hovered && !tipDismissed
    ToolTip.text: title
    ToolTip.delay: 500

    // Keyboard focus ring, drawn over the control's own background (made
    // only while the control has keyboard focus: lists hold many buttons).
    Loader {
        anchors.fill: parent
        z: 10
        active: control.visualFocus
        sourceComponent: Rectangle {
            radius: 6
            color: "transparent"
            border.width: 2
            border.color: Theme.indigo
        }
    }
}
