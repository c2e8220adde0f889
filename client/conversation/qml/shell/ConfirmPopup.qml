import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// A question asked before an action that cannot be taken back: a title, a
// sentence, the action and a way out. The way out has the focus first, so
// Enter on an opened question never carries the action out by accident;
// Escape and a press outside answer no.
Popup {
    id: root

    property string title
    property string text
    property string confirmText
    property string keepText
    // Whatever the question is about (a message id), handed back with the answer.
    property var subject: null

    signal confirmed(var subject)

    function ask(what) {
        root.subject = what
        root.open()
    }

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    onOpened: keepButton.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle { radius: 12; color: Theme.background }

    contentItem: Column {
        width: root.width
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
        padding: 20
        spacing: 12
        Text {
            textFormat: Text.PlainText
            width: parent.width - 40
            wrapMode: Text.Wrap
            text: root.title
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase + 2; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width - 40
            wrapMode: Text.Wrap
            text: root.text
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            spacing: 8
            AppButton {
                id: keepButton
                objectName: "confirm-keep"
                text: root.keepText
                onClicked: root.close()
            }
            AppButton {
                objectName: "confirm-action"
                filled: true
                text: root.confirmText
                onClicked: {
                    const what = root.subject
                    root.close()
                    root.confirmed(what)
                }
            }
        }
    }
}
