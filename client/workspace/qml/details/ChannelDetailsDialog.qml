import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// The channel's details: notification preference, About, Members, Settings.
// Shown in the page's details slot while the page state's detailsOpen is
// true; starts on its first tab at each opening.
Item {
    id: dialog
    objectName: "channel-details"
    property string channelId
    // The page's ChannelController: preference and leave calls, and closing.
    property var controller: null
    property string tab: "about"
    anchors.fill: parent

    ChannelDetailsState {
        id: detailsState
        channelId: dialog.channelId
        controller: dialog.controller
        onChannelGone: {
            if (dialog.controller) {
                dialog.controller.pageState.detailsOpen = false
                dialog.controller.leftChannel()
            }
        }
    }
    MemberList {
        id: memberList
        channelId: dialog.channelId
        viewerRole: detailsState.memberRole
    }

    function close() {
        if (dialog.controller)
            dialog.controller.pageState.detailsOpen = false
    }
    // Focus: on the close button at each opening, kept inside while open,
    // back to what had it (the header's button) on closing.
    function takeFocus() {
        const w = dialog.Window.window
        if (w && w.activeFocusItem && !focusTrap.within(w.activeFocusItem, cover))
            focusTrap.giveBackTo = w.activeFocusItem
        closeButton.forceActiveFocus()
    }
    onVisibleChanged: {
        if (visible) {
            tab = "about"
            takeFocus()
        } else {
            focusTrap.leave(null)
        }
    }
    Component.onCompleted: takeFocus()
    Component.onDestruction: focusTrap.leave(null)
    Keys.onEscapePressed: close()
    DialogFocus {
        id: focusTrap
        container: dialog.visible ? cover : null
    }

    // Over the whole window (rail, sidebar and banner too), not only the
    // page's column: nothing behind the dialog takes clicks.
    Item {
        id: cover
        objectName: "channel-details-cover"
        parent: dialog.Window.window ? dialog.Window.window.contentItem : dialog
        anchors.fill: parent
        z: 900
        visible: dialog.visible
        Keys.onEscapePressed: dialog.close()

        ModalShield {}
        Rectangle {
            anchors.fill: parent
            color: Theme.scrimLight
            MouseArea { anchors.fill: parent; onPressed: dialog.close(); onWheel: wheel => wheel.accepted = true }
        }

        Rectangle {
            id: panel
            objectName: "channel-details-panel"
            width: Math.min(512, cover.width - 32)
            height: Math.min(body.implicitHeight + 32, cover.height - 32)
            anchors.centerIn: parent
            radius: 12
            color: Theme.background
            MouseArea { anchors.fill: parent }
            Accessible.role: Accessible.Dialog
            Accessible.name: detailsState.prefixedName

            ColumnLayout {
                id: body
                anchors { fill: parent; margins: 16 }
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "channel-details-title"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: detailsState.prefixedName
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 20; bold: true }
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    ShellIconButton {
                        id: closeButton
                        objectName: "channel-details-close"
                        title: Tr.t("common.close")
                        iconName: "x"
                        onClicked: dialog.close()
                    }
                }

                NotificationPreferenceMenu { details: detailsState; Layout.alignment: Qt.AlignLeft }

                Row {
                    spacing: 4
                    Repeater {
                        model: [{ key: "about", label: Tr.t("common.detailsAbout") },
                                { key: "members", label: Tr.t("common.members") + " " + (memberList.loaded ? memberList.count : detailsState.membershipsCount) },
                                { key: "settings", label: Tr.t("common.settings") }]
                        FrameButton {
                            objectName: "details-tab-" + modelData.key
                            text: modelData.label
                            Accessible.role: Accessible.PageTab
                            Accessible.checked: dialog.tab === modelData.key
                            padding: 8
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: parent.text
                                color: dialog.tab === modelData.key ? Theme.primary : Theme.textMuted
                                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
                            }
                            background: Rectangle {
                                color: "transparent"
                                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: Theme.primary; visible: dialog.tab === modelData.key }
                            }
                            onClicked: dialog.tab = modelData.key
                        }
                    }
                }

                Flickable {
                    id: scroller
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 400
                    contentHeight: tabContent.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Loader {
                        id: tabContent
                        width: scroller.width
                        sourceComponent: dialog.tab === "members" ? membersTab : dialog.tab === "settings" ? settingsTab : aboutTab
                    }
                }
            }
        }
    }

    Component {
        id: aboutTab
        AboutTab {
            details: detailsState
            onLeaveRequested: if (dialog.controller) { dialog.controller.pageState.detailsOpen = false; dialog.controller.leave() }
        }
    }
    Component {
        id: membersTab
        MembersTab { details: detailsState; members: memberList }
    }
    Component {
        id: settingsTab
        DetailsSettingsTab { details: detailsState }
    }
}
