import QtQuick
import Elvent.Services

// A one-line text field of the screens drawn before anyone is signed in,
// made of plain items so that it loads no control library: a rounded box
// whose border shows the keyboard focus, and a grey placeholder while empty.
FocusScope {
    id: field
    property alias text: input.text
    property alias font: input.font
    property alias color: input.color
    property alias inputMethodHints: input.inputMethodHints
    property string placeholderText
    property color placeholderTextColor: Theme.textSubtle
    property real leftPadding: 0.75 * Theme.rem
    property real rightPadding: 0.75 * Theme.rem
    property real topPadding: 0.5 * Theme.rem
    property real bottomPadding: 0.5 * Theme.rem
    // Typed by the person (not set by a binding), and Return or Enter pressed.
    signal textEdited()
    signal accepted()

    // Wide enough for its placeholder, which is an example to read whole.
    implicitWidth: Math.max(20 * Theme.rem, placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: input.implicitHeight + topPadding + bottomPadding
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.background
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Theme.primary : Theme.fieldBorder
    }
    Text {
        id: placeholder
        objectName: "line-field-placeholder"
        anchors.fill: input
        visible: input.text.length === 0 && input.preeditText.length === 0
        text: field.placeholderText
        textFormat: Text.PlainText
        color: field.placeholderTextColor
        font: input.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    TextInput {
        id: input
        objectName: "line-field-input"
        focus: true
        anchors {
            fill: parent
            leftMargin: field.leftPadding
            rightMargin: field.rightPadding
            topMargin: field.topPadding
            bottomMargin: field.bottomPadding
        }
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        selectByMouse: true
        color: Theme.text
        selectionColor: Theme.primary
        selectedTextColor: Theme.textOnDark
        onTextEdited: field.textEdited()
        onAccepted: field.accepted()
        Accessible.role: Accessible.EditableText
        Accessible.name: field.Accessible.name !== "" ? field.Accessible.name : field.placeholderText
    }
    MouseArea {
        // The whole box, padding included, puts the cursor in the field.
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        acceptedButtons: Qt.NoButton
    }
}
