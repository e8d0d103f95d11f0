import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// The form that creates a fake printer: name, connection type, paper width
// and, for a LAN printer, its profile.
Item {
    id: screen
    required property PrinterHub hub
    required property HubView view
    signal created
    signal notice(string text, color color, real width, int durationMs)

    // The form's own state, gone when the section closes.
    property int type: Quillet.PrinterType.lan
    property int paperMm: 80
    property int profile: Quillet.PrinterProfile.basic
    property int emulation: Quillet.Emulation.escpos
    readonly property bool full: hub.printerCount >= 20

    function create() {
        const error = screen.hub.createPrinter(nameField.text, screen.paperMm, screen.type, screen.profile);
        if (error) {
            screen.notice(error, Theme.danger, 0, 4000);
            return;
        }
        if (screen.type === Quillet.PrinterType.lan && screen.profile === Quillet.PrinterProfile.faithful)
            screen.hub.setEmulation(screen.hub.lastPrinterId(), screen.emulation);
        nameField.text = "";
        // Created, but its port may be taken: say so now, not only by the
        // pill on the list.
        const portError = screen.hub.listenError(screen.hub.lastPrinterId());
        if (portError)
            screen.notice("Printer yaradıldı, amma portu açılmadı: " + portError, Theme.warning, 440, 6000);
        else
            screen.notice("Printer yaradıldı və işə salındı ✓", Theme.success, 320, 4000);
        screen.created();
    }

    component Caption: Text {
        color: Theme.inkSecondary
        font.pointSize: Theme.pt(12.5)
        font.weight: Font.ExtraBold
        font.letterSpacing: 0.3
    }
    component TypeCard: Tappable {
        id: card
        ringTone: Theme.ink
        required property string iconName
        required property string heading
        required property string description
        required property bool selected
        Layout.fillWidth: true
        // Both cards as tall as the taller one.
        Layout.fillHeight: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 12
        color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : hovered ? Theme.surface : Theme.field
        border.color: selected ? Theme.accent : Theme.line
        border.width: selected ? 1.6 : 1
        ColumnLayout {
            id: cardColumn
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Icon { name: card.iconName; size: 20; color: card.selected ? Theme.accent : Theme.muted }
                Text {
                    Layout.fillWidth: true
                    text: card.heading
                    color: card.selected ? Theme.accentDark : Theme.ink
                    font.pointSize: Theme.pt(13.5)
                    font.weight: Font.Bold
                }
                Icon { objectName: "checkMark"; visible: card.selected; name: "check_circle"; size: 20; color: Theme.accent }
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: card.description
                color: Theme.muted
                font.pointSize: Theme.pt(12)
            }
        }
    }
    component PaperChip: Tappable {
        id: chip
        ringTone: Theme.ink
        required property string label
        required property bool selected
        implicitWidth: chipText.implicitWidth + 32
        implicitHeight: 36
        radius: 10
        color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : hovered ? Theme.surface : Theme.field
        border.color: selected ? Theme.accent : Theme.line
        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            color: chip.selected ? Theme.accentDark : Theme.muted
            font.pointSize: Theme.pt(13)
            font.weight: Font.Bold
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        Item {
            width: parent.width
            implicitHeight: card.implicitHeight + 48
            Rectangle {
                id: card
                x: (parent.width - width) / 2
                y: 24
                width: Math.min(640, parent.width - 48)
                implicitHeight: form.implicitHeight + 48
                radius: 18
                color: Theme.surface
                border.color: Theme.line

                ColumnLayout {
                    id: form
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 10

                    RowLayout {
                        spacing: 14
                        BrandMark { size: 40 }
                        ColumnLayout {
                            spacing: 2
                            Text { text: "Yeni saxta printer"; color: Theme.ink; font.pointSize: Theme.pt(18); font.weight: Font.ExtraBold }
                            Text {
                                objectName: "createCounter"
                                text: screen.hub.printerCount + " / 20 printer yaradılıb"
                                color: Theme.muted
                                font.pointSize: Theme.pt(12.5)
                            }
                        }
                    }
                    Item { width: 1; height: 6 }
                    Caption { text: "Printer adı" }
                    ThemedTextField {
                        id: nameField
                        objectName: "nameField"
                        Layout.fillWidth: true
                        placeholderText: "məs. Bar printeri, Mətbəx 2, Kassa..."
                        onAccepted: if (!screen.full) screen.create()
                    }
                    Item { width: 1; height: 4 }
                    Caption { text: "Bağlantı növü" }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        TypeCard {
                            objectName: "cardLan"
                            iconName: "lan"
                            heading: "LAN (Şəbəkə)"
                            description: "TCP " + screen.hub.lanBasePort + " — POS network rejimi. Tam işlək."
                            selected: screen.type === Quillet.PrinterType.lan
                            onTapped: screen.type = Quillet.PrinterType.lan
                        }
                        TypeCard {
                            objectName: "cardUsb"
                            iconName: "usb"
                            heading: "USB (Bridge)"
                            description: "Spoolgate :" + screen.hub.bridgePort + " emulyasiyası — POS USB rejimi."
                            selected: screen.type === Quillet.PrinterType.usb
                            onTapped: screen.type = Quillet.PrinterType.usb
                        }
                    }
                    Item { width: 1; height: 4 }
                    Caption { text: "Kağız eni" }
                    Row {
                        spacing: 10
                        PaperChip { objectName: "chip80"; label: "80 mm"; selected: screen.paperMm === 80; onTapped: screen.paperMm = 80 }
                        PaperChip { objectName: "chip58"; label: "58 mm"; selected: screen.paperMm === 58; onTapped: screen.paperMm = 58 }
                    }
                    Item { width: 1; height: 4; visible: screen.type === Quillet.PrinterType.lan }
                    Caption { text: "Profil"; visible: screen.type === Quillet.PrinterType.lan }
                    Row {
                        visible: screen.type === Quillet.PrinterType.lan
                        spacing: 10
                        PaperChip { objectName: "chipBasic"; label: "Sadə"; selected: screen.profile === Quillet.PrinterProfile.basic; onTapped: screen.profile = Quillet.PrinterProfile.basic }
                        PaperChip { objectName: "chipFaithful"; label: "Həqiqi printer"; selected: screen.profile === Quillet.PrinterProfile.faithful; onTapped: screen.profile = Quillet.PrinterProfile.faithful }
                    }
                    Caption { text: "Əmrlər"; visible: screen.type === Quillet.PrinterType.lan && screen.profile === Quillet.PrinterProfile.faithful }
                    Row {
                        visible: screen.type === Quillet.PrinterType.lan && screen.profile === Quillet.PrinterProfile.faithful
                        spacing: 10
                        PaperChip { objectName: "chipEscPos"; label: "ESC/POS"; selected: screen.emulation === Quillet.Emulation.escpos; onTapped: screen.emulation = Quillet.Emulation.escpos }
                        PaperChip { objectName: "chipStar"; label: "Star"; selected: screen.emulation === Quillet.Emulation.star; onTapped: screen.emulation = Quillet.Emulation.star }
                        PaperChip { objectName: "chipStarImpact"; label: "Star iki rəngli"; selected: screen.emulation === Quillet.Emulation.starImpact; onTapped: screen.emulation = Quillet.Emulation.starImpact }
                    }
                    Text {
                        objectName: "profileInfo"
                        visible: screen.type === Quillet.PrinterType.lan
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: screen.profile === Quillet.PrinterProfile.faithful
                              ? "Həqiqi printer kimi: status sorğularına cavab verir, kağızı, qapağı və kassa qutusu var."
                                + (screen.emulation === Quillet.Emulation.starImpact
                                   ? " Star iki rəngli: SP700 kimi qırmızı-qara lentli mətbəx printeri; vurğulanmış mətni (ESC 4) qırmızı çap edir."
                                   : "")
                              : "Yalnız qəbul edir və göstərir; POS-a heç nə cavab vermir."
                        color: Theme.muted
                        font.pointSize: Theme.pt(12)
                    }
                    Item { width: 1; height: 4 }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: infoRow.implicitHeight + 24
                        radius: 10
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.05)
                        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                        RowLayout {
                            id: infoRow
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Icon { Layout.alignment: Qt.AlignTop; name: "auto_awesome"; size: 18; color: Theme.accent }
                            Text {
                                objectName: "createInfo"
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: screen.type === Quillet.PrinterType.lan ? "Sistem avtomatik boş port təyin edəcək və dinləyicini işə salacaq."
                                                        : "Sistem USB emulyasiyasını (Spoolgate :" + screen.hub.bridgePort + ") avtomatik qaldıracaq."
                                color: Theme.inkSecondary
                                font.pointSize: Theme.pt(12.5)
                            }
                        }
                    }
                    // What the USB POS is pointed at, to copy into its settings.
                    RowLayout {
                        objectName: "bridgeUrlRow"
                        visible: screen.type === Quillet.PrinterType.usb
                        Layout.fillWidth: true
                        spacing: 8
                        Caption { text: "Bridge ünvanı" }
                        Text {
                            objectName: "bridgeUrl"
                            Layout.fillWidth: true
                            text: screen.hub.bridgeUrl
                            elide: Text.ElideRight
                            color: Theme.ink
                            font.family: Theme.monoFamily
                            font.pointSize: Theme.pt(12.5)
                        }
                        TextAction {
                            id: copyUrl
                            objectName: "copyBridgeUrl"
                            property bool done: false
                            iconName: done ? "check" : "content_copy"
                            label: done ? "Kopyalandı" : "Kopyala"
                            onClicked: {
                                screen.view.copyText(screen.hub.bridgeUrl);
                                done = true;
                                copyUrlDone.restart();
                            }
                            Timer { id: copyUrlDone; interval: 2000; onTriggered: copyUrl.done = false }
                        }
                    }
                    Item { width: 1; height: 4 }
                    ThemedButton {
                        id: createButton
                        ringRadius: 12
                        objectName: "createPrinter"
                        Layout.fillWidth: true
                        enabled: !screen.full
                        padding: 12
                        background: Rectangle { radius: 12; color: Theme.accent; opacity: createButton.enabled ? 1 : 0.45 }
                        contentItem: Row {
                            spacing: 8
                            leftPadding: (createButton.availableWidth - implicitWidth) / 2
                            Icon { name: "add"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                objectName: "createLabel"
                                text: screen.full ? "Limit dolub (20)" : "Printer yarat"
                                color: "white"
                                font.pointSize: Theme.pt(14)
                                font.weight: Font.Bold
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        onClicked: screen.create()
                    }
                }
            }
        }
    }
}
