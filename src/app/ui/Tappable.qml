import QtQuick

// A surface that is pressed like a button: by the mouse, or by Space or Enter
// once Tab has brought the keyboard to it.
Rectangle {
    id: control
    signal tapped
    readonly property bool hovered: area.containsMouse
    property alias cursorShape: area.cursorShape
    // Where the selected state is drawn in the accent colour, the ring is
    // dark, so that the keyboard's place never looks like a choice.
    property color ringTone: Theme.accent

    activeFocusOnTab: enabled && visible
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            control.tapped();
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: control.tapped()
    }
    FocusRing { target: control; shown: control.activeFocus; targetRadius: control.radius; tone: control.ringTone }
}
