import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services

// Stands in for the application shell: who is signed in, and sign-out.
Rectangle {
    id: placeholder
    objectName: "signed-in-placeholder"
    color: Theme.background

    property var flow
    readonly property var auth: flow ? flow.authStore : null

    DragRegion {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.dragStripHeight
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0.75 * Theme.rem

        Text {
            objectName: "signed-in-user"
            Layout.alignment: Qt.AlignHCenter
            text: placeholder.auth && placeholder.auth.hasUser ? placeholder.auth.displayName : "Chargement..."
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 1.25 * Theme.rem; weight: Font.DemiBold }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: placeholder.flow ? placeholder.flow.baseUrl : ""
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
        }

        SignInButton {
            objectName: "sign-out"
            Layout.alignment: Qt.AlignHCenter
            text: "Se déconnecter"
            fill: Theme.secondaryButton
            fillHover: Theme.secondaryButtonHover
            textColor: Theme.text
            onClicked: placeholder.flow.logout()
        }
    }
}
