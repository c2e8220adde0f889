import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// One message of the list. The row asks the page for every action through
// its signals; an action without a handler is switched off by its flag.
// It is no focus scope: with the focus on a control inside it, that control
// alone is the focused node assistive technology reports, not the row too.
Item {
    id: root

    // the message: the whole record (a list's row gives it), or its fields
    // one by one (each field set on its own wins over the record's)
    property var message: null
    property string messageId: message ? message.id : ""
    property string channelId: ""
    property string content: message ? message.content : ""
    property string senderId: message ? message.senderId : ""
    property string senderName: message ? message.senderName : ""
    property bool isAgent: message ? message.isAgent : false
    property bool isDeleted: message ? message.isDeleted : false
    property bool isSystem: message ? message.isSystem : false
    property string timeText: ""
    property string editedAt: message ? message.editedAt : ""
    property bool pinned: message ? message.pinned : false
    // What the server refused last on this message (delete, reaction), shown
    // in the failed-send style under the body.
    property string refusalText: ""
    // An answer to one of its blocks that the server did not take.
    property var interactionFailure: ({})
    property int sendState: message ? message.sendState : SendState.Delivered
    property var attachments: message ? message.attachments : []
    property var reactions: message ? message.reactions : []
    property var blocks: message ? message.blocks : []
    property var metadata: message ? message.metadata : ({})
    property int threadRepliesCount: message ? message.threadRepliesCount : 0
    property bool grouped: false
    // the context
    property string currentUserId: ""
    property string baseUrl: ""
    property string presenceStatus: isAgent ? "agent" : "offline"
    property bool editing: false
    property bool canReact: true
    property bool canPin: true
    property bool canEdit: true
    property bool canDelete: true
    // The reply count and "Répondre dans le fil" open the message's thread.
    property bool canReplyInThread: false
    readonly property bool own: senderId.length > 0 && senderId === currentUserId
    // A list sets `tracked` and tells each of its rows whether the pointer is
    // over it and whether the focus is inside it: one hover tracker and one
    // focus walk for the whole list rather than one per row. A row on its
    // own follows both itself.
    property bool tracked: false
    property bool pointerOver: false
    property bool focusInside: false
    // The row or a control inside it has the keyboard focus.
    readonly property bool focusWithin: activeFocus
                                        || (tracked ? focusInside : ownTracker.item !== null && ownTracker.item.focusInside)
    readonly property bool hovered: (tracked ? pointerOver : ownTracker.item !== null && ownTracker.item.hovered)
                                    || focusWithin || pickerOpen
    // The message body, for the list's pointer shape over its links.
    readonly property alias body: bodyText
    property bool pickerOpen: false
    readonly property bool toolbarShown: hovered && !isDeleted && !isSystem && !editing
                                         && (canReact || canPin || canReplyInThread || (own && (canEdit || canDelete)))

    signal reactionToggled(string messageId, string emoji)
    signal editSaved(string messageId, string text)
    signal deleteRequested(string messageId)
    signal pinToggled(string messageId, bool pinned)
    signal blockInteraction(string messageId, string blockId, string actionId, var values)
    signal retryRequested(string messageId)
    signal discardRequested(string messageId)
    signal retryEditRequested(string messageId)
    signal discardEditRequested(string messageId)
    signal editingRequested(string messageId)
    signal editingEnded()
    signal userCardRequested(Item avatar, string senderId, string senderName)
    signal attachmentOpened(var view)
    signal linkRequested(string link)
    signal threadRequested(string messageId)

    objectName: "message-" + messageId
    implicitHeight: isSystem ? systemLoader.height : ordinary.height + (grouped ? 0 : 8)
    activeFocusOnTab: !isSystem
    Accessible.role: Accessible.ListItem
    Accessible.ignored: !visible
    // Named as a reader sees it: a bot's form is the bot's, not the user's
    // it was posted for; a notice reads as its text.
    Accessible.name: isSystem ? (blocks && blocks.length > 0 ? "elventBot " + timeText : content)
                              : (senderName.length > 0 ? senderName + " " : "") + timeText
                                + (editedAt.length > 0 ? " (" + TextCatalogue.t("common.edited") + ")" : "")

    Loader {
        id: ownTracker
        active: !root.tracked
        anchors.fill: parent
        sourceComponent: Item {
            readonly property bool hovered: hover.hovered
            readonly property bool focusInside: holds(root.Window.activeFocusItem)
            function holds(item) {
                for (let i = item; i; i = i.parent) {
                    if (i === root)
                        return true
                }
                return false
            }
            HoverHandler { id: hover }
        }
    }

    // ---- system notices -----------------------------------------------------
    Loader {
        id: systemLoader
        active: root.isSystem && !root.isDeleted
        width: parent.width
        sourceComponent: root.blocks && root.blocks.length > 0 ? botMessage : notice
    }
    Component {
        id: notice
        Text {
            objectName: "system-notice"
            width: root.width
            topPadding: 4
            bottomPadding: 4
            horizontalAlignment: Text.AlignHCenter
            text: root.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; italic: true }
        }
    }
    Component {
        id: botMessage
        Row {
            objectName: "bot-message"
            width: root.width
            // Avatar and body in the same columns as ordinary rows.
            leftPadding: 16
            spacing: 12
            topPadding: 8
            Rectangle {
                width: 36; height: 36; radius: 8; color: Theme.accentTile
                Image { anchors.centerIn: parent; width: 20; height: 20; source: TextCatalogue.iconSource("bot", Theme.accentIcon) }
            }
            Column {
                width: root.width - 64 - 16
                spacing: 4
                Row {
                    spacing: 8
                    Text { textFormat: Text.PlainText; text: "elventBot"; color: Theme.link; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; bold: true } }
                    Text { textFormat: Text.PlainText; anchors.baseline: parent.children[0].baseline; text: root.timeText; color: Theme.textSubtle; font { family: Theme.fontFamily; pixelSize: 11 } }
                    Row {
                        visible: root.metadata && ((root.metadata.visibleTo !== undefined && root.metadata.visibleTo !== null)
                                                   || (root.metadata.visible_to !== undefined && root.metadata.visible_to !== null))
                        spacing: 4
                        Image { width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter; source: TextCatalogue.iconSource("eye", Theme.iconSecondary) }
                        Text {
                            textFormat: Text.PlainText
                            text: TextCatalogue.t("common.visibleOnlyToYou"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 11 }
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                        }
                    }
                }
                BlockList {
                    width: parent.width
                    blocks: root.blocks
                    messageId: root.messageId
                    currentUserId: root.currentUserId
                    interactive: true
                    failure: root.interactionFailure
                    onInteraction: (messageId, blockId, actionId, values) => root.blockInteraction(messageId, blockId, actionId, values)
                    onLinkRequested: link => root.linkRequested(link)
                }
            }
        }
    }

    // ---- ordinary rows ------------------------------------------------------
    Rectangle {
        anchors.fill: parent
        visible: !root.isSystem
        color: root.hovered ? Theme.surface : "transparent"
    }

    Item {
        id: ordinary
        visible: !root.isSystem
        y: root.grouped ? 0 : 8
        width: parent.width
        // Not from `visible`: that also follows the ancestors, and a row
        // measured while its list is hidden must keep its height.
        height: root.isSystem ? 0 : Math.max(body.implicitHeight, root.grouped ? 18 : 36) + 4

        // left column
        Item {
            id: left
            x: 16
            width: 36
            height: parent.height
            Loader {
                active: !root.grouped
                sourceComponent: avatarComponent
            }
            // A grouped row shows its time only while hovered: made then.
            Loader {
                active: root.grouped && root.hovered
                anchors { right: parent.right; top: parent.top; topMargin: 3 }
                sourceComponent: Text {
                    textFormat: Text.PlainText
                    text: root.timeText
                    color: Theme.textSubtle
                    font { family: Theme.fontFamily; pixelSize: 10 }
                }
            }
        }
        Component {
            id: avatarComponent
            Item {
                width: 36; height: 36
                Rectangle {
                    id: avatar
                    objectName: "avatar"
                    anchors.fill: parent
                    radius: 8
                    color: root.isAgent ? Theme.accentTile : Theme.avatarTile
                    // A person's avatar opens their card, from the keyboard too.
                    activeFocusOnTab: !root.isAgent
                    border.width: activeFocus ? 2 : 0
                    border.color: Theme.primary
                    Accessible.role: root.isAgent ? Accessible.Graphic : Accessible.Button
                    Accessible.name: root.senderName
                    Accessible.ignored: !visible
                    Accessible.onPressAction: avatar.openCard()
                    Keys.onReturnPressed: avatar.openCard()
                    Keys.onEnterPressed: avatar.openCard()
                    Keys.onSpacePressed: avatar.openCard()
                    function openCard() { if (!root.isAgent) root.userCardRequested(avatar, root.senderId, root.senderName) }
                    Image {
                        visible: root.isAgent
                        anchors.centerIn: parent; width: 20; height: 20
                        source: root.isAgent ? TextCatalogue.iconSource("bot", Theme.accentIcon) : ""
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: !root.isAgent
                        anchors.centerIn: parent
                        text: MessageRules.initial(root.senderName)
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 15; weight: Font.DemiBold }
                    }
                    TapHandler {
                        enabled: !root.isAgent
                        cursorShape: Qt.PointingHandCursor
                        onTapped: avatar.openCard()
                    }
                }
                PresenceDot {
                    anchors { right: parent.right; bottom: parent.bottom; rightMargin: -3; bottomMargin: -3 }
                    status: root.presenceStatus
                }
            }
        }

        Column {
            id: body
            x: 16 + 36 + 12
            width: parent.width - x - 16
            spacing: 2

            // header line
            Loader {
                active: !root.grouped
                visible: active
                sourceComponent: Row {
                    spacing: 8
                    Text {
                        id: nameText
                        textFormat: Text.PlainText
                        text: root.senderName
                        color: root.isAgent ? Theme.link : Theme.text
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; bold: true }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.baseline: nameText.baseline
                        text: root.timeText + (root.editedAt.length > 0 ? " (" + TextCatalogue.t("common.edited") + ")" : "")
                        color: Theme.textSubtle
                        font { family: Theme.fontFamily; pixelSize: 11 }
                    }
                }
            }

            Loader {
                active: root.pinned
                visible: active
                sourceComponent: Row {
                    spacing: 4
                    Image { width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter; source: TextCatalogue.iconSource("pin", Theme.pinned) }
                    Text {
                        textFormat: Text.PlainText
                        text: TextCatalogue.t("common.pinned"); color: Theme.pinned; font { family: Theme.fontFamily; pixelSize: 11 }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            // body
            Loader {
                id: editorLoader
                active: root.editing
                visible: active
                width: parent.width
                sourceComponent: MessageEditor {
                    width: body.width
                    channelId: root.channelId
                    initialText: root.content
                    onSaved: text => { root.editSaved(root.messageId, text); root.editingEnded() }
                    onCancelled: root.editingEnded()
                }
            }
            MessageText {
                id: bodyText
                ownsCursor: !root.tracked
                visible: !root.editing && (root.content.length > 0 || root.isDeleted)
                width: parent.width
                content: root.content
                deleted: root.isDeleted
                color: root.isAgent ? Theme.agentText : Theme.text
                opacity: root.sendState === SendState.Pending || root.sendState === SendState.Waiting ? 0.6 : 1
                onLinkRequested: link => root.linkRequested(link)
            }

            Loader {
                active: root.sendState === SendState.Failed || root.sendState === SendState.Waiting
                visible: active
                sourceComponent: Row {
                    readonly property bool waiting: root.sendState === SendState.Waiting
                    objectName: waiting ? "send-waiting" : "send-failed"
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        // A failure of ours (a kept file gone) says what happened.
                        text: !parent.waiting && root.metadata && root.metadata.sendError
                              ? root.metadata.sendError
                              : TextCatalogue.t(parent.waiting ? "common.sendWaiting" : "common.sendFailed")
                        color: parent.waiting ? Theme.textMuted : Theme.danger
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    TextLinkButton { objectName: "retry-send"; visible: !parent.waiting; text: TextCatalogue.t("common.retrySend"); onClicked: root.retryRequested(root.messageId) }
                    Text { textFormat: Text.PlainText; visible: !parent.waiting; anchors.verticalCenter: parent.verticalCenter; text: "·"; color: Theme.textMuted }
                    TextLinkButton {
                        objectName: "discard-send"
                        text: TextCatalogue.t(parent.waiting ? "common.cancelSend" : "common.discardSend")
                        textColor: Theme.danger
                        onClicked: root.discardRequested(root.messageId)
                    }
                }
            }

            // A refused edit keeps its text here until it is sent again or given up.
            Loader {
                active: !!root.metadata && root.metadata.editFailed === true
                visible: active
                sourceComponent: Row {
                    objectName: "edit-failed"
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: TextCatalogue.t("common.editFailed")
                        color: Theme.danger
                        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    TextLinkButton { objectName: "retry-edit"; text: TextCatalogue.t("common.retrySend"); onClicked: root.retryEditRequested(root.messageId) }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "·"; color: Theme.textMuted }
                    TextLinkButton {
                        objectName: "discard-edit"
                        text: TextCatalogue.t("common.cancelSend")
                        textColor: Theme.danger
                        onClicked: root.discardEditRequested(root.messageId)
                    }
                }
            }

            Text {
                objectName: "action-refused"
                visible: root.refusalText.length > 0
                width: parent.width
                text: root.refusalText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.ignored: !visible
            }

            Loader {
                active: root.attachments && root.attachments.length > 0
                visible: active
                width: parent.width
                sourceComponent: Flow {
                    width: body.width
                    spacing: 6
                    Repeater {
                        model: root.attachments
                        AttachmentChip {
                            view: MessageRules.attachmentView(modelData, root.baseUrl)
                            onOpened: v => root.attachmentOpened(v)
                        }
                    }
                }
            }

            Loader {
                active: root.reactions && root.reactions.length > 0
                visible: active
                width: parent.width
                sourceComponent: Flow {
                    width: body.width
                    spacing: 4
                    Repeater {
                        model: root.reactions
                        Button {
                            id: chip
                            readonly property bool mine: MessageRules.reacted(modelData, root.currentUserId)
                            objectName: "reaction-" + modelData.emoji
                            focusPolicy: Qt.StrongFocus
                            padding: 4
                            leftPadding: 8
                            rightPadding: 8
                            Accessible.name: modelData.emoji + " " + modelData.count
                            background: Rectangle {
                                radius: 12
                                color: chip.mine ? Theme.chipCurrent : Theme.chip
                                border.width: chip.visualFocus ? 2 : 1
                                border.color: chip.mine ? Theme.primary : Theme.border
                            }
                            contentItem: Text {
                                textFormat: Text.PlainText
                                text: modelData.emoji + " " + modelData.count
                                color: chip.mine ? Theme.chipCurrentText : Theme.chipText
                                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                            }
                            onClicked: root.reactionToggled(root.messageId, modelData.emoji)
                        }
                    }
                }
            }

            Loader {
                active: root.threadRepliesCount > 0
                visible: active
                sourceComponent: IconButton {
                    iconName: "message-square"
                    iconColor: Theme.accentIcon
                    size: 24
                    iconSize: 12
                    objectName: "reply-count"
                    text: MessageRules.replyCountText(root.threadRepliesCount)
                    onClicked: if (root.canReplyInThread) root.threadRequested(root.messageId)
                }
            }
        }
    }

    // ---- hover toolbar ------------------------------------------------------
    Loader {
        id: toolbarLoader
        active: root.toolbarShown
        z: 10
        anchors { right: parent.right; rightMargin: 12; top: parent.top; topMargin: -16 + (root.grouped ? 0 : 8) }
        sourceComponent: Rectangle {
            objectName: "message-toolbar"
            width: buttons.implicitWidth + 8
            height: 36
            radius: 8
            color: Theme.background
            border.color: Theme.border
            Row {
                id: buttons
                anchors.centerIn: parent
                spacing: 2
                IconButton {
                    id: reactButton
                    objectName: "toolbar-react"
                    visible: root.canReact
                    iconName: "smile"
                    title: "React"
                    onClicked: root.togglePicker(reactButton)
                }
                IconButton {
                    objectName: "toolbar-thread"
                    visible: root.canReplyInThread
                    iconName: "message-square"
                    title: TextCatalogue.t("common.thread.replyInThread")
                    onClicked: root.threadRequested(root.messageId)
                }
                IconButton {
                    objectName: root.pinned ? "toolbar-unpin" : "toolbar-pin"
                    visible: root.canPin
                    iconName: root.pinned ? "pin-off" : "pin"
                    iconColor: root.pinned ? Theme.pinned : Theme.textMuted
                    title: root.pinned ? TextCatalogue.t("common.unpinMessage") : TextCatalogue.t("common.pinMessage")
                    onClicked: root.pinToggled(root.messageId, root.pinned)
                }
                IconButton {
                    objectName: "toolbar-edit"
                    visible: root.own && root.canEdit
                    iconName: "pencil"
                    title: "Edit"
                    onClicked: root.editingRequested(root.messageId)
                }
                IconButton {
                    objectName: "toolbar-delete"
                    visible: root.own && root.canDelete
                    iconName: "trash-2"
                    iconColor: Theme.danger
                    title: "Delete"
                    onClicked: root.deleteRequested(root.messageId)
                }
            }
        }
    }

    // The picker lives at the window level, above the list's clipping.
    property ReactionPicker picker: null
    Component { id: pickerComponent; ReactionPicker {} }
    function togglePicker(anchorItem) {
        if (picker && picker.opened) {
            picker.close()
            return
        }
        if (!picker) {
            picker = pickerComponent.createObject(root)
            picker.chosen.connect(emoji => root.reactionToggled(root.messageId, emoji))
            picker.closed.connect(() => { root.pickerOpen = false })
        }
        picker.openAt(anchorItem)
        root.pickerOpen = true
    }

    // Rows that arrive while the list is shown fade in from 3 px lower.
    ListView.onAdd: if (Theme.rowAnimationMs > 0) appear.start()
    transform: Translate { id: shift }
    ParallelAnimation {
        id: appear
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: Theme.rowAnimationMs }
        NumberAnimation { target: shift; property: "y"; from: 3; to: 0; duration: Theme.rowAnimationMs }
    }
}
