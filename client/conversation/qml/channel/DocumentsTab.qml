import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The files shared in the channel, with a filter by name.
Item {
    id: root
    objectName: "documents-tab"
    property string channelId: ""
    property int attachmentsVersion: 0
    signal previewRequested(var file)
    signal linkRequested(string link)

    DocumentsController {
        id: docs
        channelId: root.channelId
        version: root.attachmentsVersion
        filter: field.text
    }

    Column {
        anchors { fill: parent; margins: 16 }
        spacing: 12

        Rectangle {
            width: parent.width
            height: 36
            radius: 8
            border.color: Theme.fieldBorder
            Row {
                anchors { fill: parent; leftMargin: 10 }
                spacing: 6
                Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource("search", Theme.iconMuted) }
                TextField {
                    id: field
                    objectName: "documents-filter"
                    width: parent.width - 30
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: TextCatalogue.t("common.searchDocuments")
                    Accessible.name: placeholderText
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    background: Item {}
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeBase
                }
            }
        }

        // Placeholder rows while loading.
        Column {
            visible: docs.loading
            spacing: 10
            Repeater {
                model: 5
                Row {
                    spacing: 10
                    Rectangle { width: 40; height: 40; radius: 6; color: Theme.hoverFill }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Rectangle { width: 180; height: 10; radius: 4; color: Theme.hoverFill }
                        Rectangle { width: 120; height: 8; radius: 4; color: Theme.hoverFill }
                    }
                }
            }
        }

        Column {
            objectName: "documents-empty"
            visible: !docs.loading && docs.documents.length === 0
            width: parent.width
            spacing: 8
            topPadding: 40
            Image { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 32; source: TextCatalogue.iconSource("file", Theme.iconMuted) }
            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: TextCatalogue.t("common.noDocuments"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase } }
        }

        ListView {
            visible: !docs.loading && docs.documents.length > 0
            width: parent.width
            height: parent.height - 48
            clip: true
            spacing: 4
            model: docs.documents
            delegate: Button {
                id: row
                required property var modelData
                objectName: "document-" + modelData.attachableId
                width: ListView.view.width
                height: 56
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.name: modelData.name
                onClicked: root.previewRequested(modelData)
                Keys.onReturnPressed: clicked()
                background: Rectangle { radius: 8; color: row.hovered || row.visualFocus ? Theme.surface : "transparent" }
                contentItem: Item {
                    Rectangle {
                        id: thumb
                        width: 40; height: 40; radius: 6; color: Theme.hoverFill
                        anchors.verticalCenter: parent.verticalCenter
                        ServerImage { id: previewThumb; anchors.fill: parent; visible: source.toString().length > 0; address: row.modelData.previewUrl; fillMode: Image.PreserveAspectCrop }
                        Image { anchors.centerIn: parent; width: 20; height: 20; visible: !previewThumb.visible; source: TextCatalogue.iconSource(row.modelData.iconName, row.modelData.iconColor) }
                    }
                    Column {
                        anchors { left: thumb.right; leftMargin: 10; right: openOutside.left; verticalCenter: parent.verticalCenter }
                        Text { textFormat: Text.PlainText; width: parent.width; text: row.modelData.name; elide: Text.ElideRight; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; weight: Font.Medium } }
                        Text { textFormat: Text.PlainText; width: parent.width; text: row.modelData.subtitle; elide: Text.ElideRight; color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall } }
                    }
                    IconButton {
                        id: openOutside
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        visible: row.hovered || row.visualFocus || activeFocus
                        iconName: "external-link"
                        title: TextCatalogue.t("common.openInArdoze")
                        onClicked: root.linkRequested("/documents/files/" + row.modelData.attachableId)
                    }
                }
            }
        }
    }
}
