import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The menu above the rail's user button: presence and custom status, the quick
// do-not-disturb switch, sign-out and the version. Built at each opening, so
// the settings are read and the editor starts afresh every time.
ShellMenu {
    id: menu
    objectName: "status-menu-view"
    open: true
    property string displayName
    property string version
    // Signs out; the menu closes first.
    property var signOut: null
    menuX: Theme.railWidth + 8
    menuY: parent ? parent.height - menuHeight - 12 : 0
    menuWidth: 256
    menuHeight: column.implicitHeight + 12

    StatusController { id: status }
    SettingsModel { id: settings; Component.onCompleted: load() }

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12

        // Header
        RowLayout {
            width: parent.width
            spacing: 8
            Rectangle {
                Layout.leftMargin: 10
                width: 10; height: 10; radius: 5
                color: status.away ? Theme.presenceAway : Theme.presenceOnline
                Accessible.ignored: true
            }
            Column {
                Layout.fillWidth: true
                topPadding: 6
                bottomPadding: 6
                Text {
                    objectName: "status-name"
                    textFormat: Text.PlainText
                    width: parent.width
                    elide: Text.ElideRight
                    text: menu.displayName
                    color: Theme.textOnDark
                    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.DemiBold }
                }
                Text {
                    objectName: "status-presence"
                    textFormat: Text.PlainText
                    text: status.away ? "Absent" : "Disponible"
                    color: Theme.sidebarText
                    font { family: Theme.fontFamily; pixelSize: 11 }
                }
                Text {
                    objectName: "status-custom"
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: status.hasCustomStatus
                    elide: Text.ElideRight
                    text: status.customEmoji + (status.customEmoji && status.customText ? " " : "") + status.customText
                    color: Theme.sidebarTextHover
                    font { family: Theme.fontFamily; pixelSize: 12 }
                }
            }
        }

        MenuRow {
            objectName: "status-edit"
            visible: !status.editorOpen
            iconName: "pencil"
            text: "Mettre à jour le statut"
            onClicked: {
                status.openEditor()
                statusField.forceActiveFocus()
            }
        }

        // Custom status editor
        Column {
            objectName: "status-editor"
            visible: status.editorOpen
            width: parent.width
            spacing: 6
            padding: 6
            Flow {
                width: parent.width - 12
                spacing: 2
                Repeater {
                    model: status.emojis
                    FrameButton {
                        objectName: "status-emoji-" + index
                        title: modelData
                        showTip: false
                        // All on one line, whatever the menu's width.
                        width: Math.min(28, Math.floor((parent.width - (status.emojis.length - 1) * 2) / status.emojis.length))
                        height: 28
                        Accessible.checkable: true
                        Accessible.checked: status.editorEmoji === modelData
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: 15
                        }
                        background: Rectangle {
                            radius: 6
                            color: status.editorEmoji === modelData ? Theme.indigo
                                 : parent.hovered ? Theme.menuHover : "transparent"
                        }
                        onClicked: status.pickEmoji(modelData)
                    }
                }
            }
            TextField {
                id: statusField
                objectName: "status-text"
                width: parent.width - 12
                placeholderText: "Quel est votre statut ?"
                maximumLength: status.textLimit
                text: status.editorText
                onTextEdited: status.editorText = text
                color: Theme.textOnDark
                placeholderTextColor: Theme.sidebarMuted
                font { family: Theme.fontFamily; pixelSize: 13 }
                background: Rectangle { radius: 6; color: Theme.panelSunken; border.color: statusField.activeFocus ? Theme.indigo : Theme.menuBorder }
                Accessible.name: placeholderText
                Keys.onReturnPressed: saveButton.clicked()
                Keys.onEnterPressed: saveButton.clicked()
                Keys.onEscapePressed: status.closeEditor()
            }
            Row {
                spacing: 6
                FrameButton {
                    id: saveButton
                    objectName: "status-save"
                    text: "Enregistrer"
                    enabled: status.canSave
                    padding: 6
                    contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: Theme.textOnDark; opacity: parent.enabled ? 1 : 0.5; font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold } }
                    background: Rectangle { radius: 6; color: Theme.primary; opacity: parent.enabled ? 1 : 0.5 }
                    onClicked: if (status.save()) menu.closeRequested()
                }
                FrameButton {
                    objectName: "status-clear"
                    text: "Effacer"
                    padding: 6
                    contentItem: Text { textFormat: Text.PlainText; text: parent.text; color: Theme.sidebarTextHover; font { family: Theme.fontFamily; pixelSize: 12 } }
                    background: Rectangle { radius: 6; color: parent.hovered ? Theme.menuHover : "transparent" }
                    onClicked: if (status.clear()) menu.closeRequested()
                }
            }
        }

        MenuRow {
            objectName: "status-presence-toggle"
            iconName: status.away ? "circle" : "moon"
            text: status.away ? "Se remettre disponible" : "Se mettre absent"
            // A change that did not leave keeps the menu open with its reason.
            onClicked: if (status.away ? status.setAvailable() : status.setAway()) menu.closeRequested()
        }
        MenuRow {
            objectName: "status-dnd"
            enabled: settings.readEnded
            opacity: enabled ? 1 : 0.5
            iconName: settings.dndEnabled ? "bell" : "bell-off"
            text: settings.dndEnabled ? "Réactiver les notifications" : "Suspendre les notifications"
            onClicked: settings.toggleDnd()
        }
        Text {
            objectName: "status-refusal"
            visible: text !== ""
            width: parent.width
            leftPadding: 10
            rightPadding: 10
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: status.refusal !== "" ? status.refusal
                  : settings.failure !== "" ? "Le serveur a refusé la modification." : ""
            color: Theme.dangerOnDark
            font { family: Theme.fontFamily; pixelSize: 12 }
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Rectangle {
            visible: menu.signOut !== null
            width: parent.width; height: 1; color: Theme.menuBorder
        }
        MenuRow {
            objectName: "sign-out"
            visible: menu.signOut !== null
            iconName: "log-out"
            iconColor: Theme.dangerOnDark
            danger: true
            text: "Se déconnecter"
            onClicked: {
                const signOut = menu.signOut
                menu.closeRequested()
                signOut()
            }
        }
        Text {
            objectName: "status-version"
            textFormat: Text.PlainText
            visible: menu.version !== ""
            leftPadding: 10
            topPadding: 4
            bottomPadding: 4
            text: "elvent v" + menu.version
            color: Theme.sidebarMuted
            font { family: Theme.fontFamily; pixelSize: 10 }
        }
    }
}
