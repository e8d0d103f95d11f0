import QtQuick
import QtQuick.Controls

// A button of our own look that the keyboard reaches: Tab shows its ring,
// Space and Enter press it.
Button {
    id: control
    property real ringRadius: 10

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    FocusRing { target: control; shown: control.visualFocus; targetRadius: control.ringRadius }
}
