import QtQuick
import Elvent.Services
import Elvent.Conversation

// The rail's plus menu: create a channel, a project, or a direct message.
ShellMenu {
    id: menu
    objectName: "create-menu"
    required property ShellState shell
    open: shell.layout.openMenu === "create"
    onCloseRequested: shell.layout.closeMenu("create")

    menuX: Theme.railWidth + 8
    menuY: open && anchorItem ? Math.max(8, anchorItem.mapToItem(menu, 0, 0).y - menuHeight + anchorItem.height) : 0
    menuWidth: Theme.menuWidthCreate
    menuHeight: column.implicitHeight + 12

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2
        MenuRow {
            objectName: "create-menu-channel"
            iconName: "hash"
            text: Tr.t("channels.createChannel", { defaultValue: "Créer un canal" })
            onClicked: menu.shell.layout.showDialog("createChannel")
        }
        MenuRow {
            objectName: "create-menu-project"
            iconName: "folder-kanban"
            iconColor: Theme.amber
            text: Tr.t("common.createProject")
            onClicked: menu.shell.layout.showDialog("createProject")
        }
        MenuRow {
            objectName: "create-menu-direct"
            iconName: "message-circle"
            text: Tr.t("directs.newMessage", { defaultValue: "Nouveau message" })
            onClicked: menu.shell.layout.showDialog("newDirect")
        }
    }
}
