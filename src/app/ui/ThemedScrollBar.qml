import QtQuick
import QtQuick.Controls

// The theme's scrollbar: an 8-wide rounded thumb in the scrollbar colour.
ScrollBar {
    id: bar
    contentItem: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 8
        color: Theme.scrollbar
        opacity: bar.policy === ScrollBar.AlwaysOn || (bar.active && bar.size < 1.0) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
}
