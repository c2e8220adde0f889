import QtQuick
import Elvent.Services
import Elvent.Conversation

// Who else is typing here: three bouncing dots and a line of text.
Item {
    id: root
    objectName: "typing-indicator"
    // The page's TypingLine (or a stand-in with `text`).
    property var line: null
    readonly property bool active: line !== null && line.text.length > 0

    implicitHeight: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: active ? line.text : ""

    Row {
        visible: root.active
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        spacing: 6
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Repeater {
                model: [0, 150, 300]
                Rectangle {
                    id: dot
                    required property int modelData
                    width: 5; height: 5; radius: 2.5
                    color: Theme.textSubtle
                    SequentialAnimation on y {
                        running: root.active && !Theme.reducedMotion
                        loops: Animation.Infinite
                        PauseAnimation { duration: dot.modelData }
                        NumberAnimation { from: 0; to: -3; duration: 200 }
                        NumberAnimation { from: -3; to: 0; duration: 200 }
                        PauseAnimation { duration: 600 - dot.modelData }
                    }
                }
            }
        }
        Text {
            objectName: "typing-text"
            textFormat: Text.PlainText
            text: root.active ? root.line.text : ""
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; italic: true }
        }
    }
}
