import QtQuick
import QtQuick.Controls

// A tool tip in the window's look: night, rounded, white text.
ToolTip {
    id: tip
    delay: 400
    padding: 8
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        text: tip.text
        color: "white"
        font.pointSize: Theme.pt(12)
        wrapMode: Text.WordWrap
    }
    background: Rectangle { radius: 8; color: Theme.night }
}
