import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// A group's header in the home list: chevron, icon and title; a menu button
// on hover when the group has menu items. Its collapsed state (kept per group
// key) comes from the list's model, which shows or drops the rows below.
Item {
    id: group
    objectName: "sidebar-section-" + key
    property string key
    property string title
    property string iconName
    // [{ key, text, icon }]
    property var menuItems: []
    property SectionState sectionState
    readonly property bool collapsed: !!sectionState && sectionState.collapsed
    signal menuChosen(string itemKey)
    width: parent ? parent.width : 0
    implicitHeight: header.height

    Item {
        id: header
        width: parent.width
        height: 28
        HoverHandler { id: headerHover }

        FrameButton {
            id: toggle
            objectName: "section-toggle-" + group.key
            anchors { left: parent.left; right: menuButton.left; top: parent.top; bottom: parent.bottom }
            text: group.title
            showTip: false
            Accessible.name: group.title
            Accessible.role: Accessible.Button
            Accessible.checkable: true
            Accessible.checked: !group.collapsed
            onClicked: if (group.sectionState) group.sectionState.toggle()
            contentItem: RowLayout {
                spacing: 6
                ShellIcon {
                    Layout.leftMargin: 8
                    name: group.collapsed ? "chevron-right" : "chevron-down"
                    size: 12
                    color: Theme.sidebarMuted
                }
                ShellIcon { name: group.iconName; size: 14; color: Theme.sidebarMuted }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: group.title
                    elide: Text.ElideRight
                    color: toggle.hovered ? Theme.sidebarTextHover : Theme.sidebarMuted
                    font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold;
                           capitalization: Font.AllUppercase; letterSpacing: 0.5 }
                    Accessible.ignored: true
                }
            }
            background: Item {}
        }

        ShellIconButton {
            id: menuButton
            objectName: "section-menu-" + group.key
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            width: group.menuItems.length > 0 ? 24 : 0
            height: 24
            visible: group.menuItems.length > 0
            opacity: headerHover.hovered || activeFocus || dropDown.visible ? 1 : 0
            title: group.title
            iconName: "ellipsis-vertical"
            iconSize: 14
            iconColor: Theme.sidebarText
            hoverColor: Theme.sidebarHover
            onClicked: dropDown.visible ? dropDown.close() : dropDown.open()
        }

        // The group's drop-down: closes on a press outside or Escape.
        Popup {
            id: dropDown
            objectName: "section-dropdown-" + group.key
            x: header.width - width - 4
            y: header.height
            width: Theme.menuWidthGroup
            padding: 6
            closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
            onOpened: if (items.children.length > 0) items.children[0].forceActiveFocus()
            background: Rectangle {
                radius: 8
                color: Theme.menuBackground
                border.color: Theme.menuBorder
            }
            contentItem: Column {
                id: items
                Repeater {
                    model: group.menuItems
                    delegate: MenuRow {
                        required property var modelData
                        objectName: "section-menu-item-" + modelData.key
                        iconName: modelData.icon
                        text: modelData.text
                        onClicked: {
                            dropDown.close()
                            group.menuChosen(modelData.key)
                        }
                    }
                }
            }
        }
    }
}
