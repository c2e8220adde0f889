import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Route "/drafts": every stored draft, with a trash button on hover.
Rectangle {
    id: page
    objectName: "drafts-page"
    required property ShellState shell
    color: Theme.background

    Text {
        id: heading
        textFormat: Text.PlainText
        x: 24
        y: 20
        text: Tr.t("common.drafts")
        color: Theme.text
        font { family: Theme.fontFamily; pixelSize: 20; weight: Font.DemiBold }
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "drafts-list"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: parent.bottom
                  topMargin: 12; leftMargin: 16; rightMargin: 16 }
        clip: true
        spacing: 2
        model: page.shell.drafts
        ScrollBar.vertical: ScrollBar {}
        delegate: FrameButton {
            id: row
            required property string draftKey
            required property string channelId
            required property string channelName
            required property string typeIcon
            required property string iconTone
            required property string draftText
            objectName: "draft-row"
            width: ListView.view.width
            implicitHeight: content.implicitHeight + 16
            Accessible.name: channelName
            onClicked: page.shell.router.navigate("/channels/" + channelId)

            contentItem: RowLayout {
                id: content
                spacing: 10
                ShellIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    Layout.leftMargin: 8
                    name: row.typeIcon
                    color: row.iconTone === "amber" ? Theme.amber : Theme.textMuted
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.channelName
                        elide: Text.ElideRight
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
                        Accessible.ignored: true
                    }
                    // The draft as message text, two lines at most; the row
                    // takes the clicks.
                    MessageText {
                        id: preview
                        objectName: "draft-text"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(implicitHeight, Math.ceil(font.pixelSize * 1.45) * 2)
                        clip: true
                        enabled: false
                        color: Theme.textMuted
                        content: row.draftText
                    }
                }
                ShellIconButton {
                    objectName: "draft-trash"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.rightMargin: 4
                    title: "Supprimer le brouillon"
                    iconName: "trash-2"
                    opacity: row.hovered || hovered || activeFocus || row.activeFocus ? 1 : 0
                    onClicked: page.shell.drafts.remove(row.draftKey)
                }
            }
            background: Rectangle {
                radius: 8
                color: row.hovered ? Theme.surface : "transparent"
            }
        }
    }

    Text {
        objectName: "drafts-empty"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: page.shell.drafts.count === 0
        text: Tr.t("common.draftsPage.noDrafts")
        color: Theme.textMuted
        font { family: Theme.fontFamily; pixelSize: 14 }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
