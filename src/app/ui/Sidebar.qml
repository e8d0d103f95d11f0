import QtQuick
import QtQuick.Layouts
import Quillet

// The sidebar: the brand, one entry per section with its count, the
// bridge's state and the version.
Rectangle {
    id: sidebar
    required property PrinterHub hub
    required property var sections // [{key, label, subtitle, icon}]
    required property string section
    required property string version
    signal chosen(string key)

    objectName: "sidebar"
    gradient: Gradient {
        GradientStop { position: 0; color: Theme.night }
        GradientStop { position: 1; color: Theme.night2 }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        RowLayout {
            spacing: 12
            Layout.topMargin: 6
            Layout.bottomMargin: 10
            BrandMark { size: 42 }
            ColumnLayout {
                spacing: 1
                Text { text: "Brelmont"; color: "white"; font.pointSize: Theme.pt(16); font.weight: Font.Bold }
                Text { text: "Quillet"; color: Qt.rgba(1, 1, 1, 0.55); font.pointSize: Theme.pt(12.5) }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
        Item { height: 6; width: 1 }

        Repeater {
            model: shell.sections
            NavItem {
                required property var modelData
                objectName: "nav_" + modelData.key
                Layout.fillWidth: true
                icon: modelData.icon
                label: modelData.label
                selected: sidebar.section === modelData.key
                count: modelData.key === "printers" ? sidebar.hub.printerCount
                     : modelData.key === "journal" ? sidebar.hub.jobCount : -1
                onTapped: sidebar.chosen(modelData.key)
            }
        }

        Item { Layout.fillHeight: true }

        Rectangle {
            id: bridgeBox
            objectName: "bridgeBox"
            readonly property color tone: sidebar.hub.bridgeRunning ? Theme.success : Theme.warning
            visible: sidebar.hub.usbPrinterCount > 0
            Layout.fillWidth: true
            implicitHeight: bridgeRow.implicitHeight + 20
            radius: 10
            color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
            border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.35)
            RowLayout {
                id: bridgeRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                Icon { Layout.alignment: Qt.AlignTop; name: "usb"; size: 18; color: bridgeBox.tone }
                Text {
                    objectName: "bridgeStatus"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: sidebar.hub.bridgeStatus
                    color: "white"
                    font.pointSize: Theme.pt(11.5)
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
        Text {
            text: "Brelmont tərəfindən hazırlanıb"
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pointSize: Theme.pt(11.5)
            font.weight: Font.Bold
        }
        Text { text: "Versiya " + sidebar.version; color: Qt.rgba(1, 1, 1, 0.4); font.pointSize: Theme.pt(10.5) }
    }
}
