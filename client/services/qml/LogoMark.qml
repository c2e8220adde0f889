import QtQuick
import QtQuick.Window
import Elvent.Services

// The product mark: the logo's strokes on a dark rounded square. The strokes
// are a picture (tools/logo/logo-mark.py), at 1x and 2x.
Rectangle {
    objectName: "logo-mark"
    implicitWidth: 64
    implicitHeight: 64
    radius: 14
    color: Theme.markBackground
    Accessible.role: Accessible.Graphic
    Accessible.name: "elvent"

    IconSet {}

    Image {
        anchors.centerIn: parent
        width: 40
        height: 40
        // 1x and 2x, drawn by the icon set's provider (see IconSet).
        sourceSize: Qt.size(Math.round(40 * Screen.devicePixelRatio), Math.round(40 * Screen.devicePixelRatio))
        source: "image://elventicon/logo-mark"
        smooth: true
        Accessible.ignored: true
    }
}
