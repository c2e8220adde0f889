import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The "Raccourcis clavier" sheet, in the dialog layer: each of the frame's
// keyboard shortcuts with its keys. `entries` come from the frame's keys
// (FrameKeys.entries: { id, keys, text }). Closes on Escape, on the backdrop
// and on its close button.
Item {
    id: sheet
    property var entries: []
    signal closeRequested()

    objectName: "shortcuts-sheet"
    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: sheet.closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Theme.scrimLight
        MouseArea { anchors.fill: parent; onClicked: sheet.closeRequested() }
    }

    Rectangle {
        id: box
        objectName: "shortcuts-modal"
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 32)
        height: Math.min(content.implicitHeight + 40, parent.height - 48)
        radius: 12
        color: Theme.background
        border.color: Theme.border
        MouseArea { anchors.fill: parent } // presses inside stay inside

        ScrollView {
            anchors { fill: parent; margins: 20 }
            contentWidth: availableWidth
            Column {
                id: content
                width: box.width - 40
                spacing: 10

                Item {
                    width: parent.width
                    height: 28
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.t("common.shortcuts.title")
                        color: Theme.text
                        font { family: Theme.fontFamily; pixelSize: 18; weight: Font.DemiBold }
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    ShellIconButton {
                        objectName: "shortcuts-close"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        iconName: "x"
                        title: Tr.t("common.close")
                        onClicked: sheet.closeRequested()
                    }
                }

                Repeater {
                    model: sheet.entries
                    delegate: Item {
                        id: entry
                        required property var modelData
                        objectName: "shortcut-" + modelData.id
                        readonly property string keysText: modelData.keys.join("+")
                        width: content.width
                        height: Math.max(description.implicitHeight, caps.implicitHeight) + 8
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.text + " : " + keysText
                        Text {
                            id: description
                            textFormat: Text.PlainText
                            anchors { left: parent.left; right: caps.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                            text: entry.modelData.text
                            wrapMode: Text.WordWrap
                            color: Theme.text
                            font { family: Theme.fontFamily; pixelSize: 13 }
                            Accessible.ignored: true
                        }
                        Row {
                            id: caps
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            spacing: 4
                            Repeater {
                                model: entry.modelData.keys
                                delegate: Rectangle {
                                    required property string modelData
                                    width: Math.max(24, cap.implicitWidth + 12)
                                    height: 22
                                    radius: 4
                                    color: Theme.hoverFill
                                    border.color: Theme.border
                                    Accessible.ignored: true
                                    Text {
                                        id: cap
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: parent.modelData
                                        color: Theme.text
                                        font { family: Theme.fontFamily; pixelSize: 12; weight: Font.Medium }
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
