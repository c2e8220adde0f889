import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// A direct conversation with one or more people or agents, picked as chips.
CreateDialogFrame {
    id: dialog
    objectName: "new-direct-dialog"
    title: "Nouveau message"
    // The frame's ShellState.
    property QtObject shell: null
    readonly property alias controller: form

    NewDirectController {
        id: form
        shell: dialog.shell
        onCloseRequested: dialog.closeRequested()
    }
    Component.onCompleted: field.forceActiveFocus()

    // Chips, then the field, in one box.
    Rectangle {
        width: parent.width
        height: box.implicitHeight + 12
        radius: 8
        color: Theme.sidebarBackground
        border.color: field.activeFocus ? Theme.indigo : Theme.menuBorder
        Flow {
            id: box
            objectName: "new-direct-chips"
            x: 6
            y: 6
            width: parent.width - 12
            spacing: 6
            Repeater {
                model: form.picked
                delegate: CreateChip {
                    required property var modelData
                    required property int index
                    objectName: "new-direct-chip-" + index
                    name: modelData.displayName
                    agent: modelData.isAgent
                    onClicked: form.unpick(modelData.id)
                }
            }
            TextField {
                id: field
                objectName: "new-direct-input"
                width: form.picked.length === 0 ? box.width : Math.max(140, box.width / 3)
                height: 28
                color: Theme.textOnDark
                placeholderText: form.picked.length === 0 ? "Rechercher un utilisateur..." : ""
                placeholderTextColor: Theme.sidebarMuted
                selectionColor: Theme.indigo
                font { family: Theme.fontFamily; pixelSize: 14 }
                leftPadding: 4
                background: null
                Accessible.name: "Rechercher un utilisateur..."
                text: form.query
                onTextChanged: form.query = text
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Backspace)
                        event.accepted = form.backspace()
                    else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        event.accepted = form.pickFirst()
                }
            }
        }
    }

    Item {
        objectName: "new-direct-searching"
        visible: form.searching && form.results.length === 0
        width: parent.width
        height: visible ? 40 : 0
        Row {
            anchors.centerIn: parent
            spacing: 8
            ShellIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                color: Theme.sidebarText
                SequentialAnimation on opacity {
                    running: form.searching
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.3; duration: 600 }
                    NumberAnimation { to: 1; duration: 600 }
                }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Recherche..."
                color: Theme.sidebarText
                font { family: Theme.fontFamily; pixelSize: 13 }
            }
        }
    }

    ListView {
        id: results
        objectName: "new-direct-results"
        visible: count > 0
        width: parent.width
        height: visible ? Math.min(192, contentHeight) : 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: form.results
        delegate: FrameButton {
            id: hit
            required property var modelData
            required property int index
            objectName: "new-direct-result-" + modelData.id
            width: results.width
            height: modelData.isAgent ? 48 : 40
            text: modelData.displayName
            showTip: false
            onClicked: form.pick(modelData.id)
            background: Rectangle {
                radius: 6
                color: hit.hovered ? Theme.menuHover : "transparent"
            }
            contentItem: Item {
                Rectangle {
                    id: avatar
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: hit.modelData.isAgent ? Theme.agentAvatarOnDark : Theme.menuHover
                    ServerImage {
                        id: photo
                        anchors.fill: parent
                        visible: status === Image.Ready
                        address: hit.modelData.avatarUrl || ""
                        fillMode: Image.PreserveAspectCrop
                        Accessible.ignored: true
                    }
                    ShellIcon {
                        anchors.centerIn: parent
                        visible: !photo.visible && hit.modelData.isAgent
                        name: "bot"
                        color: Theme.agentIconOnDark
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: !photo.visible && !hit.modelData.isAgent
                        text: hit.modelData.initial
                        color: Theme.textOnDark
                        font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                    }
                }
                Column {
                    anchors.left: avatar.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: hit.modelData.displayName
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.textOnDark
                        font { family: Theme.fontFamily; pixelSize: 14 }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: hit.modelData.isAgent
                        text: "Agent"
                        color: Theme.sidebarText
                        font { family: Theme.fontFamily; pixelSize: 12 }
                    }
                }
            }
        }
    }

    Text {
        objectName: "new-direct-empty"
        textFormat: Text.PlainText
        visible: form.showNoResults
        width: parent.width
        height: visible ? 36 : 0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: TextCatalogue.t("common.noResults")
        color: Theme.sidebarText
        font { family: Theme.fontFamily; pixelSize: 13 }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "new-direct-error"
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
            objectName: "new-direct-cancel"
            text: "Annuler"
            onClicked: dialog.closeRequested()
        }
        CreateDialogButton {
            objectName: "new-direct-submit"
            primary: true
            text: form.busy ? "..." : "Démarrer"
            enabled: form.canSubmit
            onClicked: form.submit()
        }
    }
}
