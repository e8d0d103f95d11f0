import QtQuick
import QtQuick.Layouts

// A check mark and a line of text that wraps beside it.
RowLayout {
    id: bullet
    required property string text
    Layout.fillWidth: true
    spacing: 8
    Icon { Layout.alignment: Qt.AlignTop; name: "check_circle_outline"; size: 16; color: Theme.success }
    Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: bullet.text
        color: Theme.ink
        font.pointSize: Theme.pt(13)
    }
}
