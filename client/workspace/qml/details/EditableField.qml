import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace

// A labelled value of the About tab; administrators edit it in place, one
// field at a time.
Column {
    id: field
    required property ChannelDetailsState details
    property string key
    property string label
    property string value
    property string shown: value
    property string placeholder
    readonly property bool editing: details?.editing === key
    // Set while the field has been typed in: once the edit ends (saved or
    // cancelled) the focus goes to the Edit button rather than staying in
    // the hidden field, so Escape closes the dialog again.
    property bool inputTookFocus: false
    onEditingChanged: {
        if (editing || !inputTookFocus)
            return
        inputTookFocus = false
        Qt.callLater(() => { if (editButton.visible) editButton.forceActiveFocus(Qt.TabFocusReason) })
    }
    width: parent ? parent.width : implicitWidth
    spacing: 4
    padding: 12

    RowLayout {
        width: field.width - 24
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true; text: field.label; color: Theme.textMuted; font { family: Theme.fontFamily; pixelSize: 12; weight: Font.DemiBold }
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        DetailsTextButton {
            id: editButton
            objectName: "edit-" + field.key
            visible: (field.details?.canEdit ?? false) && !field.editing
            text: Tr.t("common.detailsEdit")
            onClicked: {
                field.details.startEdit(field.key)
                input.text = field.value
                input.forceActiveFocus()
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: !field.editing
        width: field.width - 24
        wrapMode: Text.Wrap
        text: field.value !== "" ? field.shown : field.placeholder
        color: field.value !== "" ? Theme.text : Theme.textSubtle
        font { family: Theme.fontFamily; pixelSize: 14 }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
    RowLayout {
        visible: field.editing
        width: field.width - 24
        TextField {
            id: input
            objectName: "input-" + field.key
            Layout.fillWidth: true
            Accessible.name: field.label
            Accessible.ignored: !visible
            onActiveFocusChanged: if (activeFocus) field.inputTookFocus = true
            font { family: Theme.fontFamily; pixelSize: 14 }
            color: Theme.text
            placeholderTextColor: Theme.textSubtle
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            palette.base: Theme.raised
            palette.mid: Theme.fieldBorder
            palette.highlight: Theme.primary
            Keys.onReturnPressed: field.details.saveEdit(field.key, text)
            Keys.onEscapePressed: field.details.cancelEdit()
        }
        DetailsTextButton { objectName: "save-" + field.key; text: Tr.t("common.detailsSave"); filled: true; onClicked: field.details.saveEdit(field.key, input.text) }
        DetailsTextButton { text: Tr.t("common.detailsCancel"); color: Theme.textMuted; onClicked: field.details.cancelEdit() }
    }
}
