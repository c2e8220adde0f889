import QtQuick
import Elvent.Services

// Sign-in: the instance URL, recent instances, and the browser hand-off.
// `flow` is the StartupFlow (or anything with its properties and calls).
Rectangle {
    id: screen
    objectName: "signin-screen"
    color: Theme.background

    property var flow
    readonly property bool signingIn: flow ? flow.signingIn : false
    // The address field has the keyboard focus from the start.
    Component.onCompleted: urlField.forceActiveFocus()

    DragRegion {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.dragStripHeight
    }

    // Width of all chips on one line (not shown), so a single row sits centred.
    // Kept out of the accessibility tree: the real chips are announced once.
    Row {
        id: chipsMeasure
        objectName: "history-chips-measure"
        visible: false
        spacing: 0.375 * Theme.rem
        Accessible.ignored: true
        Repeater {
            model: chipRepeater.model
            delegate: HistoryChip {
                required property var modelData
                label: modelData.label
                activeFocusOnTab: false
                Accessible.ignored: true
            }
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 3 * Theme.rem, 28 * Theme.rem)
        spacing: 0.75 * Theme.rem

        // Extra room under the logo and the heading, above the buttons.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: logo.width
            height: logo.height + 0.5 * Theme.rem
            LogoMark { id: logo }
        }

        Text {
            objectName: "signin-heading"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            height: implicitHeight + 0.25 * Theme.rem
            text: "elvent"
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 1.5 * Theme.rem; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connectez-vous pour commencer"
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        LineField {
            id: urlField
            objectName: "instance-url-field"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(column.width, implicitWidth)
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            placeholderText: "URL de votre instance (ex: chat.example.org)"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !screen.signingIn
            focus: true
            text: screen.flow ? screen.flow.instanceField : ""
            onTextEdited: screen.flow.instanceField = text
            onAccepted: screen.flow.submit()
        }

        Flow {
            id: chips
            objectName: "history-chips"
            visible: !screen.signingIn && chipRepeater.count > 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(column.width, chipsMeasure.implicitWidth)
            spacing: 0.375 * Theme.rem

            Repeater {
                id: chipRepeater
                model: screen.flow ? screen.flow.historyChips : []
                delegate: HistoryChip {
                    required property var modelData
                    label: modelData.label
                    current: modelData.current
                    onClicked: screen.flow.chooseHistoryEntry(modelData.url)
                }
            }
        }

        Text {
            objectName: "signin-error"
            textFormat: Text.PlainText
            visible: text !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.flow ? screen.flow.error : ""
            color: Theme.danger
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            Accessible.ignored: !visible
        }

        Text {
            objectName: "signin-waiting-hint"
            textFormat: Text.PlainText
            visible: screen.signingIn
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Autorisez l'application dans votre navigateur, puis revenez ici."
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }

        SignInButton {
            objectName: "signin-cancel"
            visible: screen.signingIn
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Annuler"
            fill: Theme.secondaryButton
            fillHover: Theme.secondaryButtonHover
            textColor: Theme.text
            onClicked: screen.flow.cancel()
        }

        SignInButton {
            objectName: "signin-submit"
            visible: !screen.signingIn
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Se connecter"
            fill: Theme.primary
            fillHover: Theme.primaryHover
            textColor: Theme.textOnDark
            onClicked: screen.flow.submit()
        }
    }
}
