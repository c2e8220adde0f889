import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// Picks an existing document by searching or by browsing the document
// spaces; reports it and closes. Closes on a press outside, Escape or its
// close button.
Popup {
    id: root
    objectName: "document-picker"

    signal chosen(string id, string name, string contentType, var size)

    parent: Controls.Overlay.overlay
    width: 320
    padding: 0
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Lower edge just above the given item's top edge, kept there as the
    // picker grows or shrinks with its results.
    property real bottomEdge: 0
    y: Math.max(8, bottomEdge - 4 - height)
    function openAbove(item) {
        picker.reset()
        const p = item.mapToItem(Controls.Overlay.overlay, 0, 0)
        x = Math.max(8, p.x)
        bottomEdge = p.y
        open()
        searchField.forceActiveFocus()
    }
    function choose(doc) {
        root.chosen(doc.id, doc.name, doc.contentType, doc.size)
        root.close()
    }

    DocumentPickerController { id: picker }

    background: Rectangle { radius: 10; color: Theme.background; border.color: Theme.border }

    component Tab: Button {
        id: tab
        property bool current: false
        height: 36
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        background: Rectangle {
            color: "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: tab.current ? Theme.primary : "transparent" }
        }
        contentItem: Text { textFormat: Text.PlainText; text: tab.text; color: tab.current ? Theme.primary : Theme.textMuted; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1; weight: Font.Medium } }
        Keys.onReturnPressed: clicked()
    }

    contentItem: Column {
        width: root.width
        Row {
            width: parent.width
            Tab { objectName: "picker-tab-search"; width: 130; text: "Rechercher"; current: picker.tab === "search"; onClicked: { picker.tab = "search"; searchField.forceActiveFocus() } }
            Tab { objectName: "picker-tab-browse"; width: 130; text: "Parcourir"; current: picker.tab === "browse"; onClicked: picker.tab = "browse" }
            Item { width: parent.width - 260 - 36; height: 1 }
            IconButton { objectName: "picker-close"; iconName: "x"; size: 36; title: TextCatalogue.t("common.close"); onClicked: root.close() }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }

        // Search
        Column {
            visible: picker.tab === "search"
            width: parent.width
            Row {
                padding: 8
                spacing: 6
                Image { anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource("search", Theme.iconMuted) }
                TextField {
                    id: searchField
                    objectName: "picker-search"
                    width: 320 - 16 - 20
                    placeholderText: TextCatalogue.t("common.searchDocuments")
                    Accessible.name: placeholderText
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 }
                    background: Item {}
                    onTextChanged: picker.query = text
                }
            }
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; width: 24; height: 24; visible: picker.searching; running: visible }
            Text {
                objectName: "picker-no-results"
                textFormat: Text.PlainText
                visible: picker.query.length > 0 && !picker.searching && picker.results.length === 0
                width: parent.width; horizontalAlignment: Text.AlignHCenter; topPadding: 12; bottomPadding: 12
                text: TextCatalogue.t("common.composer.noResults")
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
            }
            Text {
                textFormat: Text.PlainText
                visible: picker.query.length === 0
                width: parent.width; horizontalAlignment: Text.AlignHCenter; topPadding: 12; bottomPadding: 12
                text: TextCatalogue.t("common.searchDocuments")
                color: Theme.textSubtle
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
            }
            ListView {
                objectName: "picker-results"
                width: parent.width
                height: Math.min(240, contentHeight)
                clip: true
                model: picker.results
                delegate: PickerDocumentRow { required property var modelData; doc: modelData; onPicked: (chosen) => root.choose(chosen) }
            }
        }

        // Browse
        Column {
            visible: picker.tab === "browse"
            width: parent.width
            Flow {
                width: parent.width
                padding: 8
                spacing: 2
                Button {
                    objectName: "picker-root"
                    text: "Espaces"
                    flat: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                    onClicked: picker.openPlace("", "")
                }
                Repeater {
                    model: picker.breadcrumb
                    Row {
                        required property var modelData
                        required property int index
                        Image { anchors.verticalCenter: parent.verticalCenter; width: 12; height: 12; source: TextCatalogue.iconSource("chevron-right", Theme.iconMuted) }
                        Button {
                            id: crumb
                            text: parent.modelData.name
                            flat: true
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: text
                            palette.buttonText: parent.index === picker.breadcrumb.length - 1 ? Theme.text : Theme.textMuted
                            font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                            // A place's name is shown as typed (the style's label detects markup).
                            contentItem: Text { textFormat: Text.PlainText; text: crumb.text; font: crumb.font; color: crumb.palette.buttonText; verticalAlignment: Text.AlignVCenter }
                            onClicked: picker.openPlace(parent.modelData.id, parent.modelData.kind)
                        }
                    }
                }
            }
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; width: 24; height: 24; visible: picker.browsing; running: visible }
            Text {
                objectName: "picker-empty"
                textFormat: Text.PlainText
                visible: picker.browsed && !picker.browsing && picker.entries.length === 0 && picker.files.length === 0
                width: parent.width; horizontalAlignment: Text.AlignHCenter; topPadding: 12; bottomPadding: 12
                text: "Vide"
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
            }
            ListView {
                width: parent.width
                height: Math.min(240, contentHeight)
                clip: true
                model: picker.entries.concat(picker.files)
                delegate: Loader {
                    required property var modelData
                    width: ListView.view.width
                    sourceComponent: modelData.kind !== undefined ? entryRow : fileRow
                    Component {
                        id: entryRow
                        Button {
                            height: 36
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: modelData.name
                            background: Rectangle { color: parent.hovered || parent.visualFocus ? Theme.hoverFill : "transparent" }
                            contentItem: Item {
                                Image { id: folderIcon; x: 12; anchors.verticalCenter: parent.verticalCenter; width: 14; height: 14; source: TextCatalogue.iconSource("folder", Theme.iconSecondary) }
                                Text { textFormat: Text.PlainText; anchors { left: folderIcon.right; leftMargin: 8; verticalCenter: parent.verticalCenter } text: modelData.name; color: Theme.text; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall + 1 } }
                                Image { anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter } width: 12; height: 12; source: TextCatalogue.iconSource("chevron-right", Theme.iconMuted) }
                            }
                            onClicked: picker.openPlace(modelData.id, modelData.kind)
                        }
                    }
                    Component { id: fileRow; PickerDocumentRow { doc: modelData; showPath: false; onPicked: (chosen) => root.choose(chosen) } }
                }
            }
        }
    }
}
