import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// Both discoveries: the LAN scan and the system's printers, with their
// progress and results as the hub holds them.
Item {
    id: screen
    required property PrinterHub hub
    required property HubView view

    // Halves round up.
    readonly property int percent: Math.floor(hub.lanProgress * 100 + 0.5)

    component Panel: Rectangle {
        id: panel
        required property string iconName
        required property string heading
        required property string subtitle
        property alias action: actionSlot.data
        default property alias content: body.data
        Layout.fillWidth: true
        implicitHeight: panelColumn.implicitHeight + 40
        radius: 16
        color: Theme.surface
        border.color: Theme.line
        ColumnLayout {
            id: panelColumn
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    width: 40
                    height: 40
                    radius: 10
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                    Icon { anchors.centerIn: parent; name: panel.iconName; size: 22; color: Theme.accent }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; text: panel.heading; wrapMode: Text.Wrap; color: Theme.ink; font.pointSize: Theme.pt(15); font.weight: Font.Bold }
                    Text { objectName: "panelSubtitle"; Layout.fillWidth: true; text: panel.subtitle; wrapMode: Text.Wrap; color: Theme.muted; font.pointSize: Theme.pt(12.5) }
                }
                Item {
                    id: actionSlot
                    implicitWidth: childrenRect.width
                    implicitHeight: childrenRect.height
                }
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 8
            }
        }
    }
    component Hint: Rectangle {
        property alias text: hintText.text
        Layout.fillWidth: true
        implicitHeight: hintText.implicitHeight + 28
        radius: 10
        color: Theme.field
        border.color: Theme.line
        Text {
            id: hintText
            objectName: "hintText"
            x: 14
            y: 14
            width: parent.width - 28
            wrapMode: Text.WordWrap
            color: Theme.muted
            font.pointSize: Theme.pt(12.5)
        }
    }
    component ResultRow: Rectangle {
        id: result
        required property var entry // {kind, name, detail, driver}
        property string iconName: "lan"
        property color tone: Theme.success
        Layout.fillWidth: true
        implicitHeight: resultRow.implicitHeight + 24
        radius: 10
        color: Theme.field
        border.color: Theme.line
        RowLayout {
            id: resultRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            Icon { Layout.alignment: Qt.AlignTop; name: result.iconName; size: 22; color: result.tone }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { Layout.fillWidth: true; objectName: "resultName"; wrapMode: Text.Wrap; text: result.entry.name; color: Theme.ink; font.pointSize: Theme.pt(13.5); font.weight: Font.Bold }
                Text { Layout.fillWidth: true; objectName: "resultDetail"; wrapMode: Text.Wrap; text: result.entry.detail; color: Theme.muted; font.pointSize: Theme.pt(12) }
                Text {
                    objectName: "resultDriver"
                    Layout.fillWidth: true
                    visible: result.entry.driver !== undefined && result.entry.driver !== null
                    text: visible ? "Drayver: " + result.entry.driver : ""
                    wrapMode: Text.Wrap
                    color: Theme.faint
                    font.pointSize: Theme.pt(11.5)
                }
            }
        }
    }
    component BusyButton: ThemedButton {
        id: busyButton
        required property bool busy
        required property string iconName
        required property string label
        enabled: !busy
        padding: 10
        leftPadding: 14
        rightPadding: 14
        background: Rectangle { radius: 10; color: Theme.accent; opacity: busyButton.enabled ? 1 : 0.6 }
        contentItem: Row {
            spacing: 8
            BusyIndicator {
                visible: busyButton.busy
                running: visible
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                palette.dark: "white"
            }
            Icon { visible: !busyButton.busy; name: busyButton.iconName; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "buttonLabel"
                text: busyButton.label
                color: "white"
                font.pointSize: Theme.pt(13)
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20

            Panel {
                objectName: "lanPanel"
                iconName: "wifi_find"
                heading: "LAN printer axtarışı"
                subtitle: "Yerli şəbəkədə TCP 9100 portu açıq real printerləri tapır"
                action: BusyButton {
                    objectName: "lanScanButton"
                    busy: screen.hub.lanScanning
                    iconName: "search"
                    label: busy ? "Axtarılır " + screen.percent + "%" : "Şəbəkəni skan et"
                    onClicked: screen.hub.runLanScan()
                }
                ProgressBar {
                    objectName: "lanProgress"
                    visible: screen.hub.lanScanning
                    Layout.fillWidth: true
                    value: screen.hub.lanProgress
                }
                Hint {
                    objectName: "lanHint"
                    visible: !screen.hub.lanScanning && screen.view.lanResults.length === 0
                    text: "Skan nəticəsi burada görünəcək. (Öz saxta LAN printerlərin də tapıla bilər.)"
                }
                Repeater {
                    model: screen.hub.lanScanning ? [] : screen.view.lanResults
                    ResultRow { required property var modelData; objectName: "lanResult"; entry: modelData }
                }
            }

            Panel {
                objectName: "systemPanel"
                iconName: "usb"
                heading: "USB / Sistem printerləri və drayverlər"
                subtitle: "OS-də quraşdırılmış printerlər və onların drayverləri"
                action: BusyButton {
                    objectName: "systemScanButton"
                    busy: screen.hub.systemLoading
                    enabled: !busy && screen.hub.systemListingAvailable
                    iconName: "refresh"
                    label: busy ? "Yüklənir..." : "Printerləri tap"
                    onClicked: screen.hub.runSystemScan()
                }
                Hint {
                    objectName: "systemHint"
                    visible: screen.view.systemPrinters.length === 0
                    text: !screen.hub.systemListingAvailable
                          ? "Bu sistemdə quraşdırılmış printerlərin siyahısını almaq mümkün deyil."
                          : screen.hub.systemListed && !screen.hub.systemLoading ? "Quraşdırılmış printer tapılmadı"
                          : "Sistemdə quraşdırılmış printerlər (USB, şəbəkə, virtual) və drayver adları burada görünəcək."
                }
                Repeater {
                    model: screen.view.systemPrinters
                    ResultRow {
                        required property var modelData
                        objectName: "systemResult"
                        entry: modelData
                        iconName: modelData.kind === "usb" ? "usb" : "print"
                        tone: modelData.kind === "usb" ? "#6366F1" : "#64748B"
                    }
                }
            }
        }
    }
}
