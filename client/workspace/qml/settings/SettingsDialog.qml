import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The settings modal: "Profil" (who is signed in, sign-out) and "Préférences"
// (the server's settings, read on first showing, and the local desktop
// switch). It lives for one opening and keeps nothing after it.
Item {
    id: dialog
    objectName: "settings-dialog"
    anchors.fill: parent
    // {firstName, lastName, displayName, email, avatarUrl}
    property var user: ({})
    // Signs out; the dialog closes first.
    property var signOut: null
    // No keyring seals the stored session (StartupFlow.credentialsFileOnly).
    property bool credentialsFileOnly: false
    property string tab: "profile"
    signal closeRequested()

    SettingsModel { id: settingsModel }
    onTabChanged: if (tab === "preferences") settingsModel.load()
    Component.onCompleted: closeButton.forceActiveFocus()
    Keys.onEscapePressed: dialog.closeRequested()

    // Backdrop: a press outside the panel closes.
    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea { anchors.fill: parent; onPressed: dialog.closeRequested() }
    }

    Rectangle {
        id: panel
        objectName: "settings-panel"
        width: Math.min(512, dialog.width - 32)
        height: body.implicitHeight
        anchors.centerIn: parent
        radius: 12
        color: Theme.menuBackground
        border.color: Theme.menuBorder
        MouseArea { anchors.fill: parent }
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
                Text {
                    id: title
                    textFormat: Text.PlainText
                    text: "Paramètres"
                    color: Theme.textOnDark
                    font { family: Theme.fontFamily; pixelSize: 16; weight: Font.DemiBold }
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "settings-saving"
                    textFormat: Text.PlainText
                    visible: settingsModel.saving
                    text: Tr.t("common.settingsPage.saving")
                    color: Theme.sidebarText
                    font { family: Theme.fontFamily; pixelSize: 12 }
                }
                Item { Layout.fillWidth: true }
                ShellIconButton {
                    id: closeButton
                    objectName: "settings-close"
                    title: Tr.t("common.close")
                    iconName: "x"
                    onClicked: dialog.closeRequested()
                }
            }

            Text {
                objectName: "settings-failure"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: settingsModel.failure !== ""
                text: settingsModel.failure
                wrapMode: Text.Wrap
                color: Theme.dangerOnDark
                font { family: Theme.fontFamily; pixelSize: 12 }
            }

            Text {
                objectName: "settings-file-protection"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                visible: dialog.credentialsFileOnly
                text: Tr.t("common.settingsPage.fileProtectionOnly")
                wrapMode: Text.Wrap
                color: Theme.warningOnDark
                font { family: Theme.fontFamily; pixelSize: 12 }
            }

            Row {
                Layout.leftMargin: 16
                spacing: 4
                Repeater {
                    model: [{ key: "profile", label: "Profil" }, { key: "preferences", label: "Préférences" }]
                    FrameButton {
                        objectName: "settings-tab-" + modelData.key
                        text: modelData.label
                        Accessible.role: Accessible.PageTab
                        Accessible.checked: dialog.tab === modelData.key
                        padding: 8
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: parent.text
                            color: dialog.tab === modelData.key ? Theme.textOnDark : Theme.sidebarText
                            font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: Theme.indigo; visible: dialog.tab === modelData.key }
                        }
                        onClicked: dialog.tab = modelData.key
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.menuBorder }

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, (dialog.Window.height || dialog.height) * 0.6)
                contentHeight: content.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Loader {
                    id: content
                    width: scroller.width
                    sourceComponent: dialog.tab === "profile" ? profileTab : preferencesTab
                }
            }
        }
    }

    Component {
        id: profileTab
        ProfileTab {
            user: dialog.user
            signOutShown: dialog.signOut !== null
            onSignOutRequested: {
                const signOut = dialog.signOut
                dialog.closeRequested()
                signOut()
            }
        }
    }
    Component {
        id: preferencesTab
        PreferencesTab { settings: settingsModel }
    }
}
