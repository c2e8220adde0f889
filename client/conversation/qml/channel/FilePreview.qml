import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import Elvent.Services
import Elvent.Conversation

// A file shown over the whole window: the image, or a card when there is no
// preview; a top bar with open-in-documents, download and close.
Popup {
    id: root
    objectName: "file-preview"

    // {name, url, previewUrl, contentType, size, attachableId} (addresses resolved)
    property var file: null
    property string baseUrl: ""
    signal linkRequested(string link)

    readonly property string image: file ? MessageRules.previewImage(file) : ""
    readonly property string documentLink: file ? "/documents/files/" + file.attachableId : ""
    readonly property bool narrow: width < 640

    parent: Controls.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onFileChanged: file ? open() : close()
    onClosed: file = null

    background: Rectangle {
        color: Theme.previewBackdrop
        // A click on the backdrop itself closes.
        TapHandler { onTapped: root.close() }
    }

    function openLink(link) { root.linkRequested(link) }

    contentItem: Item {
        Rectangle {
            id: bar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 56
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.previewShade }
                GradientStop { position: 1; color: "transparent" }
            }
            Row {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    text: root.file && root.file.name ? root.file.name : TextCatalogue.t("common.documents")
                    color: Theme.textOnDark
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeBase; weight: Font.DemiBold }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: root.file && root.file.size > 0
                    text: root.file && root.file.size > 0 ? MessageRules.rowSizeText(root.file.size) : ""
                    color: Theme.textOnDarkMuted
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
                }
            }
            Row {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 4
                IconButton {
                    objectName: "preview-open-documents"
                    iconName: "external-link"; iconColor: Theme.textOnDark
                    text: root.narrow ? "" : TextCatalogue.t("common.openInArdoze")
                    title: TextCatalogue.t("common.openInArdoze")
                    onClicked: root.openLink(root.documentLink)
                }
                IconButton {
                    objectName: "preview-download"
                    visible: root.file && root.file.url.length > 0
                    iconName: "download"; iconColor: Theme.textOnDark
                    text: root.narrow ? "" : TextCatalogue.t("common.download")
                    title: TextCatalogue.t("common.download")
                    onClicked: root.openLink(root.file.url)
                }
                IconButton {
                    objectName: "preview-close"
                    iconName: "x"; iconColor: Theme.textOnDark
                    title: TextCatalogue.t("common.close")
                    onClicked: root.close()
                }
            }
        }
        ServerImage {
            id: previewImage
            visible: root.image.length > 0
            anchors.centerIn: parent
            width: root.width * 0.9
            height: root.height * 0.85
            fillMode: Image.PreserveAspectFit
            address: root.image
            baseUrl: root.file && root.file.baseUrl ? root.file.baseUrl : ""
            // Presses on the image do not close; on an image of another
            // origin, one loads it.
            TapHandler { onTapped: if (previewImage.blocked) previewImage.allow() }
            Text {
                objectName: "preview-image-blocked"
                visible: previewImage.blocked
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: TextCatalogue.t("common.imageFromHost", { host: previewImage.blockedHost })
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall }
            }
        }
        Rectangle {
            visible: root.image.length === 0
            anchors.centerIn: parent
            width: 360
            height: card.implicitHeight + 48
            radius: 12
            color: Theme.background
            TapHandler {}
            Column {
                id: card
                anchors.centerIn: parent
                spacing: 12
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: root.file && root.file.name ? root.file.name : TextCatalogue.t("common.documents"); color: Theme.text; font { family: Theme.fontFamily; pixelSize: 16; bold: true } }
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: TextCatalogue.t("common.noPreviewAvailable"); color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall } }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    AppButton {
                        text: TextCatalogue.t("common.openInArdoze")
                        filled: true
                        onClicked: root.openLink(root.documentLink)
                    }
                    AppButton {
                        visible: root.file && root.file.url.length > 0
                        text: TextCatalogue.t("common.download")
                        onClicked: root.openLink(root.file.url)
                    }
                }
            }
        }
    }
}
