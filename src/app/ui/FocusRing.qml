import QtQuick

// The accent ring a control wears while the keyboard is on it. A click does
// not show it; Tab does.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item target: parent
    property bool shown: false
    property real targetRadius: 8

    anchors.fill: target
    anchors.margins: -3
    radius: targetRadius + 3
    color: "transparent"
    border.color: Theme.accent
    border.width: 2
    visible: shown
    z: 100
}
