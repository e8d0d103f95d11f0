import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The journal: totals, filters, the clear button and the entries.
Item {
    id: screen
    required property var hub
    required property var view // HubView

    // The filters live in this list and are gone when the section closes.
    readonly property var journal: view.newJournal()
    readonly property var printerIds: { view.revision; return view.printerIds(); }
    readonly property var totals: { view.revision; return view.totals(); }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            StatCard { Layout.fillWidth: true; objectName: "statTotal"; title: "Ümumi çap"; value: screen.totals.jobs; accent: Theme.accent; icon: "description" }
            StatCard { Layout.fillWidth: true; objectName: "statOk"; title: "Uğurlu"; value: screen.totals.okJobs; accent: Theme.success; icon: "check_circle_outline" }
            StatCard { Layout.fillWidth: true; objectName: "statFail"; title: "Xəta"; value: screen.totals.failJobs; accent: Theme.danger; icon: "error_outline" }
            StatCard { Layout.fillWidth: true; objectName: "statPrinters"; title: "Printer"; value: screen.totals.printers; accent: Theme.violet; icon: "print" }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [{ value: "all", label: "Hamısı" }, { value: "ok", label: "Uğurlu" }, { value: "err", label: "Xətalar" }]
                Rectangle {
                    required property var modelData
                    readonly property bool selected: screen.journal.filter === modelData.value
                    objectName: "seg_" + modelData.value
                    implicitWidth: segText.implicitWidth + 28
                    implicitHeight: 36
                    radius: 10
                    color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : Theme.surface
                    border.color: selected ? Theme.accent : Theme.line
                    Text {
                        id: segText
                        anchors.centerIn: parent
                        text: parent.modelData.label
                        color: parent.selected ? Theme.accentDark : Theme.muted
                        font.pointSize: Theme.pt(12.5)
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: screen.journal.filter = parent.modelData.value
                    }
                }
            }
            ComboBox {
                id: printerFilter
                objectName: "printerFilter"
                Layout.preferredWidth: 220
                textRole: "label"
                valueRole: "id"
                model: [{ id: 0, label: "Bütün printerlər" }].concat(
                    screen.printerIds.map(id => ({ id: id, label: screen.view.printer(id).label })))
                currentIndex: Math.max(0, indexOfValue(screen.journal.printerId))
                onActivated: screen.journal.printerId = currentValue
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "clearJournal"
                visible: screen.totals.jobs > 0
                flat: true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "cleaning_services"; size: 18; color: Theme.danger; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Jurnalı təmizlə"; color: Theme.danger; font.pointSize: Theme.pt(12.5); font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: screen.hub.clearJobs()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                objectName: "journalEmpty"
                anchors.fill: parent
                visible: screen.journal.count === 0
                icon: "description"
                title: "Jurnal boşdur"
                subtitle: "Çap əməliyyatları burada qeydə alınacaq"
            }
            ListView {
                id: list
                objectName: "journalList"
                anchors.fill: parent
                visible: screen.journal.count > 0
                clip: true
                spacing: 8
                model: screen.journal
                ScrollBar.vertical: ThemedScrollBar {}
                delegate: JournalRow { width: list.width - 12 }
            }
        }
    }
}
