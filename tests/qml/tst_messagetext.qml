import QtQuick
import QtTest
import Elvent.Conversation

// A message too large to format at once shows its plain form; its link asks
// for the formatting and is not handed on as a link to follow. A long one
// lays out its beginning only, shows more on "Afficher plus", and a copy of
// the whole row holds the whole message. A body is drawn plain until pointed
// at or asked for its selection, and keeps its height and links either way.
Item {
    width: 500
    height: 400

    MessageText {
        id: huge
        width: 480
        y: 400
        content: "https://e.fr/" + "a".repeat(4 * 1024 * 1024)
    }

    MessageText {
        id: wordy
        width: 480
        y: 400
        content: "début @[Ana](a1) " + "mots et encore des mots ".repeat(2000) + "fin"
    }

    // Where the clipboard lands.
    TextEdit {
        id: sink
        width: 480
        y: 400
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.NoWrap
    }

    MessageText {
        id: message
        width: 480
        content: "**gras**\n" + "@[Ana](a1) ".repeat(400)
    }

    MessageText {
        id: linked
        width: 300
        content: "Voir https://docs.example.org/cr/12 **vite** 👍 " + "et encore des mots ".repeat(30)
    }

    SignalSpy {
        id: linkedFollowed
        target: linked
        signalName: "linkRequested"
    }

    SignalSpy {
        id: followed
        target: message
        signalName: "linkRequested"
    }

    TestCase {
        name: "MessageText"
        when: windowShown

        function test_showFormatted() {
            verify(message.text.indexOf(MessageFormat.showFormattedLink) >= 0)
            verify(message.getText(0, 20).startsWith("**gras**"))
            message.linkActivated(MessageFormat.showFormattedLink)
            verify(message.formatted)
            verify(message.getText(0, 20).startsWith("gras"))
            verify(message.text.indexOf(MessageFormat.showFormattedLink) < 0)
            compare(followed.count, 0)

            message.linkActivated("/channels/c1")
            compare(followed.count, 1)
            compare(followed.signalArguments[0][0], "/channels/c1")
        }

        function test_plainUntilPointedAt() {
            const content = linked.content
            verify(!linked.selectable)
            compare(linked.selectedText, "")
            const height = linked.height
            verify(height > 40, height)
            let at = null
            for (let y = 2; y < 20 && !at; y += 2)
                for (let x = 40; x < 200 && !at; x += 4)
                    if (linked.linkAt(x, y).length > 0)
                        at = Qt.point(x, y)
            verify(at !== null)

            // Passing under the pointer leaves it plain; resting there a
            // moment makes it selectable (the list's tracker asks the shape).
            compare(linked.cursorAt(at.x, at.y), Qt.PointingHandCursor)
            linked.y += 10
            wait(250)
            verify(!linked.selectable)
            compare(linked.cursorAt(at.x, at.y), Qt.PointingHandCursor)
            tryVerify(() => linked.selectable)
            compare(linked.height, height)
            compare(linked.linkAt(at.x, at.y), "https://docs.example.org/cr/12")
            mouseClick(linked, at.x, at.y)
            tryCompare(linkedFollowed, "count", 1)
            compare(linkedFollowed.signalArguments[0][0], "https://docs.example.org/cr/12")

            // Selected by mouse, and back to plain once its text changes.
            mouseDrag(linked, 2, height - 4, 120, 0)
            verify(linked.selectedText.length > 0)
            linked.deselect()
            linked.content = "autre texte"
            verify(!linked.selectable)

            // A link of the plain drawing is followed on a click, and the
            // press makes the body selectable for the next one.
            linked.content = content
            verify(!linked.selectable)
            mouseClick(linked, at.x, at.y)
            tryCompare(linkedFollowed, "count", 2)
            compare(linkedFollowed.signalArguments[1][0], "https://docs.example.org/cr/12")
            tryVerify(() => linked.selectable)
        }

        function test_longMessageShowsItsBeginning() {
            verify(huge.makeSelectable())
            verify(huge.text.indexOf(MessageFormat.showMoreLink) >= 0)
            verify(huge.length < 5000, huge.length)
            verify(huge.getText(0, 20).startsWith("https://e.fr/aaa"))
            const first = huge.length
            huge.linkActivated(MessageFormat.showMoreLink)
            verify(huge.length > first + 10000, huge.length)
            verify(huge.length < 25000, huge.length)
            verify(huge.text.indexOf(MessageFormat.showMoreLink) >= 0)
            compare(followed.count, 0)
        }

        function test_copyOfTheWholeRow() {
            verify(wordy.text.indexOf(MessageFormat.showMoreLink) >= 0)
            wordy.selectAll()
            wordy.copySelection()
            sink.text = ""
            sink.paste()
            compare(sink.text, "début @Ana " + "mots et encore des mots ".repeat(2000) + "fin")

            // Part of it: as drawn, without the break marks.
            huge.select(0, 200)
            huge.copySelection()
            sink.text = ""
            sink.paste()
            compare(sink.text, ("https://e.fr/" + "a".repeat(300)).slice(0, sink.text.length))
            verify(sink.text.length > 180, sink.text.length)
        }
    }
}
