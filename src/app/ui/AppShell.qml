import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window's frame: the sidebar, the top bar and the current section's
// screen. The current section is the shell's only state; everything else is
// read from the hub.
Item {
    id: shell
    required property var hub
    required property var view
    property string section: "printers"

    readonly property var sections: [
        { key: "create", label: "Yeni Printer Yarad", subtitle: "Yeni LAN və ya USB saxta printer əlavə et", icon: "add_circle_outline" },
        { key: "printers", label: "Saxta Printerlər", subtitle: "Yaradılmış printerlərin siyahısı və idarəsi", icon: "print" },
        { key: "screens", label: "Printer Ekranı", subtitle: "Hər printerin çek ölçüsündə canlı ekranı", icon: "receipt_long" },
        { key: "journal", label: "Jurnal", subtitle: "Bütün çap əməliyyatları — cəm və tək-tək analiz", icon: "article" },
        { key: "discover", label: "Kəşf et", subtitle: "LAN printer axtarışı və sistem/USB printerləri", icon: "travel_explore" }
    ]
    readonly property var current: sections.find(s => s.key === section)

    // Hub values, read again at each refresh of the view (at most once a frame).
    readonly property var counts: { view.revision; return view.totals(); }

    function go(key) {
        section = key;
    }

    // One transient notice at a time at the bottom of the shell.
    function notify(text, color, width, durationMs) {
        notice.text = text;
        notice.color = color;
        notice.width = width > 0 ? width : Math.min(480, shell.width - 300);
        noticeTimer.interval = durationMs;
        noticeTimer.restart();
        notice.visible = true;
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Sidebar
        Rectangle {
            objectName: "sidebar"
            Layout.preferredWidth: 272
            Layout.fillHeight: true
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
                        selected: shell.section === modelData.key
                        count: modelData.key === "printers" ? shell.counts.printers
                             : modelData.key === "journal" ? shell.counts.jobs : -1
                        onTapped: shell.go(modelData.key)
                    }
                }

                Item { Layout.fillHeight: true }

                Rectangle {
                    id: bridgeBox
                    objectName: "bridgeBox"
                    readonly property color tone: shell.counts.bridgeRunning ? Theme.success : Theme.warning
                    visible: shell.counts.usbPrinters > 0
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
                            text: shell.counts.bridgeStatus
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
                Text { text: "Versiya 1.7.0"; color: Qt.rgba(1, 1, 1, 0.4); font.pointSize: Theme.pt(10.5) }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Top bar
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 70
                color: Theme.surface
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "topTitle"
                            Layout.fillWidth: true
                            text: shell.current.label
                            color: Theme.ink
                            font.pointSize: Theme.pt(17)
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: "topSubtitle"
                            Layout.fillWidth: true
                            text: shell.current.subtitle
                            color: Theme.muted
                            font.pointSize: Theme.pt(12.5)
                        }
                    }
                    Row {
                        spacing: 10
                        TopButton {
                            objectName: "aboutButton"
                            iconName: "info_outline"
                            label: "Proqram haqqında"
                            onClicked: aboutDialog.open()
                        }
                        TopButton {
                            objectName: "contactButton"
                            iconName: "mail_outline"
                            label: "Əlaqə"
                            onClicked: contactDialog.open()
                        }
                    }
                }
            }

            // Body: built afresh for every section shown.
            Loader {
                objectName: "body"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: shell.section === "create" ? createBody
                               : shell.section === "printers" ? printersBody
                               : shell.section === "screens" ? screensBody
                               : shell.section === "journal" ? journalBody
                               : discoverBody
            }
        }
    }

    Component {
        id: discoverBody
        DiscoverScreen { hub: shell.hub; view: shell.view }
    }
    Component {
        id: createBody
        CreateScreen {
            hub: shell.hub
            view: shell.view
            onCreated: shell.go("printers")
            onNotice: (text, color, width, durationMs) => shell.notify(text, color, width, durationMs)
        }
    }
    Component {
        id: printersBody
        PrintersScreen {
            hub: shell.hub
            view: shell.view
            onCreate: shell.go("create")
            onNotice: (text, color, width, durationMs) => shell.notify(text, color, width, durationMs)
        }
    }
    Component {
        id: screensBody
        PrinterScreensView { view: shell.view }
    }
    Component {
        id: journalBody
        JournalScreen { hub: shell.hub; view: shell.view }
    }

    Rectangle {
        id: notice
        objectName: "notice"
        property alias text: noticeText.text
        visible: false
        z: 10
        x: 272 + (shell.width - 272 - width) / 2
        y: shell.height - height - 24
        height: noticeText.implicitHeight + 24
        radius: 10
        Text {
            id: noticeText
            objectName: "noticeText"
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "white"
            font.pointSize: Theme.pt(13)
            font.weight: Font.DemiBold
        }
        Timer {
            id: noticeTimer
            onTriggered: notice.visible = false
        }
    }

    InfoDialog {
        id: aboutDialog
        objectName: "aboutDialog"
        parent: Overlay.overlay
        icon: "info_outline"
        heading: "Proqram haqqında"
        RowLayout {
            spacing: 12
            BrandMark { size: 46 }
            ColumnLayout {
                spacing: 2
                Text { text: "Brelmont Quillet"; color: Theme.ink; font.pointSize: Theme.pt(16); font.weight: Font.Bold }
                Text { text: "Versiya 1.7.0"; color: Theme.muted; font.pointSize: Theme.pt(12.5) }
            }
        }
        Paragraph { text: "Restoran POS printerlərini emulyasiya edən test və diaqnostika aləti" }
        Bullet { text: "Restoran POS-un şəbəkə (LAN) və USB printerlərini emulyasiya edir." }
        Bullet { text: "20-yə qədər saxta printer — çaplar real vaxtda çek görünüşündə göstərilir." }
        Bullet { text: "ESC/POS baytları avtomatik dekod olunur; xətalar və bütün əməliyyatlar jurnalda saxlanır." }
        Bullet { text: "POS ilə heç bir kod əlaqəsi yoxdur — sırf şəbəkə/HTTP emulyasiyası." }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: howItWorks.implicitHeight + 24
            radius: 10
            color: Theme.field
            border.color: Theme.line
            ColumnLayout {
                id: howItWorks
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                KeyValue {
                    label: "Necə işləyir"
                    value: "POS → TCP 127.0.0.1:9100 (LAN) və ya HTTP :9555 (USB) → raw çap → bu proqram qəbul edib göstərir."
                }
                KeyValue { label: "Platformalar"; value: "Windows · macOS · Linux (Qt 6 ilə masaüstü tətbiq)" }
            }
        }
    }

    InfoDialog {
        id: contactDialog
        objectName: "contactDialog"
        parent: Overlay.overlay
        icon: "mail_outline"
        heading: "Əlaqə"
        Paragraph { text: "Suallar, təkliflər və dəstək üçün Brelmont komandası ilə əlaqə saxlayın." }
        KeyValue { label: "Developer"; value: "Brelmont" }
        KeyValue { label: "E-poçt"; value: "support@brelmont.example" }
        KeyValue { label: "Veb"; value: "https://brelmont.example" }
        KeyValue { label: "Dəstək"; value: "7/24 texniki dəstək" }
        Paragraph { text: "Bu alət daxili istifadə üçün nəzərdə tutulub — restoran POS printer marşrutlaşmasını sınamaq və diaqnostika üçün." }
    }
}
