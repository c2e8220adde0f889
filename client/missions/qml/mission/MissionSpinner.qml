import QtQuick
import Elvent.Services

// A turning loader icon (still when the system asks for reduced motion).
Image {
    id: root
    property color tint: Theme.indigo
    property int size: 14
    width: size
    height: size
    sourceSize: Qt.size(size * 2, size * 2)
    source: TextCatalogue.iconSource("loader-circle", tint)
    Accessible.ignored: true
    RotationAnimator on rotation {
        running: root.visible && !Theme.reducedMotion
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
    }
}
