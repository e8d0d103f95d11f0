import QtQuick
import QtQuick.Controls

// A dialog's button: "primary" (accent, filled), "danger" (red, filled) or
// "neutral" (outlined).
ThemedButton {
    id: control
    property string kind: "neutral"
    readonly property bool filled: kind !== "neutral"
    readonly property color tone: kind === "danger" ? Theme.danger : Theme.accent

    padding: 9
    leftPadding: 18
    rightPadding: 18
    ringRadius: 10
    background: Rectangle {
        implicitWidth: 96
        implicitHeight: 38
        radius: 10
        color: control.filled ? (control.down ? Qt.darker(control.tone, 1.15) : control.hovered ? Qt.darker(control.tone, 1.06) : control.tone)
                              : (control.hovered ? Theme.field : Theme.surface)
        border.color: control.filled ? "transparent" : Theme.line
        opacity: control.enabled ? 1 : 0.45
    }
    contentItem: Text {
        text: control.text
        color: control.filled ? "white" : Theme.inkSecondary
        font.pointSize: Theme.pt(13)
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
