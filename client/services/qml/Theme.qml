pragma Singleton
import QtQuick

// Named colours, sizes and motion of the interface.
QtObject {
    // surfaces
    readonly property color background: "#ffffff"
    readonly property color surface: "#f9fafb"
    readonly property color border: "#e5e7eb"
    // text
    readonly property color text: "#111827"
    readonly property color textMuted: "#6b7280"
    readonly property color textSubtle: "#9ca3af"
    // accents
    readonly property color primary: "#4f46e5"
    readonly property color primaryHover: "#4338ca"
    readonly property color danger: "#dc2626"
    readonly property color success: "#16a34a"

    readonly property string fontFamily: "Inter"
    readonly property int fontSizeSmall: 12
    readonly property int fontSizeBase: 14
    readonly property int fontSizeLarge: 18

    // sign-in screen
    readonly property color markBackground: "#101828"
    readonly property color markStroke: "#7C86FF"
    readonly property color fieldBorder: "#d1d5db"
    readonly property color chip: "#f3f4f6"
    readonly property color chipText: "#4b5563"
    readonly property color chipCurrent: "#e0e7ff"
    readonly property color chipCurrentText: "#4338ca"
    readonly property color secondaryButton: "#e5e7eb"
    readonly property color secondaryButtonHover: "#d1d5db"
    readonly property int rem: 16

    readonly property int dragStripHeight: 32
    readonly property int radius: 8

    // Animations are off when the system asks for reduced motion.
    property bool reducedMotion: false
    readonly property int rowAnimationMs: reducedMotion ? 0 : 140
    readonly property int panelAnimationMs: reducedMotion ? 0 : 160
}
