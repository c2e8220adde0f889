import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation

// "Charger depuis votre ordinateur" in the paperclip's menu: Qt's file chooser
// opens (its Qt Quick implementation, as on a desktop without a platform one)
// in the folder where files were chosen last; a chooser that cannot load is
// one line in the log and a notice under the editor, and nothing opens.
Item {
    id: top
    width: 800
    height: 600

    IconSet {}
    Component {
        id: composerComponent
        Composer { width: 700; y: 400; channelId: "f1" }
    }
    FileChooserFolder { id: folders }

    TestCase {
        name: "FileChooser"
        when: windowShown

        function chooseUpload(composer) {
            mouseClick(findChild(composer, "attach-menu-button"))
            const entry = findChild(composer, "attach-upload")
            tryVerify(() => entry.visible)
            compare(entry.text, "Charger depuis votre ordinateur")
            mouseClick(entry)
        }

        function test_opensWhereFilesWereChosenLast() {
            // This test's own folder, as if its file had been attached before.
            folders.remember([Qt.resolvedUrl("tst_filechooser.qml")])
            const composer = createTemporaryObject(composerComponent, top)
            chooseUpload(composer)
            const chooser = composer.fileChooser
            verify(chooser, "no file chooser")
            tryVerify(() => chooser.visible)
            compare(chooser.currentFolder.toString() + "/", Qt.resolvedUrl(".").toString())
            verify(!findChild(composer, "file-chooser-unavailable").visible)
            chooser.reject()
            tryVerify(() => !chooser.visible)
        }

        // The chooser's own file, or Qt's implementation it draws, misses a module.
        function test_chooserThatCannotLoadIsReported_data() {
            return [
                { tag: "chooser", source: "fixtures/MissingModuleChooser.qml" },
                { tag: "dialog implementation", source: "fixtures/MissingImplementationChooser.qml" },
            ]
        }
        function test_chooserThatCannotLoadIsReported(data) {
            const composer = createTemporaryObject(composerComponent, top,
                                                   { fileChooserSource: Qt.resolvedUrl(data.source) })
            const notice = findChild(composer, "file-chooser-unavailable")
            verify(!notice.visible)
            ignoreWarning(/^\[composer\] the file chooser cannot open: .*module "Qt\.labs\.nosuchmodule" is not installed$/)
            chooseUpload(composer)
            verify(notice.visible)
            compare(notice.text, "Le sélecteur de fichiers ne peut pas s'ouvrir : un composant de Qt manque sur cet ordinateur.")
            compare(composer.fileChooser, null)
            // Asking again says it again, without a second line in the log.
            failOnWarning(/file chooser/)
            chooseUpload(composer)
            verify(notice.visible)
        }
    }
}
