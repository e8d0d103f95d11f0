import QtQuick
import QtQuick.Controls

// One live display per printer, flowing left to right and wrapping.
Item {
    id: screens
    required property var view // HubView

    // Replaced only when the set of printers changes, so that a print does not
    // rebuild every display and its pictures.
    property var printerIds: view.printerIds()
    Connections {
        target: screens.view
        function onRevisionChanged() {
            const ids = screens.view.printerIds();
            if (JSON.stringify(ids) !== JSON.stringify(screens.printerIds))
                screens.printerIds = ids;
        }
    }

    EmptyState {
        anchors.fill: parent
        visible: screens.printerIds.length === 0
        icon: "receipt_long"
        title: "Ekran göstəriləcək printer yoxdur"
        subtitle: "Əvvəlcə printer yarat"
    }

    ScrollView {
        id: screensScroll
        anchors.fill: parent
        visible: screens.printerIds.length > 0
        contentWidth: availableWidth
        ScrollBar.vertical: ThemedScrollBar {
            parent: screensScroll
            x: screensScroll.width - width
            height: screensScroll.availableHeight
        }
        Flow {
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20
            bottomPadding: 24
            Repeater {
                model: screens.printerIds
                PrinterDisplay {
                    required property var modelData
                    objectName: "display_" + modelData
                    view: screens.view
                    printerId: modelData
                }
            }
        }
    }
}
