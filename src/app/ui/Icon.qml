import QtQuick

// A Material Icons glyph, named by its ligature ("print", "usb", …).
Text {
    required property string name
    property real size: 20
    text: name
    font.family: Theme.iconFamily
    font.pointSize: Theme.pt(size)
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
}
