import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The channel's messages, oldest first, with the load area above them, day
// labels, the unread marker and the new-messages pill. Every rule it draws by
// comes from the controller and the model.
Item {
    id: root
    objectName: "message-list"

    property var controller: null
    readonly property var model: controller ? controller.messages : null
    readonly property bool firstPositioned: listPosition.positioned
    readonly property bool placed: listPosition.placed
    property int shownCount: 0
    readonly property alias position: listPosition
    signal linkRequested(string link)
    signal userCardRequested(Item avatar, string senderId, string senderName)
    signal attachmentOpened(var view)
    // The message the page was opened at ("?message=<id>"), shown at the top.
    property string targetMessageId: ""
    onTargetMessageIdChanged: if (targetMessageId.length > 0 && listPosition.positioned) listPosition.holdAt(targetMessageId)
    // Rows offer their thread when the page shows threads.
    property bool threadsEnabled: false
    signal threadRequested(string messageId)
    // Puts the focus on a message's row (brought into view); false when it is not loaded.
    function focusMessage(messageId) {
        const row = root.model ? root.model.rowOf(messageId) : -1
        if (row < 0)
            return false
        list.positionViewAtIndex(row, ListView.Contain)
        const item = list.itemAtIndex(row)
        return !!item && item.takeFocus() !== false
    }

    // Where the list stands (ListPosition): the end it follows, the unread
    // marker it holds, the top row kept when older rows arrive.
    function endY() { return listPosition.endY() }
    function distanceToEnd() { return listPosition.distanceToEnd() }
    function keepAtEnd() { listPosition.keepAtEnd() }

    ListPosition {
        id: listPosition
        view: list
        model: root.model
        ready: root.controller !== null && !root.controller.loading
        // A message the page was opened at is held at the top as the marker would be.
        markerId: root.targetMessageId.length > 0 ? root.targetMessageId
                                                  : (root.controller ? root.controller.reading.unreadMarkerId : "")
        hasMore: root.controller ? root.controller.hasMore : false
        loadingMore: root.controller ? root.controller.loadingMore : false
        held: vbar.pressed
        animated: !Theme.reducedMotion
        onReported: bottom => { if (root.controller) root.controller.reading.atBottom = bottom }
        onReachedBottom: if (root.controller) root.controller.reading.firstReachedBottom()
        onLoadOlder: if (root.controller) root.controller.loadOlder()
    }

    // For the frame's keys: a page up or down (as Page Up and Page Down with
    // the focus in the list), and the focus on the newest row in view.
    function scrollPages(pages) { list.scrollBy(pages * 0.9 * list.height) }
    function takeFocus() {
        if (!list.visible || list.count === 0)
            return false
        list.handOnFocus(null)
        return list.holds(list.Window.window ? list.Window.window.activeFocusItem : null)
    }

    Text {
        objectName: "message-list-empty"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: root.model !== null && root.shownCount === 0 && !(root.controller && root.controller.loading)
        text: TextCatalogue.t("common.noMessages")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }

    // One hover tracker for every row, on the list's own area: inside the
    // Flickable it would belong to the content item, whose bounds stop at
    // rows measured above the content's origin.
    HoverHandler {
        id: listHover
        cursorShape: list.hoverCursor
        onPointChanged: list.updateHover()
        onHoveredChanged: list.updateHover()
    }

    ListView {
        id: list
        objectName: "message-list-view"
        width: parent.width
        height: root.placed ? parent.height : 0
        visible: root.shownCount > 0
        model: root.model
        clip: true
        reuseItems: true
        cacheBuffer: root.placed ? 600 : 0
        boundsBehavior: Flickable.StopAtBounds
        // Short histories sit at the bottom: the position sets topMargin.
        ScrollBar.vertical: ScrollBar { id: vbar }

        // Tab into the list lands on the newest row in view (the list itself
        // is one stop that hands the focus on); Shift+Tab out of the rows
        // passes over it.
        activeFocusOnTab: true
        property Item focusNow: null
        // The row slot that holds the keyboard focus (null: none), found once
        // per focus change for every row. The slot, not its index: rows put
        // above shift the indexes but not the slots.
        property Item focusedSlot: null
        // The focus on a slot itself (where the list, a focus scope, puts it
        // on the way in) is not inside the row.
        function slotHolding(item) {
            for (let i = item; i; i = i.parent) {
                if (i.parent === list.contentItem)
                    return i !== item ? i : null
            }
            return null
        }
        Connections {
            target: list.Window.window
            function onActiveFocusItemChanged() {
                const previous = list.focusNow
                const now = list.Window.window ? list.Window.window.activeFocusItem : null
                list.focusNow = now
                list.focusedSlot = list.slotHolding(now)
                // Given to the list, the focus lands on the list or, as the
                // list is a focus scope, on its current row's slot.
                if (now && (now === list || now.parent === list.contentItem))
                    list.handOnFocus(previous)
            }
        }
        function holds(item) {
            for (let i = item; i; i = i.parent) {
                if (i === list.contentItem)
                    return true
            }
            return false
        }
        function handOnFocus(previous) {
            if (holds(previous)) {
                const before = list.nextItemInFocusChain(false)
                if (before && before !== list)
                    before.forceActiveFocus(Qt.BacktabFocusReason)
                return
            }
            let row = list.indexAt(list.width / 2, list.contentY + list.height - 24)
            if (row < 0)
                row = list.count - 1
            for (; row >= 0; --row) {
                const slot = list.itemAtIndex(row)
                if (slot && slot.takeFocus())
                    return
            }
        }

        // The row under the pointer (-1: none), from one hover tracker for
        // the whole list. While the list moves no row is hovered and nothing
        // is looked up; the row under the pointer is found again once it stops.
        property int hoveredIndex: -1
        property int hoverCursor: Qt.ArrowCursor
        function updateHover() {
            if (!listHover.hovered || list.moving) {
                list.hoveredIndex = -1
                list.hoverCursor = Qt.ArrowCursor
                return
            }
            const at = list.contentItem.mapFromItem(root, listHover.point.position)
            const row = list.indexAt(at.x, at.y)
            list.hoveredIndex = row
            const slot = row >= 0 ? list.itemAtIndex(row) : null
            const body = slot ? slot.row.body : null
            if (body && body.visible) {
                const p = body.mapFromItem(list.contentItem, at)
                list.hoverCursor = body.cursorAt(p.x, p.y)
            } else {
                list.hoverCursor = Qt.ArrowCursor
            }
        }
        onMovingChanged: updateHover()
        // Rows put in or taken out shift the indexes: the hovered row is
        // found again once the list has its new rows.
        Connections {
            target: root.model
            function onRowsInserted() { Qt.callLater(list.updateHover) }
            function onRowsRemoved() { Qt.callLater(list.updateHover) }
            function onRowsMoved() { Qt.callLater(list.updateHover) }
            function onModelReset() { Qt.callLater(list.updateHover) }
        }

        // With the focus in the list (on a row), the keys scroll it as its
        // scroll bar would: a line, a page, or to either end.
        function scrollBy(dy) { listPosition.scrollBy(dy) }
        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Up: scrollBy(-40); break
            case Qt.Key_Down: scrollBy(40); break
            case Qt.Key_PageUp: scrollBy(-0.9 * height); break
            case Qt.Key_PageDown: scrollBy(0.9 * height); break
            case Qt.Key_Home: positionViewAtBeginning(); break
            case Qt.Key_End: positionViewAtEnd(); break
            default: return
            }
            event.accepted = true
        }
        // Rows stand in reading order among their siblings, for Tab and for
        // the accessibility tree (built ahead or inserted rows come last).
        function restack() { TabOrder.sortByIndex(contentItem) }
        Connections {
            target: list.contentItem
            function onChildrenChanged() { Qt.callLater(list.restack) }
        }

        header: Item {
            objectName: "load-area"
            width: list.width
            height: 40
            BusyIndicator {
                anchors.centerIn: parent
                width: 24; height: 24
                visible: root.controller && root.controller.hasMore && root.controller.loadingMore
                running: visible
            }
            TextLinkButton {
                objectName: "load-more"
                anchors.centerIn: parent
                visible: root.controller && root.controller.hasMore && !root.controller.loadingMore
                text: TextCatalogue.t("common.loadMore")
                onClicked: root.controller.loadOlder()
            }
            Text {
                objectName: "start-of-channel"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: root.controller && !root.controller.hasMore
                text: TextCatalogue.t("common.startOfChannel")
                color: Theme.textSubtle
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }
        footer: Item { objectName: "end-anchor"; width: list.width; height: 12 }

        // An Item, not a Column: a positioner learns its height only at the next
        // polish, and rows of height 0 would make the list build every row to
        // fill the view.
        delegate: Item {
            id: slot
            required property int index
            // The whole record, and how the list draws it beside its neighbours.
            required property var message
            required property bool grouped
            required property bool showDay
            required property string dayLabel
            required property string timeText
            required property string presence
            readonly property string messageId: message.id

            readonly property alias row: messageRow
            // A reused row takes another place in the reading order.
            onIndexChanged: Qt.callLater(list.restack)
            // Gives the row the keyboard focus (false when it takes none);
            // a row that has it comes into view.
            function takeFocus() {
                if (!messageRow.activeFocusOnTab)
                    return false
                messageRow.forceActiveFocus(Qt.TabFocusReason)
                return true
            }
            // From the loaded items, not the loaders: a reused row whose label
            // was unloaded would keep the loader's old height as a blank gap.
            readonly property real dayHeight: dayLoader.active && dayLoader.item ? dayLoader.item.implicitHeight : 0
            readonly property real markerHeight: markerLoader.active && markerLoader.item ? markerLoader.item.implicitHeight : 0
            width: list.width
            // A row waiting in the view's pool is drawn nowhere but stays the
            // view's child: hidden, it leaves the accessibility tree (and the
            // Tab chain) until the view takes it up again.
            property bool pooled: false
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            visible: !pooled
            height: dayHeight + markerHeight + messageRow.implicitHeight

            Loader {
                id: dayLoader
                active: slot.showDay
                visible: active
                width: parent.width
                sourceComponent: DaySeparator { width: slot.width; label: slot.dayLabel }
            }
            Loader {
                id: markerLoader
                y: slot.dayHeight
                active: root.controller !== null && slot.messageId === root.controller.reading.unreadMarkerId
                visible: active
                width: parent.width
                sourceComponent: DaySeparator {
                    objectName: "unread-marker"
                    width: slot.width
                    label: TextCatalogue.t("common.newMessages")
                    lineColor: Theme.primary
                    textColor: Theme.link
                }
            }
            MessageRow {
                id: messageRow
                y: slot.dayHeight + slot.markerHeight
                width: parent.width
                tracked: true
                pointerOver: list.hoveredIndex === slot.index
                focusInside: list.focusedSlot === slot
                channelId: root.controller ? root.controller.channelId : ""
                message: slot.message
                timeText: slot.timeText
                grouped: slot.grouped
                presenceStatus: slot.presence
                refusalText: root.controller && root.controller.refusedMessageId === slot.messageId ? root.controller.refusalText : ""
                interactionFailure: root.controller && root.controller.interactionFailure && root.controller.interactionFailure.messageId === slot.messageId
                                    ? root.controller.interactionFailure : ({})
                currentUserId: root.controller ? root.controller.currentUserId : ""
                baseUrl: root.controller ? root.controller.baseUrl : ""
                editing: root.controller !== null && root.controller.editingMessageId === slot.messageId
                onReactionToggled: (id, emoji) => root.controller.toggleReaction(id, emoji)
                onEditSaved: (id, text) => root.controller.editMessage(id, text)
                // Asked first when the person's preference says so (then no undo window).
                onDeleteRequested: id => root.controller.deleteUndo.asksFirst() ? deleteQuestion.ask(id) : root.controller.deleteMessage(id)
                onPinToggled: (id, pinned) => root.controller.togglePin(id, pinned)
                onBlockInteraction: (id, blockId, actionId, values) => root.controller.blockInteraction(id, blockId, actionId, values)
                onRetryRequested: id => root.controller.retrySend(id)
                onDiscardRequested: id => root.controller.discardSend(id)
                onRetryEditRequested: id => root.controller.retryEdit(id)
                onDiscardEditRequested: id => root.controller.discardEdit(id)
                onEditingRequested: id => root.controller.editingMessageId = id
                onEditingEnded: root.controller.editingMessageId = ""
                onUserCardRequested: (avatar, id, name) => root.userCardRequested(avatar, id, name)
                onAttachmentOpened: view => root.attachmentOpened(view)
                onLinkRequested: link => root.linkRequested(link)
                canReplyInThread: root.threadsEnabled && slot.message.sendState === SendState.Delivered
                onThreadRequested: id => root.threadRequested(id)
                onFocusWithinChanged: if (focusWithin) list.positionViewAtIndex(slot.index, ListView.Contain)
            }
        }

        // Moved by keys or by code: the rows under a still pointer changed.
        onContentYChanged: if (listHover.hovered && !list.moving) list.updateHover()
    }

    Connections {
        target: root.model
        function onCountChanged() { root.shownCount = root.model.count }
    }
    Connections {
        target: root.controller
        function onOwnMessageSent() { Qt.callLater(listPosition.scrollToEnd) }
        function onChannelIdChanged() { listPosition.reset() }
    }
    Component.onCompleted: shownCount = model ? model.count : 0

    Button {
        id: pill
        objectName: "new-messages-pill"
        visible: root.controller && root.controller.reading.newMessageCount > 0 && !root.controller.reading.atBottom
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
        focusPolicy: Qt.StrongFocus
        text: "↓ " + (root.controller ? root.controller.reading.newMessageCount : 0) + " " + TextCatalogue.t("common.unreadPage.newMessages")
        Accessible.name: text
        padding: 8
        leftPadding: 16
        rightPadding: 16
        background: Rectangle { radius: height / 2; color: pill.hovered ? Theme.primaryHover : Theme.primary; border.width: pill.visualFocus ? 2 : 0; border.color: Theme.textOnDark }
        contentItem: Text { textFormat: Text.PlainText; text: pill.text; color: Theme.textOnDark; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.DemiBold } }
        onClicked: listPosition.scrollToEnd()
        Keys.onReturnPressed: clicked()
    }

    ConfirmPopup {
        id: deleteQuestion
        objectName: "delete-confirm"
        title: TextCatalogue.t("common.deleteConfirmTitle")
        text: TextCatalogue.t("common.deleteConfirmText")
        confirmText: TextCatalogue.t("common.deleteConfirm")
        keepText: TextCatalogue.t("common.keepMessage")
        onConfirmed: id => { if (root.controller) root.controller.deleteMessage(id) }
    }
}
