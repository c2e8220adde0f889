import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// The dark column beside the rail: logo and title, then the section the rail
// chose (home, direct messages, activity, files).
Rectangle {
    id: sidebar
    objectName: "channel-sidebar"
    required property ShellState shell
    readonly property SidebarModel model: shell.sidebar
    readonly property string section: shell.layout.section
    implicitWidth: Theme.sidebarWidth
    color: Theme.sidebarBackground
    Accessible.role: Accessible.Pane
    Accessible.name: Tr.t("nav.title")

    IconSet {}

    function openChannel(channelId) { shell.router.navigate("/channels/" + channelId) }
    // The channel `step` rows (1 or -1) from `current` in the order the
    // sidebar shows them (the home rows, or the direct messages); with
    // `unreadOnly` the nearest asking for attention. Empty: none.
    function channelAfter(current, step, unreadOnly) {
        return section === "dms" ? model.dms.channelAfter(current, step, unreadOnly)
                                 : homeRows.channelAfter(current, step, unreadOnly)
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.headerHeight
        DragRegion { anchors.fill: parent }
        Row {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 8
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                sourceSize: Qt.size(24, 24)
                source: "qrc:/Elvent/Conversation/resources/mark.svg"
                Accessible.ignored: true
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("nav.title")
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 16; weight: Font.DemiBold }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // Titles, icons and menus of the home groups, by key.
    readonly property var groups: ({
        favorites: { title: Tr.t("common.favorites"), icon: "star", menu: [] },
        channels: { title: Tr.t("common.channels"), icon: "hash", menu: [
            { key: "browse", text: Tr.t("common.browseChannelsAction"), icon: "search" },
            { key: "create", text: Tr.t("common.createChannel"), icon: "plus" }] },
        projects: { title: Tr.t("common.projects"), icon: "folder-kanban",
                    menu: [{ key: "create", text: Tr.t("common.createProject"), icon: "plus" }] },
        missions: { title: "Missions", icon: "bot", menu: [] },
        dms: { title: Tr.t("common.directMessages"), icon: "message-circle",
               menu: [{ key: "new", text: Tr.t("common.newMessage"), icon: "plus" }] }
    })

    function chooseMenu(groupKey, itemKey) {
        if (groupKey === "channels" && itemKey === "browse")
            shell.router.navigate("/browse")
        else if (groupKey === "channels")
            shell.layout.showDialog("createChannel")
        else if (groupKey === "projects")
            shell.layout.showDialog("createProject")
        else if (groupKey === "dms")
            shell.layout.showDialog("newDirect")
    }

    HomeRowsModel {
        id: homeRows
        sidebar: sidebar.model
        // One load brings inserts above and below the rows in view before the
        // list lays out again; handed such a batch, the list kept some rows
        // it had drawn at their old place as well. Laid out after each step,
        // it never holds more than one.
        onRowsShifted: if (home.model) home.forceLayout()
    }

    // ---- home: one list over the flat rows, so only the rows in view exist.
    ListView {
        id: home
        objectName: "sidebar-home"
        visible: sidebar.section === "home"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        model: sidebar.section === "home" ? homeRows : null
        clip: true
        bottomMargin: 12
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Tab follows the order delegates stand in, which is not always the
        // order of the rows (inserted rows and rows built in the background
        // can stand last): the rows are put back in their order once per pass
        // of the event loop after rows come or go, and a row that takes the
        // focus comes into view with two rows on either side (the next control
        // is at most two rows away: headings and the directory row take no
        // focus), so that Tab and Shift+Tab find it.
        function sortRows() { TabOrder.sortByIndex(contentItem) }
        Connections {
            target: home.contentItem
            function onChildrenChanged() { Qt.callLater(home.sortRows) }
        }
        function keepInReach(row) {
            positionViewAtIndex(Math.min(row + 2, count - 1), ListView.Contain)
            positionViewAtIndex(Math.max(row - 2, 0), ListView.Contain)
            positionViewAtIndex(row, ListView.Contain)
            sortRows()
        }

        delegate: Loader {
            id: row
            required property var model
            required property int index
            required property string rowKind
            x: 8
            width: ListView.view.width - 16
            onActiveFocusChanged: if (activeFocus) home.keepInReach(index)
            sourceComponent: rowKind === "channel" ? channelRow
                           : rowKind === "header" ? groupHeader
                           : rowKind === "now" ? nowItem
                           : rowKind === "nowHeading" ? nowHeading
                           : rowKind === "empty" ? emptyRow
                           : navRow

            Component {
                id: channelRow
                ChannelRow {
                    indent: 16
                    channelId: row.model.channelId
                    channelName: row.model.channelName
                    isDirect: row.model.isDirect
                    initial: row.model.initial
                    typeIcon: row.model.typeIcon
                    iconTone: row.model.iconTone
                    preview: row.model.preview
                    presence: row.model.presence
                    attention: row.model.attention
                    active: row.model.active
                    showDraft: row.model.showDraft
                    unreadPill: row.model.unreadPill
                    unreadLabel: row.model.unreadLabel
                    mentionPill: row.model.mentionPill
                    mentionLabel: row.model.mentionLabel
                    missionDot: row.model.missionDot
                    missionTooltip: row.model.missionTooltip
                    onOpen: (id) => sidebar.openChannel(id)
                }
            }
            Component {
                id: groupHeader
                Item {
                    // The gap between blocks belongs to the header below it.
                    implicitHeight: 38
                    SidebarGroup {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        key: row.model.groupKey
                        sectionState: row.model.sectionState
                        title: sidebar.groups[key].title
                        iconName: sidebar.groups[key].icon
                        menuItems: sidebar.groups[key].menu
                        onMenuChosen: (itemKey) => sidebar.chooseMenu(key, itemKey)
                    }
                }
            }
            Component {
                id: emptyRow
                Text {
                    objectName: "section-empty-" + row.model.groupKey
                    textFormat: Text.PlainText
                    leftPadding: 30
                    topPadding: 2
                    bottomPadding: 4
                    text: Tr.t("common.noFavorites")
                    color: Theme.sidebarMuted
                    font { family: Theme.fontFamily; pixelSize: 13 }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Component {
                id: nowHeading
                Text {
                    objectName: "now-block"
                    textFormat: Text.PlainText
                    leftPadding: 8
                    topPadding: 4
                    bottomPadding: 6
                    text: Tr.t("common.nowSection")
                    color: Theme.sidebarMuted
                    font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.AllUppercase }
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            Component {
                id: nowItem
                Item {
                    implicitHeight: 46
                    NowItem {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        channelId: row.model.channelId
                        kind: row.model.nowKind
                        itemTitle: row.model.itemTitle
                        itemSubtitle: row.model.itemSubtitle
                        onOpen: (id) => sidebar.openChannel(id)
                    }
                }
            }
            Component {
                id: navRow
                Item {
                    // The first top row is set apart from the "now" block above it.
                    // The drafts row comes and goes as drafts are saved and sent:
                    // its place stays reserved above the directory row, so no
                    // row below moves.
                    implicitHeight: Theme.rowHeight + (row.rowKind === "unread" && row.index > 0 ? 10 : 0)
                                    + (row.rowKind === "directory" && sidebar.model.draftCount === 0 ? Theme.rowHeight : 0)
                    NavRow {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        objectName: "sidebar-" + row.rowKind
                        iconName: row.rowKind === "unread" ? "mail" : row.rowKind === "drafts" ? "pen-line" : "users"
                        text: Tr.t(row.rowKind === "unread" ? "common.unreadMessages"
                                 : row.rowKind === "drafts" ? "common.drafts" : "common.directory")
                        count: row.rowKind === "unread" ? sidebar.model.totalUnread
                             : row.rowKind === "drafts" ? sidebar.model.draftCount : 0
                        countLabel: row.rowKind === "drafts"
                                    ? count + " " + Tr.t(count === 1 ? "common.draft" : "common.drafts").toLowerCase()
                                    : count + " unread"
                        pill: row.rowKind === "unread" ? sidebar.model.totalUnreadPill
                            : row.rowKind === "drafts" ? sidebar.model.draftPill : ""
                        clickable: row.rowKind !== "directory"
                        onClicked: sidebar.shell.router.navigate(row.rowKind === "unread" ? "/unread" : "/drafts")
                    }
                }
            }
        }
    }

    ScrollView {
        id: scroll
        visible: sidebar.section !== "home"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        contentWidth: availableWidth
        clip: true

        Column {
            width: scroll.availableWidth
            leftPadding: 8
            rightPadding: 8
            bottomPadding: 12
            spacing: 10

            // ---- direct messages
            Column {
                objectName: "sidebar-dms"
                visible: sidebar.section === "dms"
                width: parent.width - 16
                Item {
                    width: parent.width
                    height: 32
                    Text {
                        textFormat: Text.PlainText
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        text: Tr.t("common.directMessages")
                        color: Theme.textOnDark
                        font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    ShellIconButton {
                        objectName: "sidebar-dms-new"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: 24
                        height: 24
                        title: Tr.t("common.newMessage")
                        iconName: "plus"
                        iconColor: Theme.sidebarText
                        hoverColor: Theme.sidebarHover
                        onClicked: sidebar.shell.layout.showDialog("newDirect")
                    }
                }
                Repeater {
                    model: sidebar.section === "dms" ? sidebar.model.dms : null
                    delegate: ChannelRow {
                        indent: 16
                        draftMarks: false
                        onOpen: (id) => sidebar.openChannel(id)
                    }
                }
            }

            // ---- activity
            ActivitySection {
                visible: sidebar.section === "activity"
                width: parent.width - 16
                feed: sidebar.shell.activity
                onOpenChannel: (id) => sidebar.openChannel(id)
                onNavigate: (path) => sidebar.shell.router.navigate(path)
            }

            // ---- files
            Item {
                objectName: "sidebar-files"
                visible: sidebar.section === "files"
                width: parent.width - 16
                height: 128
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: Tr.t("common.files")
                    color: Theme.sidebarMuted
                    font { family: Theme.fontFamily; pixelSize: 13 }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
