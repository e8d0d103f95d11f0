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
    readonly property int port: hub.lanBasePort

    radius: 12
    color: Theme.surface
    border.color: Theme.line

    component Segment: Tappable {
        id: segment
        ringTone: Theme.ink
        required property string label
        required property string tip
        required property bool selected
        implicitWidth: segmentText.implicitWidth + 28
        implicitHeight: 34
        radius: 9
        color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : hovered ? Theme.surface : Theme.field
        border.color: selected ? Theme.accent : Theme.line
        Text {
            id: segmentText
            anchors.centerIn: parent
            text: segment.label
            color: segment.selected ? Theme.accentDark : Theme.muted
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.Bold
        }
        Tip { visible: segment.hovered || segment.activeFocus; text: segment.tip }
    }

    implicitHeight: Math.max(56, explanation.implicitHeight + 20)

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
            onTapped: bar.hub.setAddressMode(Quillet.AddressMode.port)
        }
        Segment {
            objectName: "segIp"
            label: "IP (real)"
            tip: "Hər biri ayrı IP, port " + bar.port
            selected: bar.ipMode
            onTapped: bar.hub.setAddressMode(Quillet.AddressMode.ip)
        }
        // On a narrow window it takes a second line rather than losing its start.
        Text {
            id: explanation
            objectName: "addressExplanation"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            text: bar.ipMode ? "Real printerlər kimi: 127.0.0.2:" + bar.port + ", 127.0.0.3:" + bar.port
                               + " ... (eyni port, fərqli IP)"
                             : "Sadə: 127.0.0.1:" + bar.port + ", :" + (bar.port + 1) + ", :" + (bar.port + 2)
                               + " ... (eyni IP, fərqli port)"
            color: Theme.muted
            font.pointSize: Theme.pt(12)
        }
    }
}
