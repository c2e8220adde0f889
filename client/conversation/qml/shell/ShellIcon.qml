import QtQuick
import Elvent.Services
import Elvent.Conversation

// A line icon of the catalogue, drawn in one colour.
Image {
    property string name
    property color color: Theme.sidebarText
    property int size: 16
    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: name ? TextCatalogue.iconSource(name, color.toString()) : ""
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
