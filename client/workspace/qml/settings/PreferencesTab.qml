import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The server's settings in their groups, and the ones kept on this computer
// (spell checking, appearance), which show even when the server's could not
// be read.
Item {
    id: tab
    objectName: "settings-preferences"
    required property SettingsModel settings
    width: parent ? parent.width : 400
    implicitHeight: groups.implicitHeight + 32

    Column {
        id: groups
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16

        Text {
            objectName: "settings-reading"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            height: 48
            verticalAlignment: Text.AlignVCenter
            visible: tab.settings.loading
            text: "..."
            color: Theme.sidebarText
            font { family: Theme.fontFamily; pixelSize: 24; bold: true }
            SequentialAnimation on opacity {
                running: tab.settings.loading && !Theme.reducedMotion
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.3; duration: 600 }
                NumberAnimation { from: 0.3; to: 1; duration: 600 }
            }
        }

        SettingGroup {
            visible: tab.settings.loaded
            title: Tr.t("common.settingsPage.emailDigestSection")
            SettingRow {
                iconName: "mail"
                title: Tr.t("common.settingsPage.emailDigest")
                description: Tr.t("common.settingsPage.emailDigestDesc")
                SettingSwitch {
                    objectName: "switch-emailDigestEnabled"
                    title: Tr.t("common.settingsPage.emailDigest")
                    on: tab.settings.emailDigestEnabled
                    onToggled: value => tab.settings.change("emailDigestEnabled", value)
                }
            }
            SettingRow {
                visible: tab.settings.emailDigestEnabled
                height: visible ? implicitHeight : 0
                iconName: "clock"
                title: Tr.t("common.settingsPage.digestInterval")
                description: Tr.t("common.settingsPage.digestIntervalDesc")
                SettingChoice {
                    id: interval
                    objectName: "digest-interval"
                    width: 180
                    model: tab.settings.intervalChoices
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: tab.settings.intervalIndex
                    displayText: currentIndex < 0 ? "—" : currentText
                    Accessible.name: Tr.t("common.settingsPage.digestInterval")
                    onActivated: index => tab.settings.change("emailDigestInterval", valueAt(index))
                }
            }
        }

        SettingGroup {
            visible: tab.settings.loaded
            title: Tr.t("common.settingsPage.pushSection")
            SettingRow {
                iconName: "bell"
                title: Tr.t("common.settingsPage.webPush")
                description: Tr.t("common.settingsPage.webPushDesc")
                SettingSwitch {
                    objectName: "switch-desktopNotifications"
                    title: Tr.t("common.settingsPage.webPush")
                    on: tab.settings.desktopNotifications
                    onToggled: value => tab.settings.setDesktopNotifications(value)
                }
            }
            SettingRow {
                iconName: "eye"
                title: Tr.t("common.settingsPage.messagePreview")
                description: Tr.t("common.settingsPage.messagePreviewDesc")
                SettingSwitch {
                    objectName: "switch-showMessagePreview"
                    title: Tr.t("common.settingsPage.messagePreview")
                    on: tab.settings.showMessagePreview
                    onToggled: value => tab.settings.change("showMessagePreview", value)
                }
            }
        }

        SettingGroup {
            visible: tab.settings.loaded
            title: Tr.t("common.settingsPage.messagesSection")
            SettingRow {
                iconName: "trash-2"
                title: Tr.t("common.settingsPage.confirmDelete")
                description: Tr.t("common.settingsPage.confirmDeleteDesc")
                SettingSwitch {
                    objectName: "switch-confirmDelete"
                    title: Tr.t("common.settingsPage.confirmDelete")
                    on: tab.settings.confirmDelete
                    onToggled: value => tab.settings.setConfirmDelete(value)
                }
            }
        }

        SettingGroup {
            title: Tr.t("common.settingsPage.writingSection")
            SettingRow {
                iconName: "spell-check"
                title: Tr.t("common.settingsPage.spellCheck")
                description: Tr.t("common.settingsPage.spellCheckDesc")
                SettingSwitch {
                    objectName: "switch-spellCheck"
                    title: Tr.t("common.settingsPage.spellCheck")
                    on: SpellCheck.enabled
                    onToggled: value => SpellCheck.enabled = value
                }
            }
        }

        SettingGroup {
            visible: tab.settings.loaded
            title: Tr.t("common.settingsPage.dndSection")
            SettingRow {
                iconName: "moon"
                title: Tr.t("common.settingsPage.dnd")
                description: Tr.t("common.settingsPage.dndDesc")
                SettingSwitch {
                    objectName: "switch-dndEnabled"
                    title: Tr.t("common.settingsPage.dnd")
                    on: tab.settings.dndEnabled
                    onToggled: value => tab.settings.change("dndEnabled", value)
                }
            }
            Row {
                objectName: "dnd-times"
                visible: tab.settings.dndEnabled
                height: visible ? implicitHeight : 0
                leftPadding: 40
                spacing: 16
                bottomPadding: 8
                DndTimeField { key: "dndStart"; label: Tr.t("common.settingsPage.from"); value: tab.settings.dndStart }
                DndTimeField { key: "dndEnd"; label: Tr.t("common.settingsPage.to"); value: tab.settings.dndEnd }
            }
            SettingRow {
                visible: tab.settings.dndEnabled
                height: visible ? implicitHeight : 0
                iconName: "at-sign"
                title: Tr.t("common.settingsPage.mentionsBypassDnd")
                description: Tr.t("common.settingsPage.mentionsBypassDndDesc")
                SettingSwitch {
                    objectName: "switch-mentionsBypassDnd"
                    title: Tr.t("common.settingsPage.mentionsBypassDnd")
                    on: tab.settings.mentionsBypassDnd
                    onToggled: value => tab.settings.change("mentionsBypassDnd", value)
                }
            }
        }

        Row {
            objectName: "dnd-schedule"
            visible: tab.settings.loaded && tab.settings.dndEnabled
            spacing: 8
            ShellIcon { name: "moon"; size: 14; color: Theme.sidebarText }
            Text { textFormat: Text.PlainText; text: tab.settings.scheduleText; color: Theme.sidebarText; font { family: Theme.fontFamily; pixelSize: 12 } }
        }

        // Kept on this computer only (Appearance), like the desktop switch.
        SettingGroup {
            title: Tr.t("common.settingsPage.appearanceSection")
            SettingRow {
                iconName: "sparkles"
                title: Tr.t("common.settingsPage.theme")
                description: Tr.t("common.settingsPage.themeDesc")
                SettingChoice {
                    objectName: "theme-choice"
                    width: 180
                    model: Appearance.choices
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Appearance.choiceIndex
                    Accessible.name: Tr.t("common.settingsPage.theme")
                    onActivated: index => Appearance.choice = valueAt(index)
                }
            }
            SettingRow {
                iconName: "search"
                title: Tr.t("common.settingsPage.zoom")
                description: Tr.t("common.settingsPage.zoomDesc")
                SettingChoice {
                    objectName: "zoom-choice"
                    width: 180
                    model: Appearance.zoomChoices
                    textRole: "label"
                    valueRole: "value"
                    currentIndex: Appearance.zoomIndex
                    displayText: Appearance.zoomLabel
                    Accessible.name: Tr.t("common.settingsPage.zoom")
                    onActivated: index => Appearance.setZoomPercent(valueAt(index))
                }
            }
        }
    }

    // A time of day edited as a whole: sent on Enter or when the field loses
    // the focus, and only a valid time; a change of the settings never
    // rewrites the text the person is typing.
    component DndTimeField: Row {
        id: timeRow
        required property string key
        required property string label
        required property string value
        spacing: 6
        Text { anchors.verticalCenter: parent.verticalCenter; text: timeRow.label; textFormat: Text.PlainText; color: Theme.sidebarText; font { family: Theme.fontFamily; pixelSize: 12 } }
        TextField {
            id: field
            objectName: "time-" + timeRow.key
            property bool edited: false
            width: 72
            inputMask: "99:99"
            color: Theme.textOnDark
            font { family: Theme.fontFamily; pixelSize: 13 }
            background: Rectangle { radius: 6; color: Theme.panelSunken; border.color: field.activeFocus ? Theme.indigo : Theme.menuBorder }
            Accessible.name: timeRow.label
            Component.onCompleted: text = timeRow.value
            Connections {
                target: timeRow
                function onValueChanged() { if (!field.edited) field.text = timeRow.value }
            }
            function commit() {
                if (edited)
                    tab.settings.changeTime(timeRow.key, text)
                edited = false
                text = timeRow.value
            }
            onTextEdited: edited = true
            onEditingFinished: commit()
            onActiveFocusChanged: if (!activeFocus) commit()
            Keys.onEscapePressed: event => { event.accepted = edited; edited = false; text = timeRow.value }
        }
    }
}
