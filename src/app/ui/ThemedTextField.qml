import QtQuick
import QtQuick.Controls

// A one-line text field in the window's look: room around its text, the
// field colour, an accent border while it has the focus.
TextField {
    id: field
    implicitHeight: 42
    leftPadding: 14
    rightPadding: 14
    font.pointSize: Theme.pt(13.5)
    color: Theme.ink
    selectionColor: Theme.accent
    selectedTextColor: "white"
    placeholderTextColor: Theme.faint
    background: Rectangle {
        radius: 10
        color: Theme.field
        border.color: field.activeFocus ? Theme.accent : Theme.line
        border.width: field.activeFocus ? 2 : 1
    }
}
