import QtQuick
import QtTest
import Elvent.Services

// The sign-in screen over the real start-up flow (not started: no storage or
// network is touched), and over a stand-in flow for the signing-in state.
TestCase {
    id: testCase
    name: "SignInScreen"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: realScreen
        Item {
            property alias flow: startupFlow
            property alias screen: signIn
            anchors.fill: parent
            StartupFlow { id: startupFlow }
            SignInScreen { id: signIn; anchors.fill: parent; flow: startupFlow }
        }
    }

    // Looks like the flow to the screen; counts what the screen asks of it.
    Component {
        id: standInFlow
        QtObject {
            property bool signingIn: false
            property string instanceField: "chat.example.org"
            property string error: ""
            property var historyChips: []
            property int submits: 0
            property int cancels: 0
            function submit() { submits += 1 }
            function cancel() { cancels += 1 }
            function chooseHistoryEntry(url) { instanceField = url }
        }
    }
    Component {
        id: screenOnly
        SignInScreen { anchors.fill: parent }
    }

    function visibleChips(screen) {
        const chips = []
        const flowItem = findChild(screen, "history-chips")
        for (let i = 0; i < flowItem.children.length; ++i) {
            const c = flowItem.children[i]
            if (c.objectName === "history-chip")
                chips.push(c)
        }
        return chips
    }

    function test_blankFieldShowsError() {
        const root = createTemporaryObject(realScreen, testCase)
        root.flow.instanceField = "   "
        const error = findChild(root.screen, "signin-error")
        verify(!error.visible)
        mouseClick(findChild(root.screen, "signin-submit"))
        compare(root.flow.error, "Veuillez entrer l'URL de votre instance")
        verify(error.visible)
        compare(error.text, "Veuillez entrer l'URL de votre instance")
        verify(!root.flow.signingIn)
        verify(findChild(root.screen, "signin-submit").visible)
    }

    // Screen readers hear the heading, the error and the waiting hint, and
    // each history chip once (the measuring copies stay out of the tree).
    function test_accessibleTexts() {
        const flow = createTemporaryObject(standInFlow, testCase)
        flow.historyChips = [{ url: "https://a.example", label: "a.example", current: false }]
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        const heading = findChild(screen, "signin-heading")
        compare(heading.Accessible.role, Accessible.Heading)
        compare(heading.Accessible.name, "elvent")

        const error = findChild(screen, "signin-error")
        verify(error.Accessible.ignored)
        flow.error = "URL invalide"
        compare(error.Accessible.name, "URL invalide")
        compare(error.Accessible.role, Accessible.AlertMessage)
        verify(!error.Accessible.ignored)

        const hint = findChild(screen, "signin-waiting-hint")
        verify(hint.Accessible.ignored)
        flow.signingIn = true
        verify(!hint.Accessible.ignored)
        verify(hint.Accessible.name.startsWith("Autorisez l'application"))

        const measure = findChild(screen, "history-chips-measure")
        let measured = 0
        for (let i = 0; i < measure.children.length; ++i) {
            const c = measure.children[i]
            if (c.objectName !== "history-chip")
                continue
            ++measured
            verify(c.Accessible.ignored)
            verify(!c.activeFocusOnTab)
        }
        compare(measured, 1)
        verify(!visibleChips(screen)[0].Accessible.ignored)
    }

    function test_historyChips() {
        const root = createTemporaryObject(realScreen, testCase)
        root.flow.serverHistory = ["https://chat.example.org", "http://localhost:3000", "team.example.net"]
        waitForRendering(root.screen)
        const chips = visibleChips(root.screen)
        compare(chips.length, 3)
        compare(chips.map(c => c.label), ["chat.example.org", "localhost:3000", "team.example.net"])
        verify(chips.every(c => !c.current))

        // A chip puts its full entry, scheme included, into the field; no sign-in.
        mouseClick(chips[0])
        compare(root.flow.instanceField, "https://chat.example.org")
        compare(findChild(root.screen, "instance-url-field").text, "https://chat.example.org")
        verify(!root.flow.signingIn)
        compare(root.flow.error, "")
        tryVerify(() => visibleChips(root.screen)[0].current)
        verify(!visibleChips(root.screen)[1].current)
    }

    function test_typingUpdatesField() {
        const root = createTemporaryObject(realScreen, testCase)
        const field = findChild(root.screen, "instance-url-field")
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(root.flow.instanceField, "ab")
    }

    // The example in the empty field is read whole.
    function test_placeholderFitsTheField() {
        const flow = createTemporaryObject(standInFlow, testCase)
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        const field = findChild(screen, "instance-url-field")
        const placeholder = findChild(field, "line-field-placeholder")
        waitForRendering(field)
        verify(placeholder.text.indexOf("chat.example.org") >= 0, placeholder.text)
        verify(placeholder.implicitWidth <= placeholder.width, placeholder.implicitWidth + " > " + placeholder.width)
        verify(!placeholder.truncated, "elided")
    }

    function test_enterSignsInOnlyWhenIdle() {
        const flow = createTemporaryObject(standInFlow, testCase)
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        const field = findChild(screen, "instance-url-field")
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(flow.submits, 1)

        flow.signingIn = true
        verify(!field.enabled)
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(flow.submits, 1)
        verify(findChild(screen, "signin-waiting-hint").visible)
        verify(findChild(screen, "signin-cancel").visible)
        verify(!findChild(screen, "signin-submit").visible)
        mouseClick(findChild(screen, "signin-cancel"))
        compare(flow.cancels, 1)
    }

    // Keyboard alone: Tab leaves the field for the chips then the button;
    // Space and Enter press them, and assistive technology's press too.
    function test_keyboardAndAssistivePress() {
        const flow = createTemporaryObject(standInFlow, testCase)
        flow.historyChips = [{ url: "https://a.example", label: "a.example", current: false }]
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        const field = findChild(screen, "instance-url-field")
        field.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        const chip = visibleChips(screen)[0]
        verify(chip.activeFocus)
        verify(chip.visualFocus)
        keyClick(Qt.Key_Space)
        compare(flow.instanceField, "https://a.example")
        keyClick(Qt.Key_Tab)
        const submit = findChild(screen, "signin-submit")
        verify(submit.activeFocus)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Enter)
        compare(flow.submits, 2)
        compare(submit.Accessible.role, Accessible.Button)
        compare(submit.Accessible.name, "Se connecter")
        submit.Accessible.pressAction()
        compare(flow.submits, 3)
    }

    // The buttons' and chips' labels are drawn over their backgrounds.
    function test_labelsAreDrawn() {
        const flow = createTemporaryObject(standInFlow, testCase)
        flow.historyChips = [{ url: "https://a.example", label: "a.example", current: false }]
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        waitForRendering(screen)
        // The whole screen is grabbed and the item's area read from it.
        const image = grabImage(screen)
        function inkOf(item, isInk) {
            const at = item.mapToItem(screen, 0, 0)
            let ink = 0
            for (let x = Math.ceil(at.x); x < at.x + item.width - 1; ++x)
                for (let y = Math.ceil(at.y); y < at.y + item.height - 1; ++y)
                    if (isInk(image.red(x, y), image.green(x, y), image.blue(x, y)))
                        ++ink
            return ink
        }
        // White text on the filled button; dark text on the light chip.
        verify(inkOf(findChild(screen, "signin-submit"), (r, g, b) => r > 230 && g > 230 && b > 230) > 20)
        verify(inkOf(visibleChips(screen)[0], (r, g, b) => r < 160 && g < 160 && b < 160) > 10)
        // The logo's strokes (#7c86ff) on its dark square.
        verify(inkOf(findChild(screen, "logo-mark"), (r, g, b) => b > 200 && r > 90 && r < 170 && g < 180) > 20)
    }

    function test_chipsHiddenWhileSigningIn() {
        const flow = createTemporaryObject(standInFlow, testCase)
        flow.historyChips = [{ url: "https://a.example", label: "a.example", current: false }]
        const screen = createTemporaryObject(screenOnly, testCase, { flow: flow })
        verify(findChild(screen, "history-chips").visible)
        flow.signingIn = true
        verify(!findChild(screen, "history-chips").visible)
    }
}
