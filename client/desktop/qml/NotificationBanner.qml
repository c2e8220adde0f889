import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services

// Invites the user to allow desktop notifications. Goes in the layout's top
// slot, full width; takes no room while hidden.
Rectangle {
    id: banner
    objectName: "notification-banner"

    // A NotificationController
    property var controller: null

    visible: controller !== null && controller.bannerVisible
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    height: implicitHeight
    color: Theme.accentSoft

    IconSet {}

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.accentSoftBorder
    }

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                  leftMargin: 16; rightMargin: 12 }
        spacing: 10

        Image {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            sourceSize: Qt.size(32, 32)
            source: TextCatalogue.iconSource("bell", Theme.link)
            Accessible.ignored: true
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: "Activez les notifications pour ne manquer aucun message"
            color: Theme.accentText
            elide: Text.ElideRight
            font { family: Theme.fontFamily; pixelSize: 13 }
        }

        Button {
            id: enable
            objectName: "notification-banner-enable"
            text: "Activer"
            focusPolicy: Qt.StrongFocus
            Accessible.name: text
            leftPadding: 10
            rightPadding: 10
            topPadding: 3
            bottomPadding: 3
            onClicked: banner.controller.requestPermission()
            contentItem: Text {
                textFormat: Text.PlainText
                text: enable.text
                color: Theme.textOnDark
                font { family: Theme.fontFamily; pixelSize: 12; weight: Font.Medium }
            }
            background: Rectangle {
                radius: 6
                color: enable.hovered || enable.down ? Theme.primaryHover : Theme.primary
            }
            FocusRing {}
        }

        Button {
            id: close
            objectName: "notification-banner-close"
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Fermer"
            ToolTip.text: "Fermer"
            ToolTip.visible: hovered
            padding: 4
            onClicked: banner.controller.dismissBanner()
            contentItem: Image {
                sourceSize: Qt.size(28, 28)
                width: 14
                height: 14
                source: TextCatalogue.iconSource("x", Theme.link)
            }
            background: Rectangle {
                radius: 4
                color: close.hovered ? Theme.chipCurrent : "transparent"
            }
            FocusRing { radius: 4 }
        }
    }
}
