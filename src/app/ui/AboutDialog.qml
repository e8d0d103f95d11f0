import QtQuick
import QtQuick.Layouts
import Quillet

// What Quillet is and how it works.
InfoDialog {
    id: about
    required property string version
    required property PrinterHub hub
    objectName: "aboutDialog"
    icon: "info_outline"
    heading: "Proqram haqqında"
    RowLayout {
        spacing: 12
        BrandMark { size: 46 }
        ColumnLayout {
            spacing: 2
            Text { text: "Brelmont Quillet"; color: Theme.ink; font.pointSize: Theme.pt(16); font.weight: Font.Bold }
            Text { text: "Versiya " + about.version; color: Theme.muted; font.pointSize: Theme.pt(12.5) }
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
                objectName: "howItWorks"
                label: "Necə işləyir"
                value: "POS → TCP 127.0.0.1:" + about.hub.lanBasePort + " (LAN) və ya HTTP :" + about.hub.bridgePort
                       + " (USB) → raw çap → bu proqram qəbul edib göstərir."
            }
            KeyValue { label: "Platformalar"; value: "Windows · macOS · Linux (Qt 6 ilə masaüstü tətbiq)" }
        }
    }
}
