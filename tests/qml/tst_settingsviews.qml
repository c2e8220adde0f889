import QtQuick
import QtTest
import Elvent.Services
import Elvent.Conversation
import Elvent.Workspace
import Elvent.TestSupport

// The settings switch as assistive technology and the keyboard meet it, the
// status editor's keys, the profile tab's initials, and the line that says
// no keyring guards the credentials.
TestCase {
    id: testCase
    name: "SettingsViews"
    width: 800
    height: 600
    visible: true
    when: windowShown

    IconSet {}
    AccessibleTree { id: tree }

    Component {
        id: switchComponent
        SettingSwitch {
            title: "Aperçu du message"
            property var reported: []
            onToggled: value => { reported.push(value); on = value }
        }
    }
    Component {
        id: menuComponent
        Item {
            anchors.fill: parent
            property alias menu: statusMenu
            property int closes: 0
            StatusMenu {
                id: statusMenu
                displayName: "Zoé"
                version: "1.2.3"
                onCloseRequested: parent.closes++
            }
        }
    }
    Component {
        id: profileComponent
        ProfileTab { width: 400 }
    }

    Component {
        id: preferencesComponent
        PreferencesTab { settings: SettingsModel {} }
    }

    Component {
        id: dialogComponent
        SettingsDialog {}
    }

    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Without the server's settings (never read, or the read failed), the
    // groups kept on this computer still show; the server's do not.
    function test_localGroupsWithoutServerSettings() {
        const tab = createTemporaryObject(preferencesComponent, testCase)
        verify(tab)
        verify(!tab.settings.loaded)
        for (const name of ["theme-choice", "zoom-choice", "switch-spellCheck"]) {
            const item = findNamed(tab, name)
            verify(item, name)
            verify(item.visible, name)
        }
        verify(!findNamed(tab, "switch-emailDigestEnabled").visible)
        verify(!findNamed(tab, "switch-confirmDelete").visible)
        verify(tab.implicitHeight > findNamed(tab, "theme-choice").height)
    }

    function test_fileProtectionLine() {
        const d = createTemporaryObject(dialogComponent, testCase)
        const line = findNamed(d, "settings-file-protection")
        verify(line)
        verify(!line.visible)
        d.credentialsFileOnly = true
        verify(line.visible)
        compare(line.text, "Aucun trousseau du système n'a répondu : vos identifiants ne sont protégés que par les droits d'accès de leur fichier.")
    }

    function test_switchIsAToggleWithItsState() {
        const s = createTemporaryObject(switchComponent, testCase)
        compare(s.Accessible.role, Accessible.CheckBox)
        verify(s.Accessible.checkable)
        compare(s.Accessible.checked, false)
        compare(s.Accessible.name, "Aperçu du message")
        s.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(s.reported, [true])
        compare(s.Accessible.checked, true)
        keyClick(Qt.Key_Return)
        compare(s.reported, [true, false])
        compare(s.Accessible.checked, false)
        mouseClick(s)
        compare(s.reported, [true, false, true])
    }

    // What the tree reports, as a screen reader reads it: the switch's state
    // as drawn, whichever way it changes, and the dialog's heading by name.
    function test_switchAnnouncesItsDrawnState() {
        // A reader that arrives once the switch is drawn on.
        tree.setActive(false)
        const s = createTemporaryObject(switchComponent, testCase, { on: true })
        waitForRendering(s)
        tree.setActive(true)
        const node = tree.node(s)
        // A check box, which readers announce with its state (a push
        // button's is not read).
        compare(node.role, Accessible.CheckBox)
        compare(node.name, "Aperçu du message")
        verify(node.checkable)
        compare(node.checked, true)
        s.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(tree.node(s).checked, false)
        s.on = true
        compare(tree.node(s).checked, true)
        mouseClick(s)
        compare(s.on, false)
        compare(tree.node(s).checked, false)
    }

    function test_dialogHeadingIsNamed() {
        tree.setActive(false)
        const d = createTemporaryObject(dialogComponent, testCase)
        waitForRendering(d)
        tree.setActive(true)
        const headings = tree.nodes(d).filter(n => n.role === Accessible.Heading)
        verify(headings.length > 0)
        compare(headings.filter(n => n.name === "").length, 0)
        compare(headings[0].name, "Paramètres")
    }

    function test_statusEditorKeys() {
        const root = createTemporaryObject(menuComponent, testCase)
        const menu = root.menu
        compare(findChild(menu, "status-version").text, "elvent v1.2.3")
        compare(findChild(menu, "status-presence").text, "Disponible")
        verify(!findChild(menu, "sign-out").visible)
        const edit = findChild(menu, "status-edit")
        edit.forceActiveFocus()
        keyClick(Qt.Key_Space)
        const field = findChild(menu, "status-text")
        verify(field.activeFocus)
        const save = findChild(menu, "status-save")
        verify(!save.enabled)
        // Enter with nothing given saves nothing and keeps the editor.
        keyClick(Qt.Key_Return)
        verify(findChild(menu, "status-editor").visible)
        compare(root.closes, 0)
        // Escape closes the editor only.
        keyClick(Qt.Key_Escape)
        verify(!findChild(menu, "status-editor").visible)
        verify(edit.visible)
        // An emoji alone can be saved; Enter saves and closes the menu.
        mouseClick(edit)
        mouseClick(findChild(menu, "status-emoji-1"))
        verify(save.enabled)
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(root.closes, 1)
        // The do-not-disturb entry waits for the settings (none here).
        verify(!findChild(menu, "status-dnd").enabled)
    }

    function test_profileInitials_data() {
        return [
            { tag: "names", user: { firstName: "ada", lastName: "lovelace", displayName: "Ada" }, initials: "AL" },
            { tag: "display name", user: { displayName: "zoé" }, initials: "Z" },
            { tag: "nothing", user: {}, initials: "?" }
        ]
    }
    function test_profileInitials(data) {
        const tab = createTemporaryObject(profileComponent, testCase, { user: data.user })
        compare(findChild(tab, "profile-initials").text, data.initials)
        verify(!findChild(tab, "settings-sign-out").visible)
    }
}
