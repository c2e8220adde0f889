import QtQuick
import Elvent.Services

// A button of the screens drawn before anyone is signed in, made of plain
// items so that they load no control library: the pointer presses it, Space,
// Enter and Return press it while it has the keyboard focus, and assistive
// technology presses it through its action. Content and background are the
// children of the one that uses it; `padding*` set its implicit size around
// `contentItem`.
Item {
    id: button
    property string text
    property Item contentItem
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0
    readonly property bool hovered: mouse.containsMouse
    readonly property bool down: mouse.pressed || keyDown
    // A ring shows while the keyboard focus is here; a pointer press does not
    // take the focus, so the ring comes from the keyboard alone.
    readonly property bool visualFocus: activeFocus
    property bool keyDown: false
    signal clicked()

    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + topPadding + bottomPadding
    // A disabled button takes no focus: the tree does not call it focusable.
    activeFocusOnTab: enabled
    opacity: enabled ? 1 : 0.5

    // Anchored rather than bound: the content's natural size makes the
    // button's, and the button's size then places the content.
    onContentItemChanged: {
        if (!contentItem)
            return
        contentItem.parent = button
        // Above the background, which the one that uses the button declares
        // as a child after this runs.
        contentItem.z = 1
        contentItem.anchors.fill = button
        contentItem.anchors.leftMargin = Qt.binding(() => button.leftPadding)
        contentItem.anchors.rightMargin = Qt.binding(() => button.rightPadding)
        contentItem.anchors.topMargin = Qt.binding(() => button.topPadding)
        contentItem.anchors.bottomMargin = Qt.binding(() => button.bottomPadding)
    }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.focusable: enabled
    Accessible.onPressAction: if (enabled) clicked()

    Keys.onPressed: event => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Space) {
            keyDown = true
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            clicked()
        }
    }
    Keys.onReleased: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && keyDown) {
            keyDown = false
            event.accepted = true
            clicked()
        }
    }
    onActiveFocusChanged: if (!activeFocus) keyDown = false

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
