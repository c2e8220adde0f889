import QtQuick
import Elvent.Services

// A field's label, with "(optionnel)" after it when asked.
Text {
    property string label
    property bool optional: false
    text: optional ? label + " <font color=\"" + Theme.sidebarMuted + "\">(optionnel)</font>" : label
    textFormat: Text.StyledText
    color: Theme.sidebarTextHover
    font { family: Theme.fontFamily; pixelSize: 13; weight: Font.Medium }
    Accessible.role: Accessible.StaticText
    Accessible.name: optional ? label + " (optionnel)" : label
}
