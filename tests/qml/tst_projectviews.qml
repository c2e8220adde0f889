import QtQuick
import QtTest
import Elvent.Services
import Elvent.Missions
import Elvent.TestSupport

// The project and agent views without a server: a ticket with subtasks
// opens from the keyboard, a ticket without is no control; an agent being
// started shows "..." and takes no press; the dialogs close on Escape and
// keep their submit disabled while empty; actions not offered yet are no
// controls to reach for assistive technology.
Item {
    id: root
    width: 900
    height: 700

    IconSet {}
    AccessibleTree { id: tree }

    Component {
        id: actionsComponent
        Row {
            property alias pause: pauseButton
            property alias cancel: cancelButton
            property alias approve: approveButton
            property alias plain: plainButton
            ProjectsButton { id: approveButton; text: "Approuver" }
            ProjectsButton { id: pauseButton; text: "Pause"; enabled: false; unavailableText: TextCatalogue.t("activity.actionUnavailable") }
            PlainButton { id: plainButton; text: "Se connecter"; enabled: false; width: 80; height: 30 }
            ProjectsButton { id: cancelButton; text: "Annuler"; enabled: false; unavailableText: TextCatalogue.t("activity.actionUnavailable") }
        }
    }

    Component {
        id: ticketComponent
        TicketRow {
            width: 600
            ticketId: "t1"
            title: "Intégration des pages"
            statusIcon: "loader"
            statusColour: "#6366f1"
            spins: true
            assigneeIcon: "bot"
            assigneeColour: "#6366f1"
            inProgress: true
            hasSubtasks: true
            trailing: "1/2"
            subtasks: [{ title: "Accueil", icon: "circle-check", colour: "#16a34a", spins: false, label: "Terminé" },
                       { title: "Contact", icon: "circle", colour: "#d1d5db", spins: false, label: "" }]
        }
    }
    Component {
        id: cardComponent
        AgentCard {
            width: 500
            agentId: "a1"
            displayName: "Atlas"
            model: "m-2"
            description: "Assistant"
            toolsText: "1 outils"
            starting: false
        }
    }
    Component {
        id: createComponent
        CreateProjectDialog {}
    }
    Component {
        id: agentsComponent
        AgentsDialog {}
    }

    TestCase {
        name: "ProjectViews"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // Actions the server does not offer yet are not announced as
        // controls to reach: not focusable, with the reason after the name;
        // an action that becomes available is announced as such.
        function test_disabledActionsAnnouncedUnavailable() {
            const row = createTemporaryObject(actionsComponent, root)
            waitForRendering(row)
            const reason = "Cette action n'est pas encore proposée par le serveur"
            let approve = tree.node(row.approve)
            verify(approve.focusable)
            compare(approve.description, "")
            for (const button of [row.pause, row.cancel]) {
                const node = tree.node(button)
                compare(node.name, button.text)
                verify(!node.focusable, button.text)
                compare(node.description, reason)
            }
            // The sign-in screen's button base says the same.
            verify(!tree.node(row.plain).focusable)
            row.plain.enabled = true
            verify(tree.node(row.plain).focusable)

            row.pause.enabled = true
            const pause = tree.node(row.pause)
            verify(pause.focusable)
            compare(pause.description, "")

            // Qt 6.4 gives Qt Quick items no disabled state of their own (the
            // bridge then reports them enabled); a later Qt does.
            expectFail("", "no disabled state for Qt Quick items in Qt 6.4")
            compare(tree.node(row.cancel).disabled, true)
        }

        function test_ticketOpensFromKeyboard() {
            const row = createTemporaryObject(ticketComponent, root)
            compare(row.height, 32)
            keyClick(Qt.Key_Tab)
            const head = row.children[0]
            verify(head.activeFocus)
            compare(head.Accessible.name, "Intégration des pages — 1/2")
            keyClick(Qt.Key_Space)
            verify(row.open)
            compare(row.height, 32 + 2 * 26)
            keyClick(Qt.Key_Return)
            verify(!row.open)

            const plain = createTemporaryObject(ticketComponent, root, { hasSubtasks: false, subtasks: [], trailing: "En cours" })
            verify(!plain.children[0].activeFocusOnTab)
            mouseClick(plain)
            verify(!plain.open)
        }

        function test_agentBeingStarted() {
            const card = createTemporaryObject(cardComponent, root)
            const spy = createTemporaryObject(signalSpyComponent, root, { target: card, signalName: "startRequested" })
            const start = find(card, "agent-start-a1")
            mouseClick(start)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "a1")
            card.starting = true
            compare(start.text, "...")
            verify(!start.enabled)
            mouseClick(start)
            compare(spy.count, 1)
        }

        function test_dialogsCloseAndStayDisabled() {
            const create = createTemporaryObject(createComponent, root)
            const closed = createTemporaryObject(signalSpyComponent, root, { target: create, signalName: "closeRequested" })
            const submit = find(create, "create-project-submit")
            verify(!submit.enabled)
            verify(find(create, "create-project-name").activeFocus)
            keyClick("a")
            verify(!submit.enabled) // no agent, no description
            create.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(closed.count, 1)

            const agents = createTemporaryObject(agentsComponent, root)
            const agentsClosed = createTemporaryObject(signalSpyComponent, root, { target: agents, signalName: "closeRequested" })
            verify(find(agents, "agents-empty").visible) // nothing loaded without a session
            mouseClick(find(agents, "agents-close"))
            compare(agentsClosed.count, 1)
            mouseClick(agents, 5, 5) // the backdrop
            compare(agentsClosed.count, 2)
        }
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
