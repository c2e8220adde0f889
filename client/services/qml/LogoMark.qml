import QtQuick
import QtQuick.Shapes
import Elvent.Services

// The product mark: the logo's strokes on a dark rounded square.
Rectangle {
    objectName: "logo-mark"
    implicitWidth: 64
    implicitHeight: 64
    radius: 14
    color: Theme.markBackground
    Accessible.role: Accessible.Graphic
    Accessible.name: "elvent"

    // A speech bubble whose tail is an "e" stroke, drawn in a 40-pixel box.
    Shape {
        anchors.centerIn: parent
        width: 40
        height: 40
        ShapePath {
            strokeColor: Theme.markStroke
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            // bubble
            startX: 20; startY: 5
            PathArc { x: 35; y: 19; radiusX: 15; radiusY: 14 }
            PathArc { x: 20; y: 33; radiusX: 15; radiusY: 14 }
            PathLine { x: 11; y: 36 }
            PathLine { x: 12; y: 29.5 }
            PathArc { x: 20; y: 5; radiusX: 15; radiusY: 14 }
        }
        ShapePath {
            strokeColor: Theme.markStroke
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            // the "e" inside
            startX: 14; startY: 19
            PathLine { x: 26; y: 19 }
            PathArc { x: 20; y: 13; radiusX: 6; radiusY: 6; direction: PathArc.Counterclockwise }
            PathArc { x: 25; y: 23.5; radiusX: 6; radiusY: 6; direction: PathArc.Counterclockwise }
        }
    }
}
