import QtQuick
import Elvent.Services

// A named line icon in a colour, optionally spinning.
Image {
    id: root
    property string name: ""
    property color color: Theme.iconSecondary
    property int size: 16
    property bool spin: false

    visible: source.toString().length > 0
    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    source: name.length > 0 ? TextCatalogue.iconSource(name, color.toString()) : ""
    fillMode: Image.PreserveAspectFit

    IconSet {}

    RotationAnimator on rotation {
        running: root.spin && root.visible
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
