import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// How LAN printers are addressed: one host with many ports, or one loopback
// address each on the same port.
Rectangle {
    id: bar
    required property PrinterHub hub
    readonly property bool ipMode: hub.addressMode === Quillet.AddressMode.ip

    implicitHeight: 56
    radius: 12
    color: Theme.surface
    border.color: Theme.line

    component Segment: Rectangle {
        id: segment
        required property string label
        required property string tip
        required property bool selected
        signal pressed
        implicitWidth: segmentText.implicitWidth + 28
        implicitHeight: 34
        radius: 9
        color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : Theme.field
        border.color: selected ? Theme.accent : Theme.line
        Text {
            id: segmentText
            anchors.centerIn: parent
            text: segment.label
            color: segment.selected ? Theme.accentDark : Theme.muted
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.Bold
        }
        MouseArea {
            id: segmentArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: segment.pressed()
        }
        ToolTip.visible: segmentArea.containsMouse
        ToolTip.text: tip
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10
        Icon { name: "lan"; size: 20; color: Theme.muted }
        Text { text: "Ünvan rejimi"; color: Theme.inkSecondary; font.pointSize: Theme.pt(13); font.weight: Font.Bold }
        Segment {
            objectName: "segPort"
            label: "Port"
            tip: "Hamısı 127.0.0.1, fərqli port"
            selected: !bar.ipMode
            onPressed: bar.hub.setAddressMode(Quillet.AddressMode.port)
        }
        Segment {
            objectName: "segIp"
            label: "IP (real)"
            tip: "Hər biri ayrı IP, port 9100"
            selected: bar.ipMode
            onPressed: bar.hub.setAddressMode(Quillet.AddressMode.ip)
        }
        Text {
            objectName: "addressExplanation"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            text: bar.ipMode ? "Real printerlər kimi: 127.0.0.2:9100, 127.0.0.3:9100 ... (eyni port, fərqli IP)"
                                    : "Sadə: 127.0.0.1:9100, :9101, :9102 ... (eyni IP, fərqli port)"
            color: Theme.muted
            font.pointSize: Theme.pt(12)
        }
    }
}
