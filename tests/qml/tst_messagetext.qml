import QtQuick
import QtTest
import Elvent.Conversation

// A message too large to format at once shows its plain form; its link asks
// for the formatting and is not handed on as a link to follow. A long one
// lays out its beginning only, shows more on "Afficher plus", and a copy of
// the whole row holds the whole message.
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

        function test_longMessageShowsItsBeginning() {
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
