import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// "Nouveau projet": the agent, a name and a description give a project
// channel; on success the window goes to it. `shell` routes there.
Item {
    id: dialog
    property var shell: null
    signal closeRequested()

    objectName: "create-project-dialog"
    anchors.fill: parent
    Keys.onEscapePressed: dialog.closeRequested()
    Component.onCompleted: { form.open(); nameField.forceActiveFocus() }

    CreateProjectForm {
        id: form
        onCreated: channelId => {
            if (dialog.shell)
                dialog.shell.router.navigate("/channels/" + channelId)
            dialog.closeRequested()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea { anchors.fill: parent; onClicked: dialog.closeRequested() }
    }

    Rectangle {
        id: box
        objectName: "create-project-modal"
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        height: content.implicitHeight + 48
        radius: 12
        color: Theme.background
        border.color: Theme.border
        MouseArea { anchors.fill: parent } // presses inside stay inside

        Column {
            id: content
            x: 24; y: 24
            width: parent.width - 48
            spacing: 14

            Item {
                width: parent.width
                height: 28
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: TextCatalogue.t("common.projectModal.title")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 18; weight: Font.DemiBold }
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ShellIconButton {
                    objectName: "create-project-close"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    iconName: "x"
                    title: TextCatalogue.t("common.close")
                    onClicked: dialog.closeRequested()
                }
            }

            // Agent
            Column {
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: TextCatalogue.t("common.projectModal.selectAgent")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                }
                Rectangle {
                    objectName: "create-project-agents-state"
                    visible: form.agentsLoading || form.agents.length === 0
                    width: parent.width; height: 36; radius: 6
                    color: Theme.surface
                    border.color: Theme.fieldBorder
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
                        text: form.agentsLoading ? "..." : TextCatalogue.t("common.agentModal.noAgents")
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: 13 }
                    }
                }
                ComboBox {
                    id: agentBox
                    objectName: "create-project-agent"
                    visible: !form.agentsLoading && form.agents.length > 0
                    width: parent.width
                    height: 36
                    textRole: "displayName"
                    valueRole: "agentId"
                    model: [{ agentId: "", displayName: TextCatalogue.t("common.projectModal.chooseAgent") }].concat(form.agents)
                    currentIndex: Math.max(0, indexOfValue(form.agentId))
                    onActivated: form.agentId = currentValue
                    Accessible.name: TextCatalogue.t("common.projectModal.selectAgent")
                    font { family: Theme.fontFamily; pixelSize: 13 }
                    palette.button: Theme.raised
                    palette.buttonText: Theme.text
                    palette.window: Theme.raised
                    palette.text: Theme.text
                    palette.base: Theme.raised
                    palette.dark: Theme.iconSecondary
                    palette.mid: Theme.hoverFillStrong
                    palette.midlight: Theme.hoverFill
                    palette.light: Theme.hoverFill
                    // Agents' names are shown as typed (the style's label detects markup).
                    delegate: ItemDelegate {
                        id: agentOption
                        required property var modelData
                        required property int index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        highlighted: agentBox.highlightedIndex === index
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: agentOption.modelData.displayName
                            font: agentBox.font
                            color: Theme.text
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            // Name
            Column {
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: TextCatalogue.t("common.projectModal.projectName")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                }
                TextField {
                    id: nameField
                    objectName: "create-project-name"
                    width: parent.width
                    placeholderText: TextCatalogue.t("common.projectModal.namePlaceholder")
                    text: form.name
                    onTextEdited: form.name = text
                    onAccepted: form.submit()
                    Accessible.name: TextCatalogue.t("common.projectModal.projectName")
                    font { family: Theme.fontFamily; pixelSize: 13 }
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    palette.base: Theme.raised
                    palette.mid: Theme.fieldBorder
                    palette.highlight: Theme.primary
                }
            }

            // Description
            Column {
                width: parent.width
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: TextCatalogue.t("common.projectModal.projectDescription")
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                }
                ScrollView {
                    width: parent.width
                    height: descriptionField.font.pixelSize * 1.5 * 4 + 16
                    TextArea {
                        id: descriptionField
                        objectName: "create-project-description"
                        placeholderText: TextCatalogue.t("common.projectModal.descriptionPlaceholder")
                        wrapMode: TextEdit.Wrap
                        text: form.description
                        onTextChanged: if (text !== form.description) form.description = text
                        Accessible.name: TextCatalogue.t("common.projectModal.projectDescription")
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: cancelButton
                        font { family: Theme.fontFamily; pixelSize: 13 }
                        color: Theme.text
                        placeholderTextColor: Theme.textSubtle
                        selectionColor: Theme.selection
                        selectedTextColor: Theme.text
                        background: Rectangle { radius: 6; color: Theme.raised; border.color: descriptionField.activeFocus ? Theme.primary : Theme.fieldBorder }
                    }
                }
            }

            Text {
                objectName: "create-project-error"
                textFormat: Text.PlainText
                visible: form.errorText.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: form.errorText
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: 12 }
            }

            Row {
                anchors.right: parent.right
                spacing: 8
                ProjectsButton {
                    id: cancelButton
                    objectName: "create-project-cancel"
                    text: TextCatalogue.t("common.detailsCancel")
                    accent: Theme.textMuted
                    onClicked: dialog.closeRequested()
                }
                ProjectsButton {
                    objectName: "create-project-submit"
                    text: form.busy ? "..." : TextCatalogue.t("common.projectModal.create")
                    filled: true
                    enabled: form.canSubmit
                    onClicked: form.submit()
                }
            }
        }
    }
}
