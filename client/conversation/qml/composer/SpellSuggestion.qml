import QtQuick
import QtQuick.Controls.Basic
import Elvent.Services

// One replacement in the spelling menu: the menu holds five, each shown
// while the list has that many.
MenuItem {
    id: item
    required property int slot
    required property var menuState // SpellingMenu
    readonly property bool shown: slot < menuState.suggestions.length
    text: shown ? menuState.suggestions[slot] : ""
    visible: shown
    enabled: shown
    height: shown ? implicitHeight : 0
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeBase
    font.bold: true
    Accessible.name: text
    onTriggered: menuState.replace(text)
}
