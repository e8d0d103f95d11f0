import QtQuick
import QtQuick.Controls

// A light button of an icon and a short text, for the actions that sit in a
// toolbar or beside a panel's information line.
ThemedButton {
    id: control
    required property string iconName
    required property string label
    property color tone: Theme.accentDark
    // Drawn with a thin border, where a plain text would not read as a button.
    property bool outlined: false
    // Every label the button may show ("Baytları saxla", "Saxlanıldı ✓"):
    // it is as wide as the widest, so a switch moves nothing beside it.
    property var reserve: []
    // How wide it would be with the widest of these labels, whatever it shows
    // now: for a row that chooses between full and short labels.
    property var fullLabels: []
    readonly property real fullWidth: leftPadding + rightPadding + 17 + 6 + Math.ceil(fullProbe.implicitWidth)

    text: label
    padding: 6
    leftPadding: 10
    rightPadding: 10
    ringRadius: 8
    background: Rectangle {
        implicitHeight: 32
        radius: 8
        color: control.down ? Qt.rgba(control.tone.r, control.tone.g, control.tone.b, 0.14)
             : control.hovered ? Qt.rgba(control.tone.r, control.tone.g, control.tone.b, 0.08) : "transparent"
        border.color: control.outlined ? Qt.rgba(control.tone.r, control.tone.g, control.tone.b, 0.35) : "transparent"
    }
    contentItem: Row {
        spacing: 6
        Icon { name: control.iconName; size: 17; color: control.tone; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: labelText
            objectName: "actionLabel"
            width: Math.max(implicitWidth, Math.ceil(reserveProbe.implicitWidth))
            text: control.label
            color: control.tone
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // The labels laid out as the label is, unseen, to measure them: a font's
    // metrics alone can differ from what a Text takes on the screen.
    component Probe: Column {
        property alias labels: probeLabels.model
        opacity: 0
        enabled: false
        Repeater {
            id: probeLabels
            Text { text: modelData; font: labelText.font }
        }
    }
    Probe { id: reserveProbe; labels: control.reserve }
    Probe { id: fullProbe; labels: control.fullLabels }
}
