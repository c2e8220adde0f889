import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services

// The update notice: covers the whole window above every other layer while
// an update is offered, downloading or failed. While downloading, one button
// hides the notice (the download goes on).
Rectangle {
    id: notice
    objectName: "update-notice"

    // An UpdateController
    property var controller: null
    readonly property bool downloading: controller !== null && controller.status === "downloading"

    anchors.fill: parent
    z: 1000
    visible: controller !== null && controller.noticeVisible
    color: Theme.scrimLight

    // Nothing behind the notice takes a press or the wheel.
    MouseArea { anchors.fill: parent; hoverEnabled: true; onWheel: (wheel) => wheel.accepted = true }

    Rectangle {
        id: shadow
        anchors.fill: card
        anchors.topMargin: 10
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        anchors.bottomMargin: -14
        radius: 16
        color: Theme.shadow
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(380, notice.width * 0.9)
        height: content.implicitHeight + 48
        radius: 12
        color: Theme.raised

        ColumnLayout {
            id: content
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
            spacing: 0

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Nouvelle version disponible"
                color: Theme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font { family: Theme.fontFamily; pixelSize: 17; weight: Font.DemiBold }
            }

            Text {
                objectName: "update-notice-text"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 20
                text: notice.controller ? notice.controller.message : ""
                color: Theme.textMedium
                wrapMode: Text.Wrap
                lineHeight: 1.5
                font { family: Theme.fontFamily; pixelSize: 14 }
            }

            Rectangle {
                objectName: "update-notice-progress"
                visible: notice.downloading
                Layout.fillWidth: true
                Layout.preferredHeight: 8
                radius: 4
                color: Theme.border
                Accessible.role: Accessible.ProgressBar
                Accessible.name: (notice.controller ? notice.controller.progress : 0) + " %"

                Rectangle {
                    height: parent.height
                    radius: 4
                    color: Theme.info
                    width: parent.width * (notice.controller ? notice.controller.progress : 0) / 100
                    Behavior on width { NumberAnimation { duration: Theme.reducedMotion ? 0 : 200; easing.type: Easing.InOutQuad } }
                }
            }

            Button {
                id: hideButton
                objectName: "update-notice-hide"
                visible: notice.downloading
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 16
                text: "Masquer"
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                onClicked: notice.controller.hide()
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: hideButton.text
                    color: Theme.textSecondary
                    font { family: Theme.fontFamily; pixelSize: 14; weight: Font.Medium }
                }
                background: Rectangle {
                    radius: 8
                    color: hideButton.hovered ? Theme.surface : Theme.raised
                    border { width: 1; color: Theme.fieldBorder }
                }
            }

            RowLayout {
                visible: !notice.downloading
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    id: later
                    objectName: "update-notice-later"
                    text: "Plus tard"
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text
                    leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                    onClicked: notice.controller.postpone()
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: later.text
                        color: Theme.textSecondary
                        font { family: Theme.fontFamily; pixelSize: 14; weight: Font.Medium }
                    }
                    background: Rectangle {
                        radius: 8
                        color: later.hovered ? Theme.surface : Theme.raised
                        border { width: 1; color: Theme.fieldBorder }
                    }
                }

                Button {
                    id: primary
                    objectName: "update-notice-install"
                    text: notice.controller ? notice.controller.primaryLabel : ""
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text
                    leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
                    onClicked: notice.controller.install()
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: primary.text
                        color: Theme.textOnDark
                        font { family: Theme.fontFamily; pixelSize: 14; weight: Font.DemiBold }
                    }
                    background: Rectangle {
                        radius: 8
                        color: primary.hovered ? Theme.infoHover : Theme.info
                    }
                }
            }
        }
    }
}
