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
    property bool firstPositioned: false
    // Until its first position the list lays out no rows: rows built at the
    // top of a long channel would be thrown away at once for the newest ones.
    property bool placed: false
    property bool reachedBottomOnce: false
    property int shownCount: 0
    // While this holds the list follows its end: rows that change height
    // (images, edits, blocks, fonts) never push the newest rows out of view.
    // It holds from an opening at the end, or whenever the person is back at
    // the bottom, and ends when they scroll up.
    property bool stick: false
    // Opened at the unread marker: that row is kept at the top, against rows
    // that get their sizes late, until the person scrolls.
    property string holdMarker: ""
    // Our own moves of the view, told apart from the person's.
    property bool positioning: false
    // The row at the top of the view and its place, while rows are put above it.
    property string anchorId: ""
    property real anchorOffset: 0
    signal linkRequested(string link)
    signal userCardRequested(Item avatar, string senderId, string senderName)
    signal attachmentOpened(var view)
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

    // Where the view stands at the end: the last row's bottom (with the end
    // anchor) at the view's bottom, or the top for a history shorter than the
    // view. While most rows are not built the content's height is an
    // estimate, so an end aimed at earlier can lie past the real one.
    function endY() {
        return Math.max(list.originY - list.topMargin, list.originY + list.contentHeight - list.height)
    }
    // Below zero the view is past the end and shows blank space.
    function distanceToEnd() {
        return root.endY() - list.contentY
    }
    // Following the end: the view is put exactly at it, from either side.
    function keepAtEnd() {
        if (Math.abs(root.distanceToEnd()) > 0.5)
            root.moveView(() => list.positionViewAtEnd())
        root.report(true)
    }
    // "At bottom": the end of the content is less than 50 px below the view.
    function report(bottom) {
        root.stick = bottom
        if (!controller)
            return
        controller.reading.atBottom = bottom
        if (bottom && !root.reachedBottomOnce && root.firstPositioned) {
            root.reachedBottomOnce = true
            controller.reading.firstReachedBottom()
        }
    }
    function measureBottom() {
        root.report(root.distanceToEnd() < 50)
    }
    function moveView(move) {
        root.positioning = true
        move()
        root.positioning = false
    }
    // After the rows or the view changed size: keep what the list holds.
    function settle() {
        if (!root.firstPositioned || follow.running || list.moving || vbar.pressed)
            return
        if (root.stick) {
            root.keepAtEnd()
        } else if (root.holdMarker.length > 0) {
            const row = root.model ? root.model.rowOf(root.holdMarker) : -1
            if (row >= 0)
                root.moveView(() => list.positionViewAtIndex(row, ListView.Beginning))
            // A marker near the end counts as the bottom, but stays where it
            // is: snapping to the end would push it out of view.
            const bottom = root.distanceToEnd() < 50
            if (root.controller) {
                root.controller.reading.atBottom = bottom
                if (bottom && !root.reachedBottomOnce) {
                    root.reachedBottomOnce = true
                    root.controller.reading.firstReachedBottom()
                }
            }
        } else {
            root.measureBottom()
        }
    }
    function scrollToEndSmoothly() {
        follow.stop()
        root.stick = true
        root.holdMarker = ""
        if (Theme.reducedMotion || Math.abs(root.distanceToEnd()) < 1) {
            root.keepAtEnd()
            return
        }
        // Aimed at the end as now measured; settle() puts the view at the
        // real end once the scroll is over.
        follow.from = list.contentY
        follow.to = root.endY()
        follow.start()
    }
    // Once the list has laid the new rows out.
    function keepAnchor() {
        const row = root.model ? root.model.rowOf(root.anchorId) : -1
        root.anchorId = ""
        if (row < 0)
            return
        const offset = root.anchorOffset
        root.moveView(() => {
            list.positionViewAtIndex(row, ListView.Beginning)
            list.contentY = Math.max(list.originY, list.contentY - offset)
        })
        root.watchLoadArea()
    }
    // Asks for the older page while at least 10% of the load area shows.
    function watchLoadArea() {
        if (root.anchorId.length > 0 || !controller || !controller.hasMore || controller.loadingMore || !list.headerItem || root.shownCount === 0)
            return
        const top = list.headerItem.y, bottom = top + list.headerItem.height
        const visible = Math.min(bottom, list.contentY + list.height) - Math.max(top, list.contentY)
        if (visible >= 0.1 * list.headerItem.height)
            controller.loadOlder()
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
        // Short histories sit at the bottom (set after layout: a binding would loop).
        function placeShortHistory() { topMargin = Math.max(0, height - contentHeight) }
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
            const body = slot && slot.drawn ? slot.row.body : null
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
        function scrollBy(dy) {
            follow.stop()
            contentY = Math.max(originY - topMargin, Math.min(root.endY(), contentY + dy))
            // A step up from the end stays where the person put it: within
            // the bottom's reach the list would otherwise snap back.
            if (dy < 0)
                root.stick = false
        }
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
            required property string messageId
            required property string content
            required property string senderId
            required property string senderName
            required property bool isAgent
            required property bool isDeleted
            required property bool isSystem
            required property string timeText
            required property string editedAt
            required property bool pinned
            required property int sendState
            required property var attachments
            required property var reactions
            required property var blocks
            required property var metadata
            required property int threadRepliesCount
            required property bool grouped
            required property bool collapsed
            required property bool showDay
            required property string dayLabel

            readonly property bool drawn: !collapsed && !(isSystem && isDeleted)
            readonly property alias row: messageRow
            // A reused row takes another place in the reading order.
            onIndexChanged: Qt.callLater(list.restack)
            // Gives the row the keyboard focus (false when it takes none);
            // a row that has it comes into view.
            function takeFocus() {
                if (!drawn || !messageRow.activeFocusOnTab)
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
            visible: drawn && !pooled
            height: drawn ? dayHeight + markerHeight + messageRow.implicitHeight : 0

            Loader {
                id: dayLoader
                active: slot.drawn && slot.showDay
                visible: active
                width: parent.width
                sourceComponent: DaySeparator { width: slot.width; label: slot.dayLabel }
            }
            Loader {
                id: markerLoader
                y: slot.dayHeight
                active: slot.drawn && root.controller && slot.messageId === root.controller.reading.unreadMarkerId
                visible: active
                width: parent.width
                sourceComponent: DaySeparator {
                    objectName: "unread-marker"
                    width: slot.width
                    label: TextCatalogue.t("common.newMessages")
                    lineColor: Theme.primary
                    textColor: Theme.primary
                }
            }
            MessageRow {
                id: messageRow
                y: slot.dayHeight + slot.markerHeight
                width: parent.width
                visible: slot.drawn
                tracked: true
                pointerOver: list.hoveredIndex === slot.index
                focusInside: list.focusedSlot === slot
                channelId: root.controller ? root.controller.channelId : ""
                messageId: slot.messageId
                content: slot.content
                senderId: slot.senderId
                senderName: slot.senderName
                isAgent: slot.isAgent
                isDeleted: slot.isDeleted
                isSystem: slot.isSystem
                timeText: slot.timeText
                editedAt: slot.editedAt
                pinned: slot.pinned
                sendState: slot.sendState
                refusalText: root.controller && root.controller.refusedMessageId === slot.messageId ? root.controller.refusalText : ""
                interactionFailure: root.controller && root.controller.interactionFailure && root.controller.interactionFailure.messageId === slot.messageId
                                    ? root.controller.interactionFailure : ({})
                attachments: slot.attachments
                reactions: slot.reactions
                blocks: slot.blocks
                metadata: slot.metadata
                threadRepliesCount: slot.threadRepliesCount
                grouped: slot.grouped
                currentUserId: root.controller ? root.controller.currentUserId : ""
                baseUrl: root.controller ? root.controller.baseUrl : ""
                presenceStatus: root.controller ? root.controller.badgeStatus(slot.senderId, slot.isAgent, root.controller.presenceStamp) : "offline"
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
                canReplyInThread: root.threadsEnabled && slot.sendState === SendState.Delivered
                onThreadRequested: id => root.threadRequested(id)
                onFocusWithinChanged: if (focusWithin) list.positionViewAtIndex(slot.index, ListView.Contain)
            }
        }

        // A move that is not ours is the person's (wheel, drag, scroll bar,
        // keys): it decides whether the list still follows the end, and only
        // it may bring the load area into view.
        onContentYChanged: {
            // Moved by keys or by code: the rows under a still pointer changed.
            if (listHover.hovered && !list.moving)
                list.updateHover()
            if (!root.firstPositioned || root.positioning || follow.running)
                return
            root.holdMarker = ""
            root.measureBottom()
            // Back within reach of the end: the newest row is shown whole
            // once the move is over.
            if (root.stick)
                Qt.callLater(root.settle)
            root.watchLoadArea()
        }
        onContentHeightChanged: {
            Qt.callLater(placeShortHistory)
            Qt.callLater(root.settle)
        }
        onOriginYChanged: Qt.callLater(root.settle)
        onHeightChanged: {
            Qt.callLater(placeShortHistory)
            Qt.callLater(root.settle)
        }
        onMovementEnded: Qt.callLater(root.settle)

        NumberAnimation {
            id: follow
            target: list; property: "contentY"; duration: 200; easing.type: Easing.OutCubic
            onFinished: Qt.callLater(root.settle)
        }
    }

    Connections {
        target: root.model
        // An older page arrives above the view: the rows the person was
        // reading stay where they were, rather than the view keeping to the
        // top of the content and showing the load area again (which would
        // ask for page after page).
        function onRowsAboutToBeInserted(parent, first, last) {
            if (!root.firstPositioned || root.stick || first !== 0 || root.shownCount === 0 || root.anchorId.length > 0)
                return
            let row = list.indexAt(list.width / 2, list.contentY + 1)
            if (row < 0)
                row = 0 // the load area is at the top: the first row follows it
            const item = list.itemAtIndex(row)
            if (!item)
                return
            root.anchorId = item.messageId
            root.anchorOffset = item.y - list.contentY
            Qt.callLater(root.keepAnchor)
        }
        function onCountChanged() {
            const before = root.shownCount
            root.shownCount = root.model.count
            if (root.shownCount > before && root.firstPositioned
                    && (root.stick || (root.holdMarker.length > 0 && root.controller.reading.atBottom)))
                Qt.callLater(root.scrollToEndSmoothly)
        }
    }
    Connections {
        target: root.controller
        function onLoadingChanged() { if (!root.controller.loading) Qt.callLater(root.positionFirst) }
        function onLoadingMoreChanged() {
            // Another page only while the person keeps the load area in view.
            if (!root.controller.loadingMore && !root.stick && root.holdMarker.length === 0)
                Qt.callLater(root.watchLoadArea)
        }
        function onOwnMessageSent() { Qt.callLater(root.scrollToEndSmoothly) }
        function onChannelIdChanged() {
            root.firstPositioned = false
            root.placed = false
            root.reachedBottomOnce = false
            root.stick = false
            root.holdMarker = ""
        }
    }
    // First position: the marker at the top, else the end; held while rows
    // get their sizes, measured once they have.
    // Waits for the channel's first page: a list rebuilt as the channel
    // changes is made before that channel starts loading.
    function positionFirst() {
        if (root.firstPositioned || !root.controller || root.controller.loading)
            return
        root.placed = true
        const marker = root.controller.reading.unreadMarkerId
        const row = marker.length > 0 ? root.model.rowOf(marker) : -1
        if (row >= 0) {
            root.holdMarker = marker
            root.moveView(() => list.positionViewAtIndex(row, ListView.Beginning))
        } else {
            root.stick = true
            root.moveView(() => list.positionViewAtEnd())
        }
        root.firstPositioned = true
        Qt.callLater(root.settle)
    }
    Component.onCompleted: {
        shownCount = model ? model.count : 0
        if (controller && !controller.loading)
            Qt.callLater(positionFirst)
    }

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
        background: Rectangle { radius: height / 2; color: pill.hovered ? Theme.primaryHover : Theme.primary; border.width: pill.visualFocus ? 2 : 0; border.color: "white" }
        contentItem: Text { textFormat: Text.PlainText; text: pill.text; color: "white"; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.DemiBold } }
        onClicked: root.scrollToEndSmoothly()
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
