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

    // signed-in frame
    readonly property color railBackground: "#0b1120"
    readonly property color sidebarBackground: "#111827"
    readonly property color sidebarHover: "#1f2937"
    readonly property color sidebarText: "#9ca3af"
    readonly property color sidebarTextHover: "#e5e7eb"
    readonly property color sidebarMuted: "#6b7280"
    readonly property color sidebarDivider: "#1f2937"
    readonly property color menuBackground: "#1f2937"
    readonly property color menuHover: "#374151"
    readonly property color menuBorder: "#374151"
    readonly property color railActive: "#1e293b"
    readonly property color indigo: "#6366f1"
    readonly property color amber: "#f59e0b"
    readonly property color pillUnread: "#4f46e5"
    readonly property color pillMention: "#ef4444"
    readonly property color presenceOnline: "#22c55e"
    readonly property color presenceAway: "#f59e0b"
    readonly property color presenceOffline: "#6b7280"
    readonly property color presenceAgent: "#818cf8"
    readonly property color headerBackground: "#ffffff"
    readonly property color searchField: "#f3f4f6"
    readonly property color searchFieldHover: "#e5e7eb"
    readonly property int railWidth: 64
    readonly property int railButtonWidth: 48
    readonly property int railPlusSize: 36
    readonly property int avatarSize: 32
    readonly property int sidebarWidth: 256
    readonly property int headerHeight: 48
    readonly property int searchMaxWidth: 576
    readonly property int searchHintMinWindow: 640
    readonly property int pillHeight: 20
    readonly property int rowHeight: 32
    readonly property int menuWidthHistory: 256
    readonly property int menuWidthCreate: 208
    readonly property int menuWidthGroup: 176
    readonly property real dimmedOpacity: 0.6

    readonly property int dragStripHeight: 32
    readonly property int radius: 8

    // Animations are off when the system asks for reduced motion.
    property bool reducedMotion: false
    readonly property int rowAnimationMs: reducedMotion ? 0 : 140
    readonly property int panelAnimationMs: reducedMotion ? 0 : 160
}
