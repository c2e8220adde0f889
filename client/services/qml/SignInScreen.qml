import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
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

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 3 * Theme.rem, 28 * Theme.rem)
        spacing: 0.75 * Theme.rem

        LogoMark {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 0.5 * Theme.rem
        }

        Text {
            objectName: "signin-heading"
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 0.25 * Theme.rem
            text: "elvent"
            color: Theme.text
            font { family: Theme.fontFamily; pixelSize: 1.5 * Theme.rem; weight: Font.DemiBold }
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            text: "Connectez-vous pour commencer"
            color: Theme.textMuted
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TextField {
            id: urlField
            objectName: "instance-url-field"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 20 * Theme.rem
            leftPadding: 0.75 * Theme.rem
            rightPadding: 0.75 * Theme.rem
            topPadding: 0.5 * Theme.rem
            bottomPadding: 0.5 * Theme.rem
            font { family: Theme.fontFamily; pixelSize: 0.875 * Theme.rem }
            placeholderText: "URL de votre instance (ex: chat.example.org)"
            placeholderTextColor: Theme.textSubtle
            color: Theme.text
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !screen.signingIn
            opacity: enabled ? 1 : 0.5
            focus: true
            text: screen.flow ? screen.flow.instanceField : ""
            onTextEdited: screen.flow.instanceField = text
            Keys.onReturnPressed: screen.flow.submit()
            Keys.onEnterPressed: screen.flow.submit()
            Accessible.name: placeholderText
            background: Rectangle {
                radius: 6
                color: Theme.background
                border.width: urlField.activeFocus ? 2 : 1
                border.color: urlField.activeFocus ? Theme.primary : Theme.fieldBorder
            }
        }

        Flow {
            id: chips
            objectName: "history-chips"
            visible: !screen.signingIn && chipRepeater.count > 0
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(column.width, chipsMeasure.implicitWidth)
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
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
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
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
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
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 0.25 * Theme.rem
            text: "Annuler"
            fill: Theme.secondaryButton
            fillHover: Theme.secondaryButtonHover
            textColor: Theme.text
            onClicked: screen.flow.cancel()
        }

        SignInButton {
            objectName: "signin-submit"
            visible: !screen.signingIn
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 0.25 * Theme.rem
            text: "Se connecter"
            fill: Theme.primary
            fillHover: Theme.primaryHover
            textColor: "#ffffff"
            onClicked: screen.flow.submit()
        }
    }
}
