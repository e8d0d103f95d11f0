import QtQuick
import QtQuick.Controls
import Quillet

// One live display per printer, flowing left to right and wrapping.
Item {
    id: screens
    required property HubView view

    EmptyState {
        anchors.fill: parent
        visible: screens.view.printers.count === 0
        icon: "receipt_long"
        title: "Ekran göstəriləcək printer yoxdur"
        subtitle: "Əvvəlcə printer yarat"
    }

    ScrollView {
        id: screensScroll
        anchors.fill: parent
        visible: screens.view.printers.count > 0
        contentWidth: availableWidth
        ScrollBar.vertical: ThemedScrollBar {
            parent: screensScroll
            x: screensScroll.width - width
            height: screensScroll.availableHeight
        }
        Column {
            x: 24
            y: 16
            width: parent.width - 48
            spacing: 12
            Row {
                spacing: 8
                Text {
                    text: "Çek ölçüsü"
                    color: Theme.inkSecondary
                    font.pointSize: Theme.pt(12.5)
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
                ZoomControl { view: screens.view }
            }
            Flow {
                width: parent.width
                spacing: 20
                bottomPadding: 24
                Repeater {
                    // A print changes its display's roles; only a new or
                    // deleted printer adds or removes a display.
                    model: screens.view.printers
                    PrinterDisplay {
                        objectName: "display_" + printerId
                        view: screens.view
                    }
                }
            }
        }
    }
}
