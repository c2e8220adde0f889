import QtQuick
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Missions

// The active project above the composer: its icon, label and progress (or
// the wait for approval); a press opens or closes the panel above it.
FrameButton {
    id: bar
    property ProjectView view: null
    objectName: "project-bar"
    readonly property color tint: view ? Theme.tone(view.barColour) : Theme.accentIcon
    readonly property string trailing: !view ? ""
        : view.pendingApproval ? TextCatalogue.t("activity.pendingApproval")
        : view.progressText + ", " + view.percent + "%"

    implicitHeight: 40
    title: view ? view.label + " — " + trailing : ""
    showTip: false
    Accessible.role: Accessible.Button
    onClicked: view.toggleExpanded()

    background: Rectangle {
        color: bar.hovered ? Theme.alpha(bar.tint, 0.1) : Theme.alpha(bar.tint, 0.05)
        Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: Theme.border }
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.border }
    }

    contentItem: RowLayout {
        spacing: 8
        Item { Layout.preferredWidth: 8 }
        Image {
            id: barIcon
            objectName: "project-bar-icon"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            sourceSize: Qt.size(32, 32)
            source: bar.view ? TextCatalogue.iconSource(bar.view.barIcon, bar.tint) : ""
            SequentialAnimation on opacity {
                running: bar.view !== null && bar.view.pulses && bar.visible && !Theme.reducedMotion
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.4; duration: 900 }
                NumberAnimation { from: 0.4; to: 1; duration: 900 }
                onRunningChanged: if (!running) barIcon.opacity = 1
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: bar.view ? bar.view.label : ""
            elide: Text.ElideRight
            color: bar.tint
            font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
        }
        Text {
            objectName: "project-bar-pending"
            textFormat: Text.PlainText
            visible: bar.view !== null && bar.view.pendingApproval
            text: TextCatalogue.t("activity.pendingApproval")
            color: bar.tint
            font { family: Theme.fontFamily; pixelSize: 12 }
        }
        Text {
            objectName: "project-bar-count"
            textFormat: Text.PlainText
            visible: bar.view !== null && !bar.view.pendingApproval
            text: bar.view ? bar.view.progressText : ""
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 12 }
        }
        Rectangle {
            objectName: "project-bar-track"
            visible: bar.view !== null && !bar.view.pendingApproval
            Layout.preferredWidth: 80
            Layout.preferredHeight: 6
            radius: 3
            color: Theme.progressTrack
            Rectangle {
                objectName: "project-bar-fill"
                width: parent.width * (bar.view ? bar.view.percent : 0) / 100
                height: parent.height
                radius: 3
                color: bar.tint
            }
        }
        Text {
            objectName: "project-bar-percent"
            textFormat: Text.PlainText
            visible: bar.view !== null && !bar.view.pendingApproval
            text: bar.view ? bar.view.percent + "%" : ""
            color: bar.tint
            font { family: Theme.fontFamily; pixelSize: 12; weight: Font.Medium }
        }
        Image {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            sourceSize: Qt.size(28, 28)
            source: TextCatalogue.iconSource(bar.view && bar.view.expanded ? "chevron-down" : "chevron-right", Theme.iconMuted)
        }
        Item { Layout.preferredWidth: 8 }
    }
}
