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
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.t("nav.title")
                color: "#ffffff"
                font { family: Theme.fontFamily; pixelSize: 16; weight: Font.DemiBold }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    ScrollView {
        id: scroll
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        contentWidth: availableWidth
        clip: true

        Column {
            width: scroll.availableWidth
            leftPadding: 8
            rightPadding: 8
            bottomPadding: 12
            spacing: 10

            // ---- home
            Column {
                objectName: "sidebar-home"
                visible: sidebar.section === "home"
                width: parent.width - 16
                spacing: 10

                NowBlock {
                    model: sidebar.model.now
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }

                Column {
                    width: parent.width
                    NavRow {
                        objectName: "sidebar-unread"
                        iconName: "mail"
                        text: Tr.t("common.unreadMessages")
                        count: sidebar.model.totalUnread
                        pill: sidebar.model.totalUnreadPill
                        onClicked: sidebar.shell.router.navigate("/unread")
                    }
                    NavRow {
                        objectName: "sidebar-drafts"
                        visible: sidebar.model.draftCount > 0
                        iconName: "pen-line"
                        text: Tr.t("common.drafts")
                        count: sidebar.model.draftCount
                        pill: sidebar.model.draftPill
                        onClicked: sidebar.shell.router.navigate("/drafts")
                    }
                    NavRow {
                        objectName: "sidebar-directory"
                        iconName: "users"
                        text: Tr.t("common.directory")
                        clickable: false
                    }
                }

                SidebarGroup {
                    key: "favorites"
                    title: Tr.t("common.favorites")
                    iconName: "star"
                    emptyText: Tr.t("common.noFavorites")
                    defaultCollapsed: sidebar.model.favorites.count === 0
                    model: sidebar.model.favorites
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }
                SidebarGroup {
                    key: "channels"
                    title: Tr.t("common.channels")
                    iconName: "hash"
                    model: sidebar.model.channels
                    menuItems: [
                        { key: "browse", text: Tr.t("common.browseChannelsAction"), icon: "search" },
                        { key: "create", text: Tr.t("common.createChannel"), icon: "plus" }
                    ]
                    onMenuChosen: (item) => item === "browse" ? sidebar.shell.router.navigate("/browse")
                                                              : sidebar.shell.layout.showDialog("createChannel")
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }
                SidebarGroup {
                    key: "projects"
                    visible: sidebar.model.projects.count > 0
                    title: Tr.t("common.projects")
                    iconName: "folder-kanban"
                    model: sidebar.model.projects
                    menuItems: [{ key: "create", text: Tr.t("common.createProject"), icon: "plus" }]
                    onMenuChosen: sidebar.shell.layout.showDialog("createProject")
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }
                SidebarGroup {
                    key: "missions"
                    visible: sidebar.model.missions.count > 0
                    title: "Missions"
                    iconName: "bot"
                    model: sidebar.model.missions
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }
                SidebarGroup {
                    key: "dms"
                    title: Tr.t("common.directMessages")
                    iconName: "message-circle"
                    model: sidebar.model.dms
                    menuItems: [{ key: "new", text: Tr.t("common.newMessage"), icon: "plus" }]
                    onMenuChosen: sidebar.shell.layout.showDialog("newDirect")
                    onOpenChannel: (id) => sidebar.openChannel(id)
                }
            }

            // ---- direct messages
            Column {
                objectName: "sidebar-dms"
                visible: sidebar.section === "dms"
                width: parent.width - 16
                Item {
                    width: parent.width
                    height: 32
                    Text {
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        text: Tr.t("common.directMessages")
                        color: "#ffffff"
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
            }

            // ---- files
            Item {
                objectName: "sidebar-files"
                visible: sidebar.section === "files"
                width: parent.width - 16
                height: 128
                Text {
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
