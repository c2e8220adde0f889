import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls as Controls
import QtTest
import Elvent.Services
import Elvent.Missions
import Elvent.TestSupport

// The mission workspace on a scripted backend and a stand-in channel
// controller: header, interaction cards, panels and layouts by width.
Item {
    id: root
    width: 1280
    // Where pop-ups show.
    readonly property Item overlayLayer: Controls.Overlay.overlay
    height: 800

    Component {
        id: controllerComponent
        QtObject {
            property string missionId: "m1"
            property var channel: ({ mission: { missionId: "m1", agentName: "Atlas", siteUrl: "" } })
            property string currentUserId: "me"
            property var messages: null
            function blockInteraction(m, b, a, v) {}
        }
    }
    Component { id: scriptComponent; MissionScript {} }
    AccessibleTree { id: tree }
    Component { id: workspaceComponent; MissionWorkspace { anchors.fill: parent; channelId: "c1" } }

    readonly property var needsInput: ({
        status: "running",
        ws_url: "ws://127.0.0.1:9/cable/live",
        signed_stream_name: "signed",
        events: [
            { seq: 1, type: "status", status: "running" },
            { seq: 2, type: "message", text: "Je compare **six** offres." },
            { seq: 3, type: "todos", todos: [
                { content: "Collecter", status: "completed" },
                { content: "Comparer", activeForm: "Comparaison", status: "in_progress" },
                { content: "Rédiger" } ] },
            { seq: 4, type: "tool", title: "Recherche web", input: "{\"q\":\"prix\"}" },
            { seq: 5, type: "tool_result", summary: "12 résultats" },
            { seq: 6, type: "interaction", interaction: { id: "i1", kind: "confirm", prompt: "Inclure les offres gratuites ?" } },
            { seq: 7, type: "interaction", interaction: { id: "i2", kind: "choice", multi: true, prompt: "Formats ?",
                options: [ { value: "pdf", label: "PDF" }, { value: "site", label: "Site", description: "Publié en ligne" },
                           { value: "csv", label: "CSV" } ] } },
            { seq: 8, type: "interaction", interaction: { id: "i3", kind: "question", prompt: "Pour qui ?" } },
            { seq: 9, type: "status", status: "needs_input" }
        ]
    })

    TestCase {
        name: "MissionWorkspace"
        when: windowShown

        property var script
        property var controller
        property var workspace

        function init() {
            root.Window.window.width = 1280
            script = createTemporaryObject(scriptComponent, root)
            controller = createTemporaryObject(controllerComponent, root)
            workspace = createTemporaryObject(workspaceComponent, root, { controller: controller })
            verify(workspace)
        }

        function open(answer) {
            tryCompare(script, "streamCalls", 1)
            script.answerStream(0, answer)
            waitForRendering(workspace)
        }

        function button(name) {
            const b = findChild(workspace, name)
            verify(b, name)
            return b
        }

        function test_headerAtNeedsInput() {
            open(root.needsInput)
            compare(findChild(workspace, "mission-title").text, "Mission · Atlas")
            compare(findChild(workspace, "mission-status-pill").Accessible.name, "En attente de vous")
            verify(button("mission-cancel").visible)
            verify(!button("mission-wake").visible)
            verify(!findChild(workspace, "mission-live-badge").visible)
            script.connectLive()
            verify(findChild(workspace, "mission-live-badge").visible)
            compare(findChild(workspace, "mission-plan-count").text, "1/3")
            const bar = findChild(workspace, "mission-plan-bar")
            fuzzyCompare(bar.width, bar.parent.width * 0.33, 0.01)
            // Cancelling asks first: the way out has the focus and sends nothing.
            button("mission-cancel").clicked()
            let keep = null
            tryVerify(() => (keep = findChild(root.overlayLayer, "confirm-keep")) !== null && keep.visible)
            tryVerify(() => keep.activeFocus)
            keep.clicked()
            tryVerify(() => !keep.visible)
            compare(script.cancels, 0)
            button("mission-cancel").clicked()
            let action = null
            tryVerify(() => (action = findChild(root.overlayLayer, "confirm-action")) !== null && action.visible)
            action.clicked()
            tryCompare(script, "cancels", 1)
            tryVerify(() => !action.visible)
        }

        // Every item below `item` with that object name, in tree order.
        function allNamed(item, name) {
            const out = []
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.objectName === name)
                    out.push(c)
                out.push(...allNamed(c, name))
            }
            return out
        }
        function card(id) {
            const cards = allNamed(workspace, "interaction-card").filter(c => c.interactionId === id)
            compare(cards.length, 1, id)
            return cards[0]
        }

        function test_confirmAndChoiceAnswers() {
            open(root.needsInput)
            const yes = findChild(card("i1"), "interaction-yes")
            yes.clicked()
            verify(!yes.enabled) // every button of that card waits
            tryVerify(() => yes.enabled)
            compare(script.answers[0].id, "i1")
            compare(script.answers[0].answer.selected, ["yes"])
            compare(script.answers[0].answer.text, "oui")

            const choice = card("i2")
            const submit = findChild(choice, "interaction-submit-choice")
            verify(submit.visible)
            verify(!submit.enabled)
            const options = allNamed(choice, "interaction-option")
            compare(options.length, 3)
            compare(options[1].title, "Publié en ligne")
            // Values go in the order picked: Site, then PDF.
            options[1].clicked()
            options[0].clicked()
            verify(options[1].filled)
            verify(submit.enabled)
            submit.clicked()
            tryVerify(() => script.answers.length === 2)
            compare(script.answers[1].id, "i2")
            compare(script.answers[1].answer.selected, ["site", "pdf"])
        }

        // A screen reader reads each question, and only the controls of its
        // kind (no hidden "Valider" or "Répondre").
        function test_questionsInTheTree() {
            open(root.needsInput)
            const names = tree.names(workspace)
            for (const prompt of ["Inclure les offres gratuites ?", "Formats ?", "Pour qui ?"])
                verify(names.indexOf(prompt) >= 0, prompt)
            for (const id of ["i1", "i2", "i3"]) {
                compare(tree.hiddenNodes(card(id)), [], id)
                compare(tree.unreadTexts(card(id)), [], id)
            }
        }

        function test_questionField() {
            open(root.needsInput)
            const field = findChild(card("i3"), "interaction-field")
            const reply = findChild(card("i3"), "interaction-reply")
            verify(!reply.enabled)
            field.forceActiveFocus()
            field.text = "   "
            verify(!reply.enabled)
            keyClick(Qt.Key_Return)
            compare(script.answers.length, 0)
            field.text = "L'équipe vente "
            keyClick(Qt.Key_Return)
            tryVerify(() => script.answers.length === 1)
            compare(script.answers[0].answer.text, "L'équipe vente ")
        }

        function test_resolvedAndResult() {
            open(root.needsInput)
            script.pushLive({ seq: 10, type: "interaction_resolved", id: "i1" })
            script.pushLive({ seq: 11, type: "result", text: "## Synthèse prête" })
            script.pushLive({ seq: 12, type: "status", status: "done" })
            waitForRendering(workspace)
            compare(allNamed(workspace, "mission-result").filter(c => c.visible).length, 1)
            // Ended: the cards go, and the workspace wakes the agent once.
            compare(findChild(workspace, "interaction-card"), null)
            tryCompare(script, "wakes", 1)
        }

        function test_activityPanel() {
            open(root.needsInput)
            const toggle = button("activity-toggle")
            compare(toggle.text, "Activité · 1 outil")
            verify(findChild(workspace, "activity-step").visible)
            verify(findChild(workspace, "activity-list") === null || !findChild(workspace, "activity-list").visible)
            toggle.clicked()
            const list = findChild(workspace, "activity-list")
            tryVerify(() => list.visible && list.count === 4)
            verify(!findChild(workspace, "activity-step").visible)
        }

        function test_layouts_data() {
            return [
                { tag: "1280", width: 1280, side: true, panel: 384 },
                { tag: "1024", width: 1024, side: true, panel: 320 },
                { tag: "900", width: 900, side: false, panel: 0 }
            ]
        }
        function test_layouts(data) {
            root.Window.window.width = data.width
            open(root.needsInput)
            const side = findChild(workspace, "mission-side-panel")
            compare(side.visible, data.side)
            if (data.side)
                compare(side.width, data.panel)
            compare(findChild(workspace, "mission-strip").visible, !data.side)
            compare(findChild(workspace, "mission-plan-summary").visible, !data.side)
        }

        function test_fallbackComposer() {
            open(root.needsInput)
            const input = findChild(workspace, "mission-fallback-input")
            const send = button("mission-fallback-send")
            input.text = "  "
            verify(!send.enabled)
            input.text = "Ajoute les prix"
            send.clicked()
            compare(input.text, "")
            tryVerify(() => script.sent.length === 1)
            compare(script.sent[0].channel, "c1")
            compare(script.sent[0].text, "Ajoute les prix")
        }

        function test_emptyStreamShowsEmptyText() {
            open({ status: "running" })
            verify(findChild(workspace, "mission-empty").visible)
            verify(!findChild(workspace, "deliverables-panel").visible)
        }
    }
}
