import QtQuick
import QtQuick.Controls

// One entry of a ThemedMenu.
MenuItem {
    id: item
    implicitHeight: 34
    leftPadding: 12
    rightPadding: 12
    contentItem: Text {
        text: item.text
        color: item.enabled ? Theme.ink : Theme.faint
        font.pointSize: Theme.pt(13)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : "transparent"
    }
}
