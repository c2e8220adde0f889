import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// A message's thread beside its channel: the parent message, its replies
// oldest first (older pages as the person scrolls up) and a composer of its
// own, whose draft is the thread's. Escape closes it.
FocusScope {
    id: panel
    objectName: "thread-panel"

    property string channelId: ""
    property string parentId: ""
    // Presence of the senders (the channel page's controller), optional.
    property var presence: null
    readonly property alias thread: ctl
    readonly property alias composer: composer
    signal closeRequested()

    Accessible.role: Accessible.Pane
    Accessible.name: TextCatalogue.t("common.thread.title")

    function focusComposer() {
        if (composer.visible)
            composer.focusEditor()
        else
            closeButton.forceActiveFocus(Qt.TabFocusReason)
    }

    ThreadController {
        id: ctl
        channelId: panel.channelId
        parentId: panel.parentId
        onOwnReplySent: Qt.callLater(replies.toEnd)
    }

    Keys.onEscapePressed: event => {
        event.accepted = true
        panel.closeRequested()
    }

    Rectangle {
        id: header
        width: parent.width
        height: 56 // the channel header's, so that their lines meet
        color: Theme.background
        Text {
            id: title
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter; right: closeButton.left }
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: TextCatalogue.t("common.thread.title")
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: closeButton
            objectName: "thread-close"
            anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
            iconName: "x"
            title: TextCatalogue.t("common.thread.close")
            onClicked: panel.closeRequested()
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
    }

    ListView {
        id: replies
        objectName: "thread-replies"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: footer.top }
        clip: true
        model: ctl.replies
        reuseItems: true
        cacheBuffer: 600
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: false
        Accessible.role: Accessible.List
        Accessible.name: TextCatalogue.t("common.thread.replies")
        ScrollBar.vertical: ScrollBar {}

        // Tab follows the rows' order, not the order their items were made in.
        function restack() { TabOrder.sortByIndex(contentItem) }
        Connections {
            target: replies.contentItem
            function onChildrenChanged() { Qt.callLater(replies.restack) }
        }
        // Opened at its end; kept there while the person has not scrolled up.
        property bool stick: true
        // Our own moves of the view, told apart from the person's.
        property bool positioning: false
        function toEnd() {
            replies.stick = true
            replies.keepEnd()
        }
        function keepEnd() {
            if (!replies.stick)
                return
            replies.positioning = true
            replies.positionViewAtEnd()
            replies.positioning = false
        }
        onCountChanged: Qt.callLater(replies.keepEnd)
        onContentHeightChanged: Qt.callLater(replies.keepEnd)
        onHeightChanged: Qt.callLater(replies.keepEnd)
        // A move of the person's: back near the end follows it again; the
        // top in reach asks for the page before (the view keeps the rows it
        // shows where they are while that page goes in above them).
        onContentYChanged: {
            if (replies.positioning)
                return
            replies.stick = replies.originY + replies.contentHeight - replies.contentY - replies.height < 50
            if (replies.contentY - replies.originY < 200)
                ctl.loadOlder()
        }

        header: Column {
            width: replies.width
            Loader {
                width: parent.width
                active: ctl.hasMore
                visible: active
                height: active ? 32 : 0
                sourceComponent: TextLinkButton {
                    objectName: "thread-load-older"
                    text: ctl.loadingMore ? "…" : TextCatalogue.t("common.thread.loadOlder")
                    onClicked: ctl.loadOlder()
                }
            }
            MessageRow {
                id: parentRow
                objectName: "thread-parent"
                width: parent.width
                visible: ctl.hasParent
                height: visible ? implicitHeight : 0
                channelId: ctl.channelId
                messageId: ctl.parentMessage.messageId || ""
                content: ctl.parentMessage.content || ""
                senderId: ctl.parentMessage.senderId || ""
                senderName: ctl.parentMessage.senderName || ""
                isAgent: ctl.parentMessage.isAgent || false
                isDeleted: ctl.parentMessage.isDeleted || false
                isSystem: ctl.parentMessage.isSystem || false
                timeText: ctl.parentMessage.timeText || ""
                editedAt: ctl.parentMessage.editedAt || ""
                attachments: ctl.parentMessage.attachments || []
                reactions: ctl.parentMessage.reactions || []
                blocks: ctl.parentMessage.blocks || []
                metadata: ctl.parentMessage.metadata || ({})
                currentUserId: ctl.currentUserId
                baseUrl: ctl.baseUrl
                presenceStatus: isAgent ? "agent" : (panel.presence ? panel.presence.presenceOf(senderId) : "offline")
                canReact: false
                canPin: false
                canEdit: false
                canDelete: false
                Accessible.description: TextCatalogue.t("common.thread.parent")
            }
            Text {
                objectName: "thread-parent-deleted"
                visible: ctl.parentDeleted
                width: parent.width
                leftPadding: 16
                rightPadding: 16
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: TextCatalogue.t("common.thread.parentDeleted")
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; italic: true }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Item {
                width: parent.width
                height: 28
                Rectangle { anchors.verticalCenter: parent.verticalCenter; x: 16; width: parent.width - 32; height: 1; color: Theme.border }
                Text {
                    objectName: "thread-reply-count"
                    anchors.centerIn: parent
                    leftPadding: 8
                    rightPadding: 8
                    textFormat: Text.PlainText
                    text: ctl.loading ? "…"
                                      : (replies.count > 0 ? MessageRules.replyCountText(replies.count)
                                                           : (ctl.loadFailed ? TextCatalogue.t("common.thread.loadFailed")
                                                                             : TextCatalogue.t("common.thread.noReplies")))
                    color: ctl.loadFailed ? Theme.danger : Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    Rectangle { anchors.fill: parent; z: -1; color: Theme.background }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        delegate: Item {
            id: slot
            required property int index
            required property string messageId
            required property string content
            required property string senderId
            required property string senderName
            required property bool isAgent
            required property bool isDeleted
            required property bool isSystem
            required property string timeText
            required property string editedAt
            required property int sendState
            required property string presence
            required property var attachments
            required property var reactions
            required property var blocks
            required property var metadata
            required property bool grouped
            width: replies.width
            height: row.implicitHeight
            // Rows set aside for reuse are not read out.
            property bool pooled: false
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            visible: !pooled
            MessageRow {
                id: row
                width: parent.width
                channelId: ctl.channelId
                messageId: slot.messageId
                content: slot.content
                senderId: slot.senderId
                senderName: slot.senderName
                isAgent: slot.isAgent
                isDeleted: slot.isDeleted
                isSystem: slot.isSystem
                timeText: slot.timeText
                editedAt: slot.editedAt
                sendState: slot.sendState
                attachments: slot.attachments
                reactions: slot.reactions
                blocks: slot.blocks
                metadata: slot.metadata
                grouped: slot.grouped
                currentUserId: ctl.currentUserId
                baseUrl: ctl.baseUrl
                presenceStatus: slot.presence
                canReact: false
                canPin: false
                canEdit: false
                canDelete: false
                onRetryRequested: id => ctl.retrySend(id)
                onDiscardRequested: id => ctl.discardSend(id)
                onFocusWithinChanged: if (focusWithin) replies.positionViewAtIndex(slot.index, ListView.Contain)
            }
        }
    }

    Item {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: composer.visible ? composer.implicitHeight : 0
        Composer {
            id: composer
            objectName: "thread-composer"
            width: parent.width
            visible: !ctl.parentDeleted
            channelId: panel.channelId
            parentId: panel.parentId
            sendTarget: ctl
            typingNotices: false
            editLastEnabled: false
        }
    }
}
