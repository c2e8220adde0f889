import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// The channel's name, topic and actions. Mute and favourite show the
// server's state plus the person's pending change of this channel.
Rectangle {
    id: root
    objectName: "channel-header"
    property var controller: null
    readonly property var channel: controller ? controller.channel : null
    readonly property var pageState: controller ? controller.pageState : null

    readonly property bool muted: preferences.muted
    readonly property bool favorite: preferences.favorite
    ChannelPreferences {
        id: preferences
        channelId: (root.controller && root.controller.channelId) || ""
    }
    function toggleMute() { preferences.toggleMute() }
    function toggleFavorite() { preferences.toggleFavorite() }

    height: 56
    color: Theme.background
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.border }

    RowLayout {
        anchors { fill: parent; leftMargin: 16; rightMargin: 12 }
        spacing: 8

        Image {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            source: TextCatalogue.iconSource(!root.channel ? "hash"
                                             : root.channel.channelType === "private" ? "lock"
                                             : root.channel.channelType === "direct" ? "message-square" : "hash", Theme.textSecondary)
        }
        Text {
            objectName: "channel-name"
            textFormat: Text.PlainText
            Layout.maximumWidth: root.width * 0.35
            text: root.channel ? root.channel.name : ""
            elide: Text.ElideRight
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 16; bold: true }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            visible: root.channel && root.channel.topic.length > 0
            Layout.preferredWidth: 1
            Layout.preferredHeight: 20
            color: Theme.border
        }
        Text {
            objectName: "channel-topic"
            textFormat: Text.PlainText
            visible: root.channel && root.channel.topic.length > 0
            Layout.fillWidth: true
            text: root.channel ? root.channel.topic : ""
            elide: Text.ElideRight
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase }
        }
        Item { Layout.fillWidth: true; visible: !(root.channel && root.channel.topic.length > 0) }

        IconButton {
            objectName: "header-members"
            iconName: "users"
            text: root.channel && root.channel.membershipsCount > 0 ? String(root.channel.membershipsCount) : ""
            title: TextCatalogue.t("common.members")
            pressedLook: root.pageState !== null && root.pageState.panel === ChannelPageState.Members
            onClicked: root.pageState.togglePanel(ChannelPageState.Members)
        }
        IconButton {
            objectName: "header-pins"
            iconName: "pin"
            title: TextCatalogue.t("common.pins")
            pressedLook: root.pageState !== null && root.pageState.panel === ChannelPageState.Pins
            onClicked: root.pageState.togglePanel(ChannelPageState.Pins)
        }
        IconButton {
            objectName: "header-settings"
            iconName: "settings"
            title: TextCatalogue.t("common.channelSettings")
            onClicked: root.pageState.detailsOpen = true
        }
        IconButton {
            objectName: "header-favorite"
            iconName: "star"
            iconColor: root.favorite ? Theme.favourite : Theme.textMuted
            title: root.favorite ? "Retirer des favoris" : "Ajouter aux favoris"
            onClicked: root.toggleFavorite()
        }
        IconButton {
            objectName: "header-mute"
            iconName: root.muted ? "bell-off" : "bell"
            title: root.muted ? "Réactiver les notifications" : "Mettre en sourdine"
            onClicked: root.toggleMute()
        }
        IconButton {
            id: moreButton
            objectName: "header-more"
            iconName: "ellipsis-vertical"
            title: TextCatalogue.t("common.more")
            onClicked: moreMenu.opened ? moreMenu.close() : moreMenu.open()
        }
    }

    Popup {
        id: moreMenu
        objectName: "header-more-menu"
        parent: moreButton
        x: moreButton.width - width
        y: moreButton.height + 4
        width: 224
        padding: 4
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle { radius: 8; color: Theme.background; border.color: Theme.border }
        contentItem: Column {
            MenuEntry {
                objectName: "menu-details"
                iconName: "info"
                text: "Détails du canal"
                onClicked: { moreMenu.close(); root.pageState.detailsOpen = true }
            }
            MenuEntry {
                objectName: "menu-mute"
                iconName: root.muted ? "bell" : "bell-off"
                text: root.muted ? "Réactiver les notifications" : "Mettre en sourdine"
                onClicked: { moreMenu.close(); root.toggleMute() }
            }
            Rectangle { visible: leaveEntry.visible; width: parent.width; height: 1; color: Theme.border }
            MenuEntry {
                id: leaveEntry
                objectName: "menu-leave"
                visible: !(root.controller && root.controller.isDirect)
                iconName: "log-out"
                color: Theme.danger
                text: TextCatalogue.t("common.leaveChannel")
                onClicked: { moreMenu.close(); root.controller.leave() }
            }
        }
    }

    component MenuEntry: Button {
        id: entry
        property string iconName: ""
        property color color: Theme.text
        width: 216
        height: 34
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        background: Rectangle { radius: 6; color: entry.hovered || entry.visualFocus ? Theme.hoverFill : "transparent" }
        contentItem: Row {
            spacing: 8
            leftPadding: 8
            Image { anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; source: TextCatalogue.iconSource(entry.iconName, entry.color) }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: entry.text; color: entry.color; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase } }
        }
        Keys.onReturnPressed: clicked()
    }
}
