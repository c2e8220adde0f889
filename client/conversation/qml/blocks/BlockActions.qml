import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A row of buttons. After one press every button is disabled at half
// opacity and the pressed one shows a spinner instead of its icon; an answer
// the server did not take brings them back with a line saying so.
Flow {
    id: root
    property var item: ({})
    property ActionsController controller: null

    spacing: 8

    Repeater {
        model: root.item.elements || []
        delegate: Button {
            id: button
            required property var modelData
            // The style of the look shown now (the row carries both).
            readonly property var look: Theme.dark && modelData.styleDark ? modelData.styleDark : modelData.style
            readonly property bool pressedOne: root.controller && root.controller.pressedActionId === modelData.actionId
                                               && root.controller.busy
            objectName: "block-action-" + modelData.actionId
            enabled: modelData.enabled && !(root.controller && root.controller.busy)
            opacity: enabled ? 1 : 0.5
            text: modelData.text
            leftPadding: 12
            rightPadding: 12
            onClicked: if (root.controller) root.controller.press(modelData.actionId)
            Accessible.name: modelData.text

            contentItem: Row {
                spacing: 6
                BusyIndicator {
                    visible: button.pressedOne
                    running: visible
                    Accessible.ignored: !visible
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                BlockIcon {
                    visible: !button.pressedOne && name.length > 0
                    name: button.modelData.icon || ""
                    size: 14
                    color: button.look.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: button.text
                    textFormat: Text.PlainText
                    color: button.look.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitHeight: 30
                radius: 6
                color: button.look.background
                border.color: button.look.border
            }
        }
    }
    Text {
        objectName: "block-actions-failure"
        visible: !!root.controller && root.controller.failure.length > 0
        width: root.width
        text: root.controller ? root.controller.failure : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        Accessible.ignored: !visible
    }
}
