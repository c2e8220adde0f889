import QtQuick
import Elvent.Services
import Elvent.Conversation

// Recent pages and channels under the header's clock button.
ShellMenu {
    id: menu
    objectName: "history-menu"
    required property ShellState shell
    open: shell.layout.openMenu === "history"
    onCloseRequested: shell.layout.closeMenu("history")

    menuX: open && anchorItem ? anchorItem.mapToItem(menu, 0, 0).x : 0
    menuY: open && anchorItem ? anchorItem.mapToItem(menu, 0, anchorItem.height).y + 4 : 0
    menuWidth: Theme.menuWidthHistory
    menuHeight: column.implicitHeight + 12

    Column {
        id: column
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 2
        Text {
            textFormat: Text.PlainText
            leftPadding: 8
            topPadding: 4
            bottomPadding: 4
            text: Tr.t("common.recentPages")
            color: Theme.sidebarMuted
            font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.AllUppercase }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "history-empty"
            textFormat: Text.PlainText
            visible: menu.shell.historyEntries.length === 0
            leftPadding: 8
            bottomPadding: 6
            text: Tr.t("common.noRecentPages")
            color: Theme.sidebarText
            font { family: Theme.fontFamily; pixelSize: 13 }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            id: list
            width: parent.width
            spacing: 2
            Repeater {
                model: menu.shell.historyEntries
                delegate: MenuRow {
                    required property var modelData
                    objectName: "history-entry"
                    iconName: modelData.icon
                    text: modelData.text
                    onClicked: {
                        menu.shell.layout.closeMenu("history")
                        menu.shell.router.navigate(modelData.url)
                    }
                }
            }
        }
    }
}
