import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Back, forward and history; the search field button; agents. The whole bar
// drags the window; its buttons stay clickable above the drag area.
Rectangle {
    id: header
    objectName: "header-bar"
    required property ShellState shell
    // The window is wide enough for the key hint.
    property bool wide: true
    readonly property Item historyButton: historyToggle
    implicitHeight: Theme.headerHeight
    color: Theme.headerBackground
    Accessible.role: Accessible.ToolBar
    Accessible.name: "header-bar"

    DragRegion {
        objectName: "header-drag"
        anchors.fill: parent
    }

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.border
    }

    RowLayout {
        anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
        spacing: 2

        ShellIconButton {
            objectName: "header-back"
            title: "Précédent"
            iconName: "arrow-left"
            enabled: header.shell.router.canGoBack
            onClicked: header.shell.router.back()
        }
        ShellIconButton {
            objectName: "header-forward"
            title: "Suivant"
            iconName: "arrow-right"
            enabled: header.shell.router.canGoForward
            onClicked: header.shell.router.forward()
        }
        ShellIconButton {
            id: historyToggle
            objectName: "header-history"
            title: "Historique"
            iconName: "clock"
            hoverColor: Theme.chip
            onClicked: header.shell.layout.toggleMenu("history")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            FrameButton {
                id: search
                objectName: "header-search"
                anchors.centerIn: parent
                width: Math.min(parent.width - 16, Theme.searchMaxWidth)
                height: 32
                text: Tr.t("common.searchPlaceholder")
                onClicked: header.shell.layout.showDialog("search")
                contentItem: RowLayout {
                    spacing: 8
                    ShellIcon {
                        Layout.leftMargin: 10
                        name: "search"
                        size: 14
                        color: Theme.textSubtle
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: search.text
                        elide: Text.ElideRight
                        color: Theme.textSubtle
                        font { family: Theme.fontFamily; pixelSize: 13 }
                        Accessible.ignored: true
                    }
                    Row {
                        objectName: "search-key-hint"
                        visible: header.wide
                        Layout.rightMargin: 8
                        spacing: 2
                        Repeater {
                            model: ["Ctrl", "K"]
                            delegate: Rectangle {
                                required property string modelData
                                width: Math.max(18, keyLabel.implicitWidth + 8)
                                height: 18
                                radius: 4
                                color: Theme.background
                                border.color: Theme.border
                                Text {
                                    id: keyLabel
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: parent.modelData
                                    color: Theme.textMuted
                                    font { family: Theme.fontFamily; pixelSize: 10 }
                                }
                            }
                        }
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: search.hovered ? Theme.searchFieldHover : Theme.searchField
                    border.color: Theme.border
                }
            }
        }

        ShellIconButton {
            objectName: "header-agents"
            title: "Agents IA"
            iconName: "bot"
            onClicked: header.shell.layout.showDialog("agents")
        }
    }
}
