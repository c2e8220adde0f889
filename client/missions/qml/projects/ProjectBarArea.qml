import QtQuick
import Elvent.Services
import Elvent.Missions

// What the messages tab shows above the composer for the channel's active
// project: the panel (while open) over the bar. Empty without a project.
Item {
    id: area
    property string channelId: ""
    objectName: "project-bar-area"

    implicitHeight: view.hasProject ? column.implicitHeight : 0
    visible: view.hasProject

    ProjectView {
        id: view
        channelId: area.channelId
    }

    Column {
        id: column
        width: parent.width
        Item {
            width: parent.width
            height: visible ? panel.implicitHeight + 8 : 0
            visible: view.hasProject && view.expanded
            ProjectPanel {
                id: panel
                x: 12; y: 4
                width: parent.width - 24
                view: view
            }
        }
        ProjectBar {
            width: parent.width
            view: view
        }
    }
}
