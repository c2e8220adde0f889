import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation

// Labelled inputs and a submit button; the rules live in FormController.
Item {
    id: root
    property var item: ({})
    property FormController controller: null

    readonly property bool locked: !root.controller || root.controller.submitting

    // Field texts come from the server and are plain text, but the style
    // draws placeholders as auto-detected rich text (which would fetch an
    // <img src>): set its placeholder item to plain text.
    function plainPlaceholder(control) {
        for (let i = 0; i < control.children.length; ++i) {
            const child = control.children[i]
            if (child !== control.background && child.textFormat !== undefined)
                child.textFormat = Text.PlainText
        }
    }

    implicitHeight: root.item.hidden ? notice.implicitHeight : form.implicitHeight

    // Meant for another user: only a notice.
    Rectangle {
        id: notice
        visible: !!root.item.hidden
        objectName: "block-form-pending"
        width: parent.width
        implicitHeight: 36
        radius: 6
        color: Theme.warningSoft
        border.color: Theme.warningBorder
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            spacing: 6
            BlockIcon { name: "clock"; size: 14; color: Theme.warningText; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: "Action en attente de validation"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !notice.visible
                color: Theme.warningText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ColumnLayout {
        id: form
        visible: !root.item.hidden
        width: parent.width
        spacing: 10

        Repeater {
            model: root.item.hidden ? [] : (root.item.fields || [])
            delegate: ColumnLayout {
                id: field
                required property var modelData
                readonly property string key: modelData.key
                readonly property string error: root.controller && root.controller.errors[key] ? root.controller.errors[key] : ""
                readonly property color borderColor: error.length > 0 ? Theme.error : Theme.fieldBorder
                Layout.fillWidth: true
                spacing: 4

                // Label with its required mark (check boxes carry their own).
                Text {
                    visible: field.modelData.type !== "checkbox" && text.length > 0
                    textFormat: Text.StyledText
                    text: field.modelData.labelMarkup
                    Accessible.role: Accessible.StaticText
                    Accessible.name: field.modelData.label + (field.modelData.required ? " *" : "")
                    Accessible.ignored: !visible
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.Medium
                }

                TextField {
                    visible: field.modelData.type === "text" || field.modelData.type === "date"
                    objectName: "block-form-field-" + field.key
                    Layout.fillWidth: true
                    enabled: !root.locked
                    placeholderText: field.modelData.type === "date" ? (field.modelData.placeholder || "AAAA-MM-JJ")
                                                                     : field.modelData.placeholder
                    inputMask: field.modelData.type === "date" ? "9999-99-99;_" : ""
                    text: root.controller ? (root.controller.values[field.key] || "") : ""
                    onTextEdited: root.controller.setValue(field.key, field.modelData.type === "date" && text === "--" ? "" : text)
                    onAccepted: root.controller.submit()
                    Accessible.name: field.modelData.label || field.modelData.placeholder
                    Accessible.ignored: !visible
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    background: Rectangle { radius: 6; color: Theme.raised; border.color: field.borderColor; implicitHeight: 32 }
                    Component.onCompleted: root.plainPlaceholder(this)
                }
                TextArea {
                    visible: field.modelData.type === "textarea"
                    objectName: "block-form-area-" + field.key
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(implicitHeight, 3 * font.pixelSize * 1.5 + 12)
                    enabled: !root.locked
                    wrapMode: TextArea.Wrap
                    placeholderText: field.modelData.placeholder
                    // Filled from the state when it comes, not bound to it: a
                    // binding would be written again by the change it reports
                    // (binding loop).
                    readonly property FormController state: root.controller
                    function fill() { text = state ? (state.values[field.key] || "") : "" }
                    onStateChanged: fill()
                    Component.onCompleted: {
                        fill()
                        root.plainPlaceholder(this)
                    }
                    onTextChanged: if (root.controller && text !== (root.controller.values[field.key] || "")) root.controller.setValue(field.key, text)
                    Accessible.name: field.modelData.label || field.modelData.placeholder
                    Accessible.ignored: !visible
                    color: Theme.text
                    placeholderTextColor: Theme.textSubtle
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    background: Rectangle { radius: 6; color: Theme.raised; border.color: field.borderColor }
                }
                ComboBox {
                    id: select
                    visible: field.modelData.type === "select"
                    objectName: "block-form-select-" + field.key
                    Layout.fillWidth: true
                    enabled: !root.locked
                    textRole: "label"
                    valueRole: "value"
                    model: [{ value: "", label: field.modelData.placeholder || "—" }].concat(field.modelData.options)
                    onActivated: root.controller.setValue(field.key, currentValue)
                    // The style's own drawing, in the theme's colours.
                    palette.button: Theme.raised
                    palette.buttonText: Theme.text
                    palette.window: Theme.raised
                    palette.text: Theme.text
                    palette.base: Theme.raised
                    palette.dark: Theme.iconSecondary
                    palette.mid: Theme.hoverFillStrong
                    palette.midlight: Theme.hoverFill
                    palette.light: Theme.hoverFill
                    // Its text field (the shown value) is a node of its own.
                    Component.onCompleted: if (contentItem) contentItem.Accessible.ignored = Qt.binding(() => !select.visible)
                    Accessible.name: field.modelData.label
                    Accessible.ignored: !visible
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        objectName: "block-form-option-" + index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        highlighted: select.highlightedIndex === index
                        text: modelData.label
                        contentItem: Text {
                            text: parent.text
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fontSizeSmall
                        }
                    }
                }
                CheckBox {
                    id: check
                    visible: field.modelData.type === "checkbox"
                    objectName: "block-form-check-" + field.key
                    Accessible.name: text
                    Accessible.ignored: !visible
                    enabled: !root.locked
                    text: field.modelData.label + (field.modelData.required ? " *" : "")
                    checked: root.controller ? root.controller.values[field.key] === true : false
                    onToggled: root.controller.setValue(field.key, checked)
                    // A 16 px box in the form's colours, not the style's large one.
                    indicator: Rectangle {
                        implicitWidth: 16
                        implicitHeight: 16
                        x: check.leftPadding
                        y: (check.height - height) / 2
                        radius: 4
                        color: check.checked ? Theme.primary : Theme.raised
                        border.width: check.visualFocus ? 2 : 1
                        border.color: check.visualFocus || check.checked ? Theme.primary : Theme.fieldBorder
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            visible: check.checked
                            text: "✓"
                            color: Theme.textOnDark
                            font.pixelSize: 11
                            font.bold: true
                        }
                    }
                    contentItem: Text {
                        leftPadding: check.indicator ? check.indicator.width + check.spacing : 0
                        text: check.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: field.error.length > 0
                    objectName: "block-form-error-" + field.key
                    text: field.error
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                    color: Theme.error
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
        }

        Button {
            id: submit
            objectName: "block-form-submit"
            enabled: !root.locked
            text: root.item.submitLabel || ""
            onClicked: root.controller.submit()
            Accessible.name: text
            contentItem: Row {
                spacing: 6
                BusyIndicator {
                    visible: root.controller ? root.controller.submitting : false
                    running: visible
                    Accessible.ignored: !visible
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: submit.text
                    textFormat: Text.PlainText
                    color: Theme.textOnDark
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSizeSmall
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitHeight: 32
                radius: 6
                color: Theme.primary
                opacity: submit.enabled ? 1 : 0.6
            }
        }
        // The server did not take the answer: the form is open again.
        Text {
            objectName: "block-form-failure"
            visible: !!root.controller && root.controller.failure.length > 0
            Layout.fillWidth: true
            text: root.controller ? root.controller.failure : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            Accessible.ignored: !visible
        }
    }
}
