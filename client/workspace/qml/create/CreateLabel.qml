import QtQuick
import Elvent.Services

// A field's label, with "(optionnel)" after it when asked.
Text {
    property string label
    property bool optional: false
    // Markup only for the optional mark; the label itself is shown as typed.
    text: optional ? label.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                     + " <font color=\"" + Theme.sidebarMuted + "\">(optionnel)</font>" : label
    textFormat: optional ? Text.StyledText : Text.PlainText
    color: Theme.sidebarTextHover
    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
    Accessible.role: Accessible.StaticText
    Accessible.name: optional ? label + " (optionnel)" : label
}
