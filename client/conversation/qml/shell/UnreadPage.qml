import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// Route "/unread": every channel with unread messages, newest first, its
// newest unread messages under its name. A message opens its channel at it;
// each channel and the whole page can be marked read. Tab and the arrows go
// through the controls in reading order; Enter or Space activates.
Rectangle {
    id: page
    objectName: "unread-page"
    required property ShellState shell
    color: Theme.background

    UnreadModel { id: unread }

    function openPath(path) { page.shell.router.navigate(path) }

    Text {
        id: heading
        textFormat: Text.PlainText
        x: 24
        y: 20
        text: Tr.t("common.unreadPage.title")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: 20; weight: Font.DemiBold }
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    FrameButton {
        id: markAll
        objectName: "unread-mark-all"
        anchors { right: parent.right; rightMargin: 24; verticalCenter: heading.verticalCenter }
        visible: unread.count > 0
        text: Tr.t("common.unreadPage.markAllRead")
        implicitWidth: markAllLabel.implicitWidth + 20
        implicitHeight: 30
        onClicked: unread.markAllRead()
        Keys.onDownPressed: { const n = nextItemInFocusChain(true); if (n) n.forceActiveFocus(Qt.TabFocusReason) }
        contentItem: Text {
            id: markAllLabel
            textFormat: Text.PlainText
            text: markAll.text
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.Medium }
        }
        background: Rectangle {
            radius: 6
            color: markAll.hovered ? Theme.surface : "transparent"
            border.width: markAll.activeFocus ? 2 : 1
            border.color: markAll.activeFocus ? Theme.primary : Theme.border
        }
    }

    ListView {
        id: list
        objectName: "unread-list"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: parent.bottom
                  topMargin: 12; leftMargin: 16; rightMargin: 16 }
        clip: true
        spacing: 12
        cacheBuffer: 600
        model: unread
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: Tr.t("common.unreadPage.title")

        function sortRows() { TabOrder.sortByIndex(contentItem) }
        Connections {
            target: list.contentItem
            function onChildrenChanged() { Qt.callLater(list.sortRows) }
        }
        // A control taking the focus brings its neighbours into view, so Tab
        // and the arrows find the next one.
        function keepInReach(row) {
            positionViewAtIndex(Math.min(row + 1, count - 1), ListView.Contain)
            positionViewAtIndex(Math.max(row - 1, 0), ListView.Contain)
            positionViewAtIndex(row, ListView.Contain)
        }

        delegate: Item {
            id: row
            required property int index
            required property string channelId
            required property string channelLabel
            required property string channelName
            required property string typeIcon
            required property int unreadCount
            required property var messages
            required property int hiddenCount
            required property bool loading
            required property bool failed
            objectName: "unread-channel"
            width: ListView.view.width
            height: column.implicitHeight
            Component.onCompleted: unread.want(channelId)

            function step(from, forward) {
                const next = from.nextItemInFocusChain(forward)
                if (next)
                    next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }

            Column {
                id: column
                width: parent.width
                spacing: 2

                Item {
                    width: parent.width
                    height: 34
                    ShellIcon {
                        id: icon
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        name: row.typeIcon
                        color: Theme.textMuted
                    }
                    Text {
                        objectName: "unread-channel-name"
                        textFormat: Text.PlainText
                        anchors { left: icon.right; leftMargin: 8; right: markRead.left; rightMargin: 8
                                  verticalCenter: parent.verticalCenter }
                        text: row.channelName + "  ·  " + Tr.t("common.unreadPage.channelCount", { count: row.unreadCount })
                        elide: Text.ElideRight
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold }
                        Accessible.role: Accessible.Heading
                        Accessible.name: row.channelLabel + ", " + Tr.t("common.unreadPage.channelCount", { count: row.unreadCount })
                    }
                    FrameButton {
                        id: markRead
                        objectName: "unread-mark-read"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        text: Tr.t("common.unreadPage.markRead")
                        Accessible.name: text + " — " + row.channelLabel
                        implicitWidth: markReadLabel.implicitWidth + 16
                        implicitHeight: 28
                        onClicked: unread.markRead(row.channelId)
                        onActiveFocusChanged: if (activeFocus) list.keepInReach(row.index)
                        Keys.onDownPressed: row.step(markRead, true)
                        Keys.onUpPressed: row.step(markRead, false)
                        contentItem: Text {
                            id: markReadLabel
                            textFormat: Text.PlainText
                            text: markRead.text
                            color: Theme.primary
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.Medium }
                        }
                        background: Rectangle {
                            radius: 6
                            color: markRead.hovered ? Theme.surface : "transparent"
                            border.width: markRead.activeFocus ? 2 : 0
                            border.color: Theme.primary
                        }
                    }
                }

                Text {
                    objectName: "unread-loading"
                    visible: row.loading && row.messages.length === 0 || row.failed
                    textFormat: Text.PlainText
                    leftPadding: 32
                    text: row.failed ? Tr.t("common.unreadPage.failed") : Tr.t("common.unreadPage.loading")
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }

                Repeater {
                    model: row.messages
                    delegate: FrameButton {
                        id: message
                        required property var modelData
                        objectName: "unread-message"
                        width: column.width
                        topPadding: 6
                        bottomPadding: 6
                        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
                        title: modelData.senderName + ", " + modelData.time
                        showTip: false
                        onClicked: page.openPath(unread.messagePath(row.channelId, modelData.id))
                        onActiveFocusChanged: if (activeFocus) list.keepInReach(row.index)
                        Keys.onDownPressed: row.step(message, true)
                        Keys.onUpPressed: row.step(message, false)
                        contentItem: Item {
                            Text {
                                id: sender
                                textFormat: Text.PlainText
                                x: 32
                                width: Math.min(implicitWidth, parent.width - 120)
                                text: message.modelData.senderName
                                elide: Text.ElideRight
                                color: Theme.text
                                font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
                                Accessible.ignored: true
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors { left: sender.right; leftMargin: 8; baseline: sender.baseline }
                                text: message.modelData.time
                                color: Theme.textSubtle
                                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                                Accessible.ignored: true
                            }
                            MessageText {
                                id: body
                                y: sender.height + 2
                                x: 32
                                width: parent.width - 40
                                height: Math.min(implicitHeight, Math.ceil(font.pixelSize * 1.45) * 4)
                                clip: true
                                enabled: false
                                content: message.modelData.content
                            }
                            // The body's own height, below the sender's line.
                            implicitHeight: sender.height + 2 + body.height
                        }
                        background: Rectangle {
                            radius: 8
                            color: message.hovered ? Theme.surface : "transparent"
                            border.width: message.activeFocus ? 2 : 0
                            border.color: Theme.primary
                        }
                    }
                }

                FrameButton {
                    id: more
                    objectName: "unread-more"
                    visible: row.hiddenCount > 0 && row.messages.length > 0
                    height: visible ? 28 : 0
                    text: Tr.t("common.unreadPage.more", { count: row.hiddenCount })
                    Accessible.name: text + " — " + row.channelLabel
                    implicitWidth: moreLabel.implicitWidth + 16
                    onClicked: page.openPath("/channels/" + row.channelId)
                    onActiveFocusChanged: if (activeFocus) list.keepInReach(row.index)
                    Keys.onDownPressed: row.step(more, true)
                    Keys.onUpPressed: row.step(more, false)
                    contentItem: Text {
                        id: moreLabel
                        textFormat: Text.PlainText
                        leftPadding: 24
                        text: more.text
                        color: Theme.primary
                        verticalAlignment: Text.AlignVCenter
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    }
                    background: Rectangle {
                        radius: 6
                        color: "transparent"
                        border.width: more.activeFocus ? 2 : 0
                        border.color: Theme.primary
                    }
                }
            }
        }
    }

    Text {
        objectName: "unread-empty"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: unread.count === 0
        text: Tr.t("common.unreadPage.empty")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 14 }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
