import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Mentions of the user and reactions to their messages, with day headers.
Column {
    id: section
    objectName: "activity-section"
    property var feed
    signal openChannel(string channelId)
    // A route inside the window (a thread entry opens its channel and the thread).
    signal navigate(string path)
    width: parent ? parent.width : 0

    // Threads the person took part in with replies not seen yet.
    ThreadActivity { id: threads }
    Text {
        objectName: "activity-threads"
        textFormat: Text.PlainText
        visible: threads.count > 0
        width: parent.width
        leftPadding: 8
        topPadding: 8
        bottomPadding: 4
        text: threads.text
        color: Theme.sidebarTextHover
        font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold }
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Accessible.ignored: !visible
    }
    Repeater {
        model: threads.entries
        delegate: FrameButton {
            id: threadEntry
            required property var modelData
            objectName: "activity-thread"
            showTip: false
            width: section.width
            implicitHeight: 28
            Accessible.name: modelData.channelName + " · " + modelData.text
            onClicked: section.navigate(modelData.path)
            background: Rectangle {
                radius: 6
                color: threadEntry.hovered ? Theme.sidebarHover : "transparent"
            }
            contentItem: Text {
                leftPadding: 8
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                text: "# " + modelData.channelName + " · " + modelData.text
                color: Theme.sidebarText
                font { family: Theme.fontFamily; pixelSize: 13 }
            }
        }
    }
    Text {
        objectName: "activity-loading"
        textFormat: Text.PlainText
        visible: !!section.feed && !section.feed.loaded
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        topPadding: 24
        text: "…"
        color: Theme.sidebarMuted
        font { family: Theme.fontFamily; pixelSize: 16 }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        objectName: "activity-empty"
        visible: !!section.feed && section.feed.loaded && section.feed.count === 0
        width: parent.width
        spacing: 6
        Item { Layout.preferredHeight: 24 }
        ShellIcon { Layout.alignment: Qt.AlignHCenter; name: "bell"; size: 28; color: Theme.sidebarMuted }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: Tr.t("common.activityEmptyTitle")
            color: Theme.sidebarTextHover
            font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Tr.t("common.activityEmptyDesc")
            color: Theme.sidebarMuted
            font { family: Theme.fontFamily; pixelSize: 12 }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Repeater {
        model: section.feed
        delegate: Column {
            id: entry
            required property string itemId
            required property bool isMention
            required property string emoji
            required property string actor
            required property string actionText
            required property string channelId
            required property string channelName
            required property string preview
            required property string time
            required property string dayLabel
            required property bool showDay
            width: section.width

            Text {
                textFormat: Text.PlainText
                visible: entry.showDay
                leftPadding: 8
                topPadding: 8
                bottomPadding: 4
                text: entry.dayLabel
                color: Theme.sidebarMuted
                font { family: Theme.fontFamily; pixelSize: 11; weight: Font.DemiBold; capitalization: Font.Capitalize }
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            FrameButton {
                id: button
                objectName: "activity-item"
                showTip: false
                width: parent.width
                implicitHeight: body.implicitHeight + 12
                Accessible.name: entry.actor + entry.actionText + " · " + entry.channelName
                Accessible.description: entry.preview
                onClicked: section.openChannel(entry.channelId)
                contentItem: RowLayout {
                    id: body
                    spacing: 8
                    Rectangle {
                        Layout.leftMargin: 8
                        Layout.alignment: Qt.AlignTop
                        width: 24
                        height: 24
                        radius: 6
                        color: entry.isMention ? Theme.pillMention : Theme.sidebarHover
                        ShellIcon {
                            visible: entry.isMention
                            anchors.centerIn: parent
                            name: "at-sign"
                            size: 14
                            color: Theme.textOnDark
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: !entry.isMention
                            anchors.centerIn: parent
                            text: entry.emoji
                            font.pixelSize: 13
                            Accessible.ignored: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0 // takes what the icon and the time leave
                        spacing: 1
                        // The verb keeps its words; a long name gives way,
                        // then the channel's name.
                        RowLayout {
                            objectName: "activity-headline"
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                id: actorText
                                textFormat: Text.PlainText
                                // What the icon, the time and the verb leave,
                                // less a little of the channel's name.
                                readonly property real room: body.width - 24 - 8 - 2 * body.spacing
                                                             - timeText.implicitWidth - 8 - verbText.implicitWidth
                                                             - Math.min(channelText.implicitWidth, 40)
                                Layout.preferredWidth: Math.max(0, Math.min(implicitWidth, room))
                                Layout.minimumWidth: Layout.preferredWidth
                                Layout.maximumWidth: Layout.preferredWidth
                                text: entry.actor
                                elide: Text.ElideRight
                                color: Theme.sidebarTextHover
                                font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Bold }
                                Accessible.ignored: true
                            }
                            Text {
                                id: verbText
                                objectName: "activity-verb"
                                textFormat: Text.PlainText
                                Layout.minimumWidth: implicitWidth
                                Layout.maximumWidth: implicitWidth
                                text: entry.actionText
                                color: Theme.sidebarTextHover
                                font { family: Theme.fontFamily; pixelSize: 13 }
                                Accessible.ignored: true
                            }
                            Text {
                                id: channelText
                                objectName: "activity-channel"
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: " · " + entry.channelName
                                elide: Text.ElideRight
                                color: Theme.sidebarTextHover
                                font { family: Theme.fontFamily; pixelSize: 13 }
                                Accessible.ignored: true
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: entry.preview !== ""
                            Layout.fillWidth: true
                            text: entry.preview
                            elide: Text.ElideRight
                            color: Theme.sidebarMuted
                            font { family: Theme.fontFamily; pixelSize: 12 }
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        id: timeText
                        objectName: "activity-time"
                        textFormat: Text.PlainText
                        Layout.minimumWidth: implicitWidth
                        Layout.alignment: Qt.AlignTop
                        Layout.rightMargin: 8
                        text: entry.time
                        color: Theme.sidebarMuted
                        font { family: Theme.fontFamily; pixelSize: 11 }
                        Accessible.ignored: true
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: button.hovered ? Theme.sidebarHover : "transparent"
                }
            }
        }
    }
}
