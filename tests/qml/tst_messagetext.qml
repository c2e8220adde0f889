import QtQuick
import QtTest
import Elvent.Conversation

// A message too large to format at once shows its plain form; its link asks
// for the formatting and is not handed on as a link to follow.
Item {
    width: 500
    height: 400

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
    }
}
