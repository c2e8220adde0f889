import QtQuick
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

    Image {
        anchors.centerIn: parent
        width: 40
        height: 40
        source: "qrc:/images/logo-mark.png"
        smooth: true
        Accessible.ignored: true
    }
}
