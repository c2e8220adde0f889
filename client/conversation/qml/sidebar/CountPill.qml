import QtQuick
import Elvent.Services
import Elvent.Conversation

// A pill with a count: 20 px high, at least 20 px wide, small bold digits.
Rectangle {
    id: pill
    property string text
    property string label
    implicitHeight: Theme.pillHeight
    implicitWidth: Math.max(Theme.pillHeight, digits.implicitWidth + 12)
    radius: height / 2
    color: Theme.pillUnread
    visible: text !== ""
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Accessible.ignored: !visible
    Text {
        id: digits
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: pill.text
        color: Theme.textOnDark
        font { family: Theme.fontFamily; pixelSize: 11; weight: Font.Bold }
        Accessible.ignored: true
    }
}
