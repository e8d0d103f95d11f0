import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// Every fake printer with its target, mode and count, and what can be done to it.
Item {
    id: screen
    required property PrinterHub hub
    required property HubView view
    signal create
    signal notice(string text, color color, real width, int durationMs)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        SectionTitle {
            Layout.fillWidth: true
            title: "Saxta printerlər"
            count: screen.view.printers.count
            action: ThemedButton {
                objectName: "createButton"
                padding: 10
                background: Rectangle { radius: 10; color: Theme.accent }
                contentItem: Row {
                    spacing: 6
                    Icon { name: "add"; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Yeni Printer Yarad"; color: "white"; font.weight: Font.Bold; font.pointSize: Theme.pt(13); anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: screen.create()
            }
        }

        AddressModeBar {
            objectName: "addressModeBar"
            Layout.fillWidth: true
            visible: screen.view.printers.count > 0
            hub: screen.hub
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                objectName: "printersEmpty"
                anchors.fill: parent
                visible: screen.view.printers.count === 0
                icon: "print_disabled"
                title: "Hələ printer yoxdur"
                subtitle: "\"Yeni Printer Yarad\" ilə ilk saxta printeri əlavə et"
            }
            ListView {
                id: list
                anchors.fill: parent
                // The scrollbar stands in the page's margin, so that the rows
                // end where the controls above them do.
                anchors.rightMargin: -12
                visible: screen.view.printers.count > 0
                clip: true
                spacing: 8
                model: screen.view.printers
                ScrollBar.vertical: ThemedScrollBar {}
                delegate: PrinterRow {
                    objectName: "row_" + printerId
                    width: list.width - 12
                    hub: screen.hub
                    view: screen.view
                    onCopied: target => screen.notice(target + " kopyalandı", Theme.ink, 0, 1000)
                }
            }
        }
    }
}
