import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// Making a public or private channel, with an optional description and
// first members. On success the channel is opened and the dialog closes.
CreateDialogFrame {
    id: dialog
    objectName: "create-channel-dialog"
    title: "Créer un canal"
    // The frame's ShellState.
    property QtObject shell: null
    readonly property alias controller: form

    CreateChannelController {
        id: form
        shell: dialog.shell
        onCloseRequested: dialog.closeRequested()
    }
    Component.onCompleted: nameField.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 6
        CreateLabel { label: "Nom" }
        CreateTextField {
            id: nameField
            objectName: "create-channel-name"
            width: parent.width
            accessibleName: "Nom"
            placeholderText: "ex: design, marketing..."
            onTextChanged: form.name = text
            Keys.onReturnPressed: form.submit()
            Keys.onEnterPressed: form.submit()
        }
        Text {
            objectName: "create-channel-preview"
            visible: form.preview !== ""
            width: parent.width
            text: "#" + form.preview
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: Theme.sidebarMuted
            font { family: Theme.fontFamily; pixelSize: 12 }
        }
    }

    Column {
        width: parent.width
        spacing: 6
        CreateLabel { label: "Description"; optional: true }
        TextArea {
            id: descriptionField
            objectName: "create-channel-description"
            width: parent.width
            height: 58
            wrapMode: TextEdit.Wrap
            color: Theme.textOnDark
            selectionColor: Theme.indigo
            font { family: Theme.fontFamily; pixelSize: 14 }
            Accessible.name: "Description"
            KeyNavigation.priority: KeyNavigation.BeforeItem
            KeyNavigation.tab: publicCard
            onTextChanged: form.description = text
            background: Rectangle {
                radius: 8
                color: Theme.sidebarBackground
                border.color: descriptionField.activeFocus ? Theme.indigo : Theme.menuBorder
            }
        }
    }

    Column {
        width: parent.width
        spacing: 6
        CreateLabel { label: "Type" }
        Row {
            width: parent.width
            spacing: 8
            CreateChannelCard {
                id: publicCard
                objectName: "create-channel-public"
                width: (parent.width - 8) / 2
                iconName: "hash"
                heading: "Public"
                detail: "Tout le monde peut rejoindre"
                selected: form.channelType === "public"
                onClicked: form.channelType = "public"
            }
            CreateChannelCard {
                objectName: "create-channel-private"
                width: (parent.width - 8) / 2
                iconName: "lock"
                heading: "Privé"
                detail: "Sur invitation uniquement"
                selected: form.channelType === "private"
                onClicked: form.channelType = "private"
            }
        }
    }

    Column {
        width: parent.width
        spacing: 6
        CreateLabel { label: "Membres"; optional: true }
        Flow {
            objectName: "create-channel-chips"
            visible: form.picked.length > 0
            width: parent.width
            spacing: 6
            Repeater {
                model: form.picked
                delegate: CreateChip {
                    required property var modelData
                    objectName: "create-channel-chip-" + modelData.id
                    name: modelData.displayName
                    onClicked: form.togglePick(modelData.id)
                }
            }
        }
        CreateTextField {
            id: memberField
            objectName: "create-channel-members"
            width: parent.width
            placeholderText: "Rechercher une personne…"
            text: form.memberQuery
            onTextChanged: form.memberQuery = text
            Keys.onReturnPressed: form.submit()
            Keys.onEnterPressed: form.submit()
        }
        ListView {
            id: memberList
            objectName: "create-channel-member-results"
            visible: count > 0
            width: parent.width
            height: visible ? Math.min(128, contentHeight) : 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: form.memberResults
            delegate: FrameButton {
                required property var modelData
                objectName: "create-channel-member-" + modelData.id
                width: memberList.width
                height: 32
                text: modelData.displayName
                showTip: false
                onClicked: form.togglePick(modelData.id)
                background: Rectangle {
                    radius: 6
                    color: parent.hovered ? Theme.menuHover : "transparent"
                }
                contentItem: Item {
                    ShellIcon {
                        id: personIcon
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "user"
                        color: Theme.sidebarText
                    }
                    Text {
                        anchors.left: personIcon.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.displayName
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.textOnDark
                        font { family: Theme.fontFamily; pixelSize: 14 }
                    }
                }
            }
        }
    }

    Text {
        objectName: "create-channel-error"
        visible: form.error !== ""
        width: parent.width
        text: form.error
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Theme.dangerOnDark
        font { family: Theme.fontFamily; pixelSize: 13 }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Row {
        anchors.right: parent.right
        spacing: 8
        CreateDialogButton {
            objectName: "create-channel-cancel"
            text: "Annuler"
            onClicked: dialog.closeRequested()
        }
        CreateDialogButton {
            objectName: "create-channel-submit"
            primary: true
            text: form.busy ? "..." : "Créer"
            enabled: form.canSubmit
            onClicked: form.submit()
        }
    }
}
