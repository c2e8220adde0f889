import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// One attachment of a message: the image itself, or a file row with its size.
Button {
    id: root
    // MessageRules.attachmentView(...)
    property var view: ({})
    signal opened(var view)
    // What the server's addresses may load (ImageGate): an image of another
    // origin shows a placeholder naming its host, and the first click loads it.
    readonly property var imageGate: {
        ImageGate.revision;
        const v = root.view;
        return ImageGate.decide(v.previewUrl && v.previewUrl.length > 0 ? v.previewUrl : (v.url || ""), v.baseUrl || "");
    }
    readonly property var thumbGate: {
        ImageGate.revision;
        return ImageGate.decide(root.view.previewUrl || "", root.view.baseUrl || "");
    }

    objectName: "attachment-chip"
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: view.name && view.name.length > 0 ? view.name : "File"
    onClicked: {
        if (root.view.isImage && root.imageGate.blocked)
            ImageGate.allow(root.imageGate.url);
        else
            root.opened(root.view);
    }
    Keys.onReturnPressed: clicked()

    background: Rectangle {
        radius: 8
        color: root.view.isImage ? "transparent" : (root.hovered ? Theme.hoverFill : Theme.surface)
        border.width: root.visualFocus ? 2 : (root.view.isImage ? 0 : 1)
        border.color: root.visualFocus ? Theme.primary : Theme.border
    }
    contentItem: Loader {
        sourceComponent: root.view.isImage ? imageView : fileView
    }
    Component {
        id: imageView
        Column {
            spacing: 2
            // The box is reserved before the image arrives (its size is not
            // known until then), so a late or failed image moves no row.
            Rectangle {
                objectName: "image-box"
                width: 320
                height: 240
                radius: 8
                color: picture.status === Image.Ready ? "transparent" : Theme.hoverFill
                Image {
                    id: picture
                    objectName: "attachment-image"
                    source: root.imageGate.source
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    // Small images keep their size; larger ones fit the box.
                    width: implicitWidth > 0 ? Math.min(parent.width, implicitWidth) : parent.width
                    height: implicitHeight > 0 ? Math.min(parent.height, implicitHeight) : parent.height
                    horizontalAlignment: Image.AlignLeft
                    verticalAlignment: Image.AlignTop
                    sourceSize.width: 640
                }
                Column {
                    anchors.centerIn: parent
                    visible: root.imageGate.blocked
                    width: parent.width - 24
                    spacing: 4
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24; height: 24
                        source: TextCatalogue.iconSource("image", Theme.iconMuted)
                    }
                    Text {
                        objectName: "image-blocked"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: TextCatalogue.t("common.imageFromHost", { host: root.imageGate.host })
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: 11 }
                    }
                }
                Column {
                    anchors.centerIn: parent
                    visible: picture.status === Image.Error || (!root.imageGate.blocked && root.imageGate.source.length === 0)
                    spacing: 4
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24; height: 24
                        source: TextCatalogue.iconSource("image", Theme.iconMuted)
                    }
                    Text {
                        objectName: "image-unavailable"
                        textFormat: Text.PlainText
                        text: TextCatalogue.t("common.noPreviewAvailable")
                        color: Theme.textMuted
                        font { family: Theme.fontFamily; pixelSize: 11 }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: root.view.name.length > 0
                width: 320
                elide: Text.ElideMiddle
                text: root.view.name
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 11 }
            }
        }
    }
    Component {
        id: fileView
        Row {
            spacing: 8
            padding: 6
            width: Math.min(320, implicitWidth)
            Rectangle {
                width: 40; height: 40; radius: 6; color: Theme.hoverFill
                Image {
                    anchors.fill: parent
                    visible: root.thumbGate.source.length > 0
                    source: root.thumbGate.source
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Image {
                    anchors.centerIn: parent
                    visible: root.thumbGate.source.length === 0
                    width: 20; height: 20
                    source: TextCatalogue.iconSource(root.view.iconName, root.view.iconColor)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    text: root.view.name.length > 0 ? root.view.name : "File"
                    elide: Text.ElideMiddle
                    width: Math.min(implicitWidth, 240)
                    color: Theme.text
                    font { family: Theme.fontFamily; pixelSize: Theme.fontSizeSmall; weight: Font.Medium }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: root.view.sizeText.length > 0
                    text: root.view.sizeText
                    color: Theme.textMuted
                    font { family: Theme.fontFamily; pixelSize: 11 }
                }
            }
        }
    }
}
