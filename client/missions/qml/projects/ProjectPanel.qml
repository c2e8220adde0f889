import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Elvent.Services
import Elvent.Missions

// The active project's tickets (at most 40 % of the window's height, then
// scrolling) and its action row; framed amber while waiting for approval.
Rectangle {
    id: panel
    property ProjectView view: null
    objectName: "project-panel"
    readonly property real maxListHeight: (Window.window ? Window.window.height : 800) * 0.4

    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: Theme.background
    border.width: 1
    border.color: view && view.pendingApproval ? Theme.amber : Theme.accentFrame

    Column {
        id: column
        x: 8; y: 8
        width: parent.width - 16
        spacing: 8

        ListView {
            id: list
            objectName: "project-tickets"
            width: parent.width
            height: Math.min(contentHeight, panel.maxListHeight)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: panel.view ? panel.view.tickets : null
            delegate: TicketRow { width: list.width }
            ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        }

        Row {
            objectName: "project-actions"
            visible: panel.view !== null && panel.view.actions.length > 0
            spacing: 8
            Repeater {
                model: panel.view ? panel.view.actions : []
                ProjectsButton {
                    required property var modelData
                    objectName: "project-action-" + modelData.name
                    text: modelData.text
                    iconName: modelData.icon
                    // A filled button keeps its colour under white text; outlined ones take the dark form.
                    accent: filled ? modelData.colour : Theme.tone(modelData.colour)
                    filled: modelData.decision === ProjectDecision.Approve
                    enabled: modelData.enabled
                    // Pause and cancel have no server call behind them yet.
                    unavailableText: TextCatalogue.t("activity.actionUnavailable")
                    ToolTip.visible: !enabled && hoverArea.containsMouse
                    ToolTip.text: unavailableText
                    MouseArea { id: hoverArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                    onClicked: panel.view.act(modelData.decision)
                }
            }
        }
    }
}
