import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// A text snippet made into a document and attached: name (optional) and
// content; the API's error text shows in a red box and the dialog stays.
Popup {
    id: root
    objectName: "snippet-dialog"

    property var controller: null // ComposerController

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(512, parent ? parent.width - 32 : 512)
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Controls.Overlay.modal: Rectangle { color: Theme.scrim }

    function create() {
        if (content.text.trim().length > 0 && !root.controller.snippetBusy)
            root.controller.createSnippet(nameField.text, content.text)
    }

    onOpened: focusTimer.start()
    onClosed: {
        nameField.text = ""
        content.text = ""
        root.controller.clearSnippetError()
    }
    Timer { id: focusTimer; interval: 100; onTriggered: content.forceActiveFocus() }
    Connections {
        target: root.controller
        function onSnippetCreated() { root.close() }
    }

    background: Rectangle { radius: 12; color: Theme.background }

    contentItem: Column {
        width: root.width
        Item {
            width: parent.width
            height: 48
            Text {
                textFormat: Text.PlainText
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                text: TextCatalogue.t("common.composer.textSnippet")
                color: Theme.text
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase + 2; weight: Font.DemiBold }
            }
            IconButton {
                objectName: "snippet-close"
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                iconName: "x"
                title: TextCatalogue.t("common.close")
                onClicked: root.close()
            }
        }
        Column {
            width: parent.width
            padding: 20
            topPadding: 4
            spacing: 8
            Rectangle {
                objectName: "snippet-error"
                visible: root.controller !== null && root.controller.snippetError.length > 0
                width: parent.width - 40
                height: errorText.implicitHeight + 16
                radius: 6
                color: Theme.dangerSoft
                border.color: Theme.dangerSoftBorder
                Text {
                    id: errorText
                    textFormat: Text.PlainText
                    anchors { fill: parent; margins: 8 }
                    wrapMode: Text.Wrap
                    text: root.controller ? root.controller.snippetError : ""
                    color: Theme.danger
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                }
            }
            Text { textFormat: Text.PlainText; text: TextCatalogue.t("common.composer.snippetName"); color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.Medium } }
            TextField {
                id: nameField
                objectName: "snippet-name"
                width: parent.width - 40
                placeholderText: TextCatalogue.t("common.composer.snippetNamePlaceholder")
                Accessible.name: TextCatalogue.t("common.composer.snippetName")
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 }
                background: Rectangle {
                    implicitHeight: 34
                    radius: 6
                    color: Theme.background
                    border.width: nameField.activeFocus ? 2 : 1
                    border.color: nameField.activeFocus ? Theme.primary : Theme.fieldBorder
                }
                onAccepted: root.create()
            }
            Text { textFormat: Text.PlainText; text: TextCatalogue.t("common.composer.snippetContent"); color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.Medium } }
            ScrollView {
                width: parent.width - 40
                height: 12 * 18 + 16
                TextArea {
                    id: content
                    objectName: "snippet-content"
                    placeholderText: TextCatalogue.t("common.composer.snippetContentPlaceholder")
                    Accessible.name: TextCatalogue.t("common.composer.snippetContent")
                    font.family: "monospace"
                    font.pixelSize: 13
                    wrapMode: TextEdit.Wrap
                    background: Rectangle {
                        radius: 6
                        color: Theme.background
                        border.width: content.activeFocus ? 2 : 1
                        border.color: content.activeFocus ? Theme.primary : Theme.fieldBorder
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 56
            radius: 12
            color: Theme.surface
            Row {
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                spacing: 8
                AppButton {
                    objectName: "snippet-cancel"
                    text: TextCatalogue.t("common.detailsCancel")
                    onClicked: root.close()
                }
                AppButton {
                    objectName: "snippet-create"
                    filled: true
                    text: root.controller && root.controller.snippetBusy ? "..." : TextCatalogue.t("common.composer.createSnippet")
                    enabled: content.text.trim().length > 0 && root.controller !== null && !root.controller.snippetBusy
                    Accessible.name: TextCatalogue.t("common.composer.createSnippet")
                    onClicked: root.create()
                }
            }
        }
    }
}
