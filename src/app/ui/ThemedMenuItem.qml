import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One entry of a ThemedMenu, with an optional second line in the
// monospaced font (an address).
MenuItem {
    id: item
    property string detail: ""
    implicitHeight: detail !== "" ? 48 : 34
    leftPadding: 12
    rightPadding: 12
    contentItem: ColumnLayout {
        spacing: 2
        Text {
            objectName: "menuItemText"
            Layout.fillWidth: true
            text: item.text
            color: item.enabled ? Theme.ink : Theme.faint
            font.pointSize: Theme.pt(13)
            elide: Text.ElideRight
        }
        Text {
            objectName: "menuItemDetail"
            visible: item.detail !== ""
            Layout.fillWidth: true
            text: item.detail
            color: Theme.muted
            font.family: Theme.monoFamily
            font.pointSize: Theme.pt(11)
            elide: Text.ElideMiddle
        }
    }
    background: Rectangle {
        radius: 6
        color: item.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : "transparent"
    }
}
