import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services
import Elvent.Conversation

// The message input of a channel (and of the mission workspace): toolbar,
// rich editor with suggestions, pending attachments and the bar. It makes no
// message itself: the text and attachment ids go to `sendTarget.send`.
Item {
    id: root
    objectName: "message-composer"

    property string channelId: ""
    property string parentId: ""
    property var controller: null          // ChannelController, optional
    // send(text, attachmentIds, channelId), optional bool `sending`; the
    // channel is the one the send started in. A send that returns false keeps
    // the text (`sendRefusal` says why); a `sendFailed(text, channelId)`
    // signal gives back the text of a message taken but not delivered.
    property var sendTarget: controller
    property bool typingNotices: true
    property bool editLastEnabled: true
    // Kept across channel changes.
    property bool toolbarShown: false

    // Files dropped on the channel.
    function addFiles(urls) { composer.addFiles(urls) }
    function focusEditor() { editor.focusEditor() }

    implicitHeight: frame.implicitHeight + 16

    // The composer's own state (attachments, drafts, sending), for the
    // dialogs it opens and for tests.
    readonly property alias composerState: composer
    ComposerController {
        id: composer
        channelId: root.channelId
        parentId: root.parentId
        editor: editor.controller
        ownerBusy: root.sendTarget !== null && root.sendTarget !== undefined && root.sendTarget.sending === true
        // A target with sendWithFiles keeps the files the server could not take.
        keepsUnsentFiles: !!root.sendTarget && typeof root.sendTarget.sendWithFiles === "function"
        // A target that returns false did not take the message: the text stays.
        onSendRequested: (text, ids, channelId, files) => {
            if (!root.sendTarget)
                return
            const taken = files.length > 0 ? root.sendTarget.sendWithFiles(text, ids, files, channelId)
                                           : root.sendTarget.send(text, ids, channelId)
            if (taken === false)
                composer.keepUnsent(typeof root.sendTarget.sendRefusal === "string" ? root.sendTarget.sendRefusal : "")
        }
        onTyping: if (root.typingNotices && root.controller) root.controller.typing.input()
    }
    // A target that reports a message it took but could not deliver gives its text back.
    Connections {
        target: root.sendTarget
        ignoreUnknownSignals: true
        function onSendFailed(text, channelId) { composer.takeBack(text, channelId) }
    }
    SuggestionModel { id: suggestions; channelId: root.channelId }
    Connections {
        target: editor.controller
        function onTriggerChanged() { suggestions.setQuery(editor.controller.triggerKind, editor.controller.query) }
    }

    Rectangle {
        id: frame
        objectName: "composer-frame"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        implicitHeight: column.implicitHeight
        radius: 10
        color: Theme.background
        border.color: editor.textArea.activeFocus ? Theme.primary : Theme.fieldBorder

        Column {
            id: column
            width: parent.width

            FormattingToolbar {
                visible: root.toolbarShown
                editor: editor
                leftPadding: 6
                topPadding: 4
            }
            RichEditor {
                id: editor
                objectName: "composer-editor"
                width: parent.width
                suggestions: suggestions
                editLastEnabled: root.editLastEnabled && root.controller !== null
                locked: composer.sending
                opacity: composer.sending ? 0.5 : 1
                onSendRequested: composer.send()
                onEditLastRequested: root.controller.editLastMessage()
                onFilesDropped: urls => composer.addFiles(urls)
            }
            Text {
                objectName: "failed-uploads"
                textFormat: Text.PlainText
                visible: composer.failedUploads.length > 0
                x: 12
                width: parent.width - 24
                elide: Text.ElideRight
                text: "Non envoyé : " + composer.failedUploads.join(", ")
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: 11 }
            }
            Text {
                objectName: "file-chooser-unavailable"
                textFormat: Text.PlainText
                visible: root.fileChooserUnavailable
                x: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: TextCatalogue.t("common.composer.fileChooserUnavailable")
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: 11 }
            }
            // Slash-command chips stay in the editor but never go out.
            Text {
                objectName: "command-notice"
                textFormat: Text.PlainText
                visible: composer.commandNotice.length > 0
                x: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: composer.commandNotice
                color: Theme.textMuted
                font { family: Theme.fontFamily; pixelSize: 11 }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Text {
                objectName: "storage-notice"
                textFormat: Text.PlainText
                visible: composer.storageNotice.length > 0
                x: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: composer.storageNotice
                color: Theme.danger
                font { family: Theme.fontFamily; pixelSize: 11 }
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            PendingAttachmentsRow {
                x: 8
                width: parent.width - 16
                model: composer.attachments
            }
            ComposerBar {
                id: bar
                width: parent.width
                toolbarShown: root.toolbarShown
                canSend: composer.canSend
                onToolbarToggled: root.toolbarShown = !root.toolbarShown
                onUploadRequested: root.openFileChooser()
                onDocumentRequested: root.made("documentPicker", documentPickerComponent).openAbove(frame)
                onSnippetRequested: root.made("snippetDialog", snippetDialogComponent).open()
                onEmojiRequested: button => root.made("emojiPicker", emojiPickerComponent).openAt(button)
                onInsertRequested: text => { editor.controller.insertText(text); editor.focusEditor() }
                onSendClicked: composer.send()
            }
        }
    }

    Component.onCompleted: editor.focusEditor()

    MentionList { editor: editor; model: suggestions }

    // The pop-ups are made when first asked for and let go when they close:
    // a channel page opens without them (the emoji grid alone lays out 48
    // colour glyphs, decoded again for each text item).
    property ReactionPicker emojiPicker: null
    property DocumentPicker documentPicker: null
    property SnippetDialog snippetDialog: null
    function made(name, component) {
        if (!root[name])
            root[name] = component.createObject(root)
        return root[name]
    }
    Component {
        id: emojiPickerComponent
        ReactionPicker {
            objectName: "emoji-picker"
            onChosen: emoji => { editor.controller.insertText(emoji); editor.focusEditor() }
            onClosed: destroy()
        }
    }
    Component {
        id: documentPickerComponent
        DocumentPicker {
            onChosen: (id, name, contentType, size) => composer.addDocument(id, name, contentType, size === undefined ? -1 : size)
            onClosed: destroy()
        }
    }
    Component {
        id: snippetDialogComponent
        SnippetDialog {
            controller: composer
            onClosed: destroy()
        }
    }

    // The file chooser is made when first asked for, from its own file, and
    // only once Qt's dialog implementation loads: when either cannot load (a
    // Qt module missing on this machine), one line goes to the log and the
    // composer says so instead of opening anything.
    property url fileChooserSource: Qt.resolvedUrl("FileChooser.qml")
    property var fileChooser: null
    property bool fileChooserUnavailable: false
    FileChooserFolder { id: fileChooserFolder }
    function openFileChooser() {
        if (!fileChooser) {
            const component = Qt.createComponent(fileChooserSource)
            let problem = component.status === Component.Ready ? "" : component.errorString()
            const chooser = problem ? null : component.createObject(root)
            if (chooser)
                problem = chooser.implementationError()
            else if (!problem)
                problem = component.errorString() || "the chooser could not be made"
            if (problem) {
                if (chooser)
                    chooser.destroy()
                if (!fileChooserUnavailable)
                    console.warn("[composer] the file chooser cannot open: " + problem.trim().replace(/\s*\n\s*/g, "; "))
                fileChooserUnavailable = true
                return
            }
            fileChooser = chooser
            fileChooser.accepted.connect(() => {
                fileChooserFolder.remember(fileChooser.selectedFiles)
                composer.addFiles(fileChooser.selectedFiles)
            })
        }
        fileChooser.currentFolder = fileChooserFolder.startFolder()
        fileChooser.open()
    }
}
