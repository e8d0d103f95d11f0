pragma Singleton
import QtQuick
import Quillet

// The palette every screen names its colours by, the font stacks and the
// appearance of each printer mode.
QtObject {
    readonly property color accent: "#6366F1"
    readonly property color accentDark: "#4F46E5"
    readonly property color violet: "#8B5CF6"
    readonly property color success: "#10B981"
    readonly property color successTint: "#ECFDF5"
    readonly property color danger: "#EF4444"
    readonly property color dangerTint: "#FEF2F2"
    readonly property color warning: "#F59E0B"
    readonly property color warningTint: "#FFFBEB"
    readonly property color ink: "#0F172A"
    readonly property color inkSecondary: "#334155"
    readonly property color muted: "#64748B"
    readonly property color faint: "#94A3B8"
    readonly property color line: "#E2E8F0"
    readonly property color scrollbar: "#CBD5E1"
    readonly property color page: "#F1F5F9"
    readonly property color field: "#F8FAFC"
    readonly property color surface: "#FFFFFF"
    readonly property color night: "#0B1220"
    readonly property color night2: "#111C33"
    readonly property color hexText: "#93C5FD"
    readonly property color paper: "#FDFDFC"

    // The text stack ("Segoe UI", "Helvetica Neue", "Arial", "sans-serif") is
    // the application font, set where the window is loaded.
    readonly property var monoFamilies: ["Consolas", "Menlo", "Courier New", "monospace"]
    // The first of the monospaced stack this system has.
    readonly property string monoFamily: {
        const installed = Qt.fontFamilies();
        for (const family of monoFamilies) {
            if (installed.indexOf(family) >= 0)
                return family;
        }
        return "monospace";
    }

    readonly property FontLoader iconLoader: FontLoader { source: "qrc:/fonts/MaterialIcons-Regular.ttf" }
    readonly property string iconFamily: iconLoader.name

    // Text sizes are given in logical pixels, some of them fractional, which
    // font.pixelSize cannot take; a point is 4/3 logical pixels.
    function pt(pixels) {
        return pixels * 0.75;
    }

    // The contrast ratio of two colours, as the web's accessibility rules
    // define it, and the text colour (white or ink) that reads better on `background`.
    function luminance(c) {
        const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    }
    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }
    function contrastingText(background) {
        const white = Qt.rgba(1, 1, 1, 1);
        return contrast(background, white) >= contrast(background, ink) ? white : ink;
    }

    // How a printer is shown: its mode, unless it is a real printer that
    // its paper or cover keeps from printing while it listens.
    function printerStyle(mode, faithful, paper, cover) {
        const listening = mode === Quillet.PrinterMode.online || mode === Quillet.PrinterMode.slow;
        const paperOut = paper === Quillet.PaperState.out;
        const coverOpen = cover === Quillet.CoverState.open;
        if (!faithful || !listening || !(paperOut || coverOpen))
            return statusStyleFor(mode);
        const why = coverOpen && paperOut ? "qapaq açıq, kağız bitib" : coverOpen ? "qapaq açıqdır" : "kağız bitib";
        return { label: "Hazır deyil — " + why, color: danger, background: dangerTint };
    }

    // label, color and background of a printer mode.
    function statusStyleFor(mode) {
        switch (mode) {
        case Quillet.PrinterMode.online: return { label: "Onlayn", color: success, background: successTint };
        case Quillet.PrinterMode.offline: return { label: "Offline", color: danger, background: dangerTint };
        case Quillet.PrinterMode.drop: return { label: "Qır (xəta)", color: danger, background: dangerTint };
        case Quillet.PrinterMode.slow: return { label: "Yavaş", color: warning, background: warningTint };
        default: return { label: "Port xətası", color: danger, background: dangerTint };
        }
    }
}
