import QtQuick
import Elvent.Services

// A ticket's or subtask's status icon; the loader turns while in progress.
Image {
    id: icon
    property string iconName: "circle"
    property color tint: Theme.iconFaint
    property bool spins: false
    width: 14; height: 14
    sourceSize: Qt.size(28, 28)
    source: TextCatalogue.iconSource(iconName, tint)
    Accessible.ignored: true
    RotationAnimation on rotation {
        running: icon.spins && icon.visible && !Theme.reducedMotion
        loops: Animation.Infinite
        from: 0; to: 360; duration: 1200
    }
    onSpinsChanged: if (!spins) rotation = 0
}
