import QtQuick
import QtQuick.Controls

// A pop-up menu in the window's look: a rounded surface with a thin border.
Menu {
    id: menu
    padding: 6
    background: Rectangle {
        implicitWidth: 180
        radius: 10
        color: Theme.surface
        border.color: Theme.line
    }
}
