pragma Singleton
import QtQuick
import Elvent.Services

// Named colours, sizes and motion of the interface. Every colour a view
// draws is one of these roles; each has a light and a dark value, chosen by
// Appearance (the person's choice or the desktop's preference). Text roles
// meet a contrast of 4.5:1 against the surfaces they sit on in both
// (tst_themecolours).
QtObject {
    readonly property bool dark: Appearance.dark
    // The whole interface's zoom (1 = 100 %).
    readonly property real zoom: Appearance.zoom

    // surfaces
    readonly property color background: dark ? "#15171c" : "#ffffff"
    readonly property color surface: dark ? "#1b1e24" : "#f9fafb"
    readonly property color border: dark ? "#2e323b" : "#e5e7eb"
    // text
    readonly property color text: dark ? "#e6e8ec" : "#111827"
    readonly property color textMuted: dark ? "#a0a6b1" : "#6b7280"
    readonly property color textSubtle: dark ? "#8f95a0" : "#9ca3af"
    // accents
    readonly property color primary: "#4f46e5"
    readonly property color primaryHover: "#4338ca"
    readonly property color danger: dark ? "#ef4444" : "#dc2626"
    readonly property color success: dark ? "#4ade80" : "#16a34a"

    // page surfaces and text beyond the basics
    readonly property color raised: dark ? "#1f2229" : "#ffffff"
    readonly property color textSecondary: dark ? "#d1d5db" : "#374151"
    readonly property color textMedium: dark ? "#b8bec8" : "#4b5563"
    readonly property color link: dark ? "#a5b4fc" : "#4f46e5"
    readonly property color error: dark ? "#f87171" : "#ef4444"
    readonly property color selection: dark ? "#3b4190" : "#c7d2fe"
    readonly property color hoverFill: dark ? "#262a32" : "#f3f4f6"
    readonly property color hoverFillStrong: dark ? "#30343d" : "#e5e7eb"
    readonly property color disabledFill: dark ? "#2e323b" : "#e5e7eb"
    readonly property color iconMuted: dark ? "#7f8693" : "#9ca3af"
    readonly property color iconSecondary: dark ? "#9ca3af" : "#6b7280"
    readonly property color iconInfo: dark ? "#60a5fa" : "#2563eb"
    readonly property color iconDocument: dark ? "#34d399" : "#059669"
    readonly property color info: "#3b82f6"
    readonly property color infoHover: "#2563eb"
    readonly property color avatarPerson: dark ? "#4b5563" : "#9ca3af"
    // soft tints: indigo, amber, red
    readonly property color accentSoft: dark ? "#1e2140" : "#eef2ff"
    readonly property color accentSoftBorder: dark ? "#343a7a" : "#c7d2fe"
    readonly property color accentText: dark ? "#c7d2fe" : "#3730a3"
    readonly property color warningSoft: dark ? "#2a2212" : "#fffbeb"
    readonly property color warningBorder: dark ? "#6b5418" : "#fde68a"
    readonly property color warningText: dark ? "#fbbf24" : "#b45309"
    readonly property color warningBadge: dark ? "#3b2f12" : "#fef3c7"
    readonly property color dangerSoft: dark ? "#351b1e" : "#fef2f2"
    readonly property color dangerBorder: dark ? "#7f2d2d" : "#fca5a5"
    readonly property color dangerSoftBorder: dark ? "#6b2a2a" : "#fecaca"
    // on the frame's dark panels (rail, sidebar, menus, dark dialogs) and on
    // the accent
    readonly property color textOnDark: "#ffffff"
    readonly property color textOnDarkMuted: "#d1d5db"
    readonly property color textOnAccentMuted: "#e0e7ff"
    readonly property color dangerOnDark: "#f87171"
    readonly property color warningOnDark: "#fbbf24"
    readonly property color accentOnDark: "#a5b4fc"
    readonly property color accentOnDarkFill: "#2a2f5a"
    readonly property color agentAvatarOnDark: "#312e81"
    readonly property color agentIconOnDark: "#c7d2fe"
    readonly property color panelSunken: dark ? "#0f1115" : "#111827"
    readonly property color switchOff: "#4b5563"
    // presence dots of message rows and cards
    readonly property color presenceDotAway: "#eab308"
    readonly property color presenceDotAgent: "#3b82f6"
    readonly property color presenceDotOffline: dark ? "#6b7280" : "#9ca3af"
    // shades over the window
    readonly property color scrim: "#80000000"
    readonly property color scrimLight: "#66000000"
    readonly property color scrimStrong: "#99000000"
    readonly property color shadow: dark ? "#40000000" : "#14000000"
    readonly property color previewBackdrop: "#d9000000"
    readonly property color previewShade: "#cc000000"
    // tiles, tints and frames of message rows, tabs and the mission views
    readonly property color accentTile: dark ? "#2a2f5a" : "#e0e7ff"
    readonly property color accentIcon: dark ? "#a5b4fc" : "#4f46e5"
    readonly property color accentFrame: dark ? "#4a52a8" : "#a5b4fc"
    readonly property color avatarTile: dark ? "#2e323b" : "#e5e7eb"
    readonly property color agentText: dark ? "#e6e8ec" : "#1f2937"
    readonly property color pinned: dark ? "#fbbf24" : "#d97706"
    readonly property color favourite: "#eab308"
    readonly property color tabActive: dark ? "#60a5fa" : "#2563eb"
    readonly property color dropOverlay: dark ? "#cc1e2140" : "#cceef2ff"
    readonly property color iconFaint: dark ? "#4b5563" : "#d1d5db"
    readonly property color progressTrack: dark ? "#2e323b" : "#e5e7eb"
    readonly property color warningTextStrong: dark ? "#fcd34d" : "#92400e"
    readonly property color warningFrame: dark ? "#7a5d16" : "#fcd34d"
    readonly property color successSoft: dark ? "#132a1c" : "#f0fdf4"
    readonly property color successSoftBorder: dark ? "#1f5132" : "#bbf7d0"
    readonly property color successFrame: dark ? "#2a6b42" : "#86efac"
    readonly property color successText: dark ? "#86efac" : "#166534"
    readonly property color dangerText: dark ? "#fca5a5" : "#b91c1c"
    readonly property color infoSoft: dark ? "#152238" : "#eff6ff"
    readonly property color infoSoftBorder: dark ? "#1e3a66" : "#bfdbfe"
    readonly property color infoText: dark ? "#93c5fd" : "#1d4ed8"
    readonly property color tintPurple: dark ? "#c084fc" : "#9333ea"
    readonly property color tintPurpleSoft: dark ? "#281c38" : "#faf5ff"

    // `colour` at `alpha` (tints over a surface).
    function alpha(colour, alpha) { return Qt.rgba(colour.r, colour.g, colour.b, alpha) }
    // The dark form of a status or tool colour handed over by C++ (badges,
    // bars, ticket and activity icons): the same tone, light enough to read
    // on the dark surfaces. Other colours, and every colour in light, pass.
    readonly property var toneDarkForms: ({
        "#16a34a": "#4ade80", "#f59e0b": "#fbbf24", "#6366f1": "#a5b4fc", "#dc2626": "#f87171",
        "#6b7280": "#a0a6b1", "#d1d5db": "#6b7280", "#9333ea": "#c084fc", "#2563eb": "#60a5fa",
        "#d97706": "#fbbf24", "#4f46e5": "#a5b4fc", "#ea580c": "#fb923c"
    })
    function tone(colour) {
        if (!dark)
            return colour
        const name = String(colour).toLowerCase()
        return toneDarkForms[name] !== undefined ? toneDarkForms[name] : colour
    }

    // code blocks (near-black in both; the syntax colours suit them)
    readonly property color codeBackground: dark ? "#0d0f13" : "#111827"
    readonly property color codeText: "#e5e7eb"

    readonly property string fontFamily: "Inter"
    readonly property int fontSizeSmall: 12
    readonly property int fontSizeBase: 14
    readonly property int fontSizeLarge: 18

    // sign-in screen
    readonly property color markBackground: "#101828"
    readonly property color markStroke: "#7C86FF"
    readonly property color fieldBorder: dark ? "#3f4450" : "#d1d5db"
    readonly property color chip: dark ? "#272a32" : "#f3f4f6"
    readonly property color chipText: dark ? "#c0c5ce" : "#4b5563"
    readonly property color chipCurrent: dark ? "#2e3270" : "#e0e7ff"
    readonly property color chipCurrentText: dark ? "#c7d2fe" : "#4338ca"
    readonly property color secondaryButton: dark ? "#2e323b" : "#e5e7eb"
    readonly property color secondaryButtonHover: dark ? "#3a3f4a" : "#d1d5db"
    readonly property int rem: 16

    // signed-in frame
    readonly property color railBackground: dark ? "#08090d" : "#0b1120"
    readonly property color sidebarBackground: dark ? "#101217" : "#111827"
    readonly property color sidebarHover: dark ? "#1d2027" : "#1f2937"
    readonly property color sidebarText: "#9ca3af"
    readonly property color sidebarTextHover: "#e5e7eb"
    readonly property color sidebarMuted: "#6b7280"
    readonly property color sidebarDivider: dark ? "#1d2027" : "#1f2937"
    readonly property color menuBackground: dark ? "#1d2027" : "#1f2937"
    readonly property color menuHover: dark ? "#2e323b" : "#374151"
    readonly property color menuBorder: dark ? "#2e323b" : "#374151"
    readonly property color railActive: dark ? "#1b1e26" : "#1e293b"
    readonly property color indigo: "#6366f1"
    readonly property color amber: "#f59e0b"
    readonly property color pillUnread: "#4f46e5"
    readonly property color pillMention: "#ef4444"
    readonly property color presenceOnline: "#22c55e"
    readonly property color presenceAway: "#f59e0b"
    readonly property color presenceOffline: "#6b7280"
    readonly property color presenceAgent: "#818cf8"
    readonly property color headerBackground: dark ? "#15171c" : "#ffffff"
    readonly property color searchField: dark ? "#23262e" : "#f3f4f6"
    readonly property color searchFieldHover: dark ? "#2c3039" : "#e5e7eb"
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
