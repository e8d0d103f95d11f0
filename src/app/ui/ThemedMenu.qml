import QtQuick
import QtQuick.Controls

// A pop-up menu in the window's look: a rounded surface with a thin border,
// as wide as its widest entry needs (up to 480 pixels).
Menu {
    id: menu
    padding: 6
    width: {
        let widest = 180;
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i);
            if (entry)
                widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding);
        }
        return Math.min(widest, 480);
    }
    background: Rectangle {
        implicitWidth: 180
        radius: 10
        color: Theme.surface
        border.color: Theme.line
    }
}
