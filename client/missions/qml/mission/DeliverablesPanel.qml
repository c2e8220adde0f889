import QtQuick
import Elvent.Services
import Elvent.Missions

// Files produced by the mission and the site it published. Not drawn when
// there is neither.
Column {
    id: root
    objectName: "deliverables-panel"

    property string missionId: ""
    property string channelSiteUrl: ""
    property string status: ""
    // Whether there is anything to show (files or a site address).
    readonly property bool shown: deliverables.shown
    signal linkRequested(string link)

    visible: shown
    spacing: 6

    MissionDeliverablesState {
        id: deliverables
        missionId: root.missionId
        channelSiteUrl: root.channelSiteUrl
        status: root.status
        Component.onCompleted: load()
    }

    Row {
        spacing: 6
        Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; sourceSize: Qt.size(28, 28); source: TextCatalogue.iconSource("folder", Theme.accentIcon) }
        Text {
            objectName: "deliverables-heading"
            textFormat: Text.PlainText
            text: deliverables.heading
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeBase
            font.weight: Font.DemiBold
        }
    }

    MissionButton {
        objectName: "deliverables-site"
        visible: deliverables.siteUrl.length > 0
        width: parent.width
        text: "Consulter le site en ligne"
        iconName: "globe"
        tint: Theme.iconInfo
        textColor: Theme.infoText
        fill: Theme.infoSoft
        frame: Theme.infoSoftBorder
        leftAligned: true
        onClicked: root.linkRequested(deliverables.siteUrl)
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 12; height: 12; sourceSize: Qt.size(24, 24)
            source: TextCatalogue.iconSource("external-link", Theme.iconInfo)
        }
    }

    Repeater {
        model: deliverables.files
        delegate: MissionButton {
            required property var modelData
            objectName: "deliverables-file"
            width: root.width
            height: 30
            text: modelData.name
            title: modelData.name
            showTip: false
            iconName: modelData.icon
            tint: Theme.textMedium
            fill: Theme.raised
            leftAligned: true
            onClicked: root.linkRequested(modelData.url)
            Text {
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: modelData.size.length > 0
                text: modelData.size
                color: Theme.textSubtle
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
}
