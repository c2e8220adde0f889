import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Messages, Documents, Projets; the active one underlined.
Rectangle {
    id: root
    objectName: "channel-tabs"
    property var controller: null
    height: 40
    color: Theme.background
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.border }

    Row {
        anchors { left: parent.left; leftMargin: 12; top: parent.top; bottom: parent.bottom }
        spacing: 4
        Repeater {
            model: [
                { tab: ChannelPageState.Messages, key: "messages", label: TextCatalogue.t("common.messages"), icon: "message-circle" },
                { tab: ChannelPageState.Documents, key: "documents", label: TextCatalogue.t("common.documents"), icon: "paperclip" },
                { tab: ChannelPageState.Projects, key: "projects", label: TextCatalogue.t("activity.projects"), icon: "folder-kanban" }
            ]
            Button {
                id: tab
                required property var modelData
                readonly property bool active: root.controller !== null && root.controller.pageState.tab === modelData.tab
                objectName: "tab-" + modelData.key
                height: root.height
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                background: Item {
                    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 2; color: tab.active ? Theme.tabActive : "transparent" }
                    Rectangle { anchors.fill: parent; color: "transparent"; border.width: tab.visualFocus ? 2 : 0; border.color: Theme.primary; radius: 4 }
                }
                contentItem: Row {
                    spacing: 6
                    Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource(tab.modelData.icon, tab.active ? Theme.tabActive : Theme.iconSecondary) }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: tab.modelData.label; color: tab.active ? Theme.tabActive : Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; weight: Font.Medium } }
                    Rectangle {
                        objectName: "projects-dot"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: tab.modelData.tab === ChannelPageState.Projects && !tab.active && root.controller && root.controller.hasActiveProject
                        width: 6; height: 6; radius: 3; color: Theme.primary
                    }
                }
                onClicked: root.controller.pageState.tab = modelData.tab
                Keys.onReturnPressed: clicked()
            }
        }
    }
}
