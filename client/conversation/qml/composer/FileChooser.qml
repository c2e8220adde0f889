import QtQuick
import QtQuick.Dialogs

// The composer's file chooser. Where the platform offers no file dialog of its
// own, this dialog draws Qt's Qt Quick one, which Qt loads from `implementation`
// as the dialog opens; a module that file imports and the machine lacks would
// end the program there. implementationError() loads it beforehand, in the same
// engine, and returns what went wrong (empty when it loads).
FileDialog {
    objectName: "file-chooser"
    fileMode: FileDialog.OpenFiles
    property url implementation: "qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"
    function implementationError() {
        const component = Qt.createComponent(implementation)
        return component.status === Component.Ready ? "" : component.errorString()
    }
}
