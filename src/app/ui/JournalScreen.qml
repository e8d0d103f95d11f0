import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quillet

// The journal: totals, filters, the clear button and the entries.
Item {
    id: screen
    required property PrinterHub hub
    required property HubView view

    // The filters live as long as the screen and are gone when the section closes.
    JournalFilterModel {
        id: journal
        sourceModel: screen.view.journal
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            StatCard { Layout.fillWidth: true; objectName: "statTotal"; title: "Ümumi çap"; value: screen.hub.jobCount; accent: Theme.accent; icon: "description" }
            StatCard { Layout.fillWidth: true; objectName: "statOk"; title: "Uğurlu"; value: screen.hub.okJobs; accent: Theme.success; icon: "check_circle_outline" }
            StatCard { Layout.fillWidth: true; objectName: "statFail"; title: "Xəta"; value: screen.hub.failJobs; accent: Theme.danger; icon: "error_outline" }
            StatCard { Layout.fillWidth: true; objectName: "statPrinters"; title: "Printer"; value: screen.hub.printerCount; accent: Theme.violet; icon: "print" }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [{ value: "all", label: "Hamısı" }, { value: "ok", label: "Uğurlu" }, { value: "err", label: "Xətalar" }]
                Rectangle {
                    required property var modelData
                    readonly property bool selected: journal.filter === modelData.value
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
                        onClicked: journal.filter = parent.modelData.value
                    }
                }
            }
            ComboBox {
                id: printerFilter
                objectName: "printerFilter"
                Layout.preferredWidth: 220
                textRole: "label"
                valueRole: "printerId"
                model: screen.view.printerChoices
                currentIndex: Math.max(0, indexOfValue(journal.printerId))
                onActivated: journal.printerId = currentValue
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "clearJournal"
                visible: screen.hub.jobCount > 0
                flat: true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "cleaning_services"; size: 18; color: Theme.danger; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Jurnalı təmizlə"; color: Theme.danger; font.pointSize: Theme.pt(12.5); font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: screen.hub.clearJobs()
            }
            Button {
                id: exportButton
                objectName: "exportJournal"
                visible: journal.count > 0
                flat: true
                property string doneText: ""
                contentItem: Row {
                    spacing: 6
                    Icon { name: "file_download"; size: 18; color: Theme.accentDark; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: exportButton.doneText !== "" ? exportButton.doneText : "Jurnalı ixrac et"; color: Theme.accentDark; font.pointSize: Theme.pt(12.5); font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: exportDialog.open()
                FileDialog {
                    id: exportDialog
                    objectName: "exportDialog"
                    fileMode: FileDialog.SaveFile
                    nameFilters: ["JSON Lines (*.jsonl)"]
                    defaultSuffix: "jsonl"
                    onAccepted: exportButton.doneText = screen.view.exportJournal(selectedFile, journal.filter, journal.printerId)
                                ? "İxrac edildi ✓" : "İxrac alınmadı"
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            EmptyState {
                objectName: "journalEmpty"
                anchors.fill: parent
                visible: journal.count === 0
                icon: "description"
                title: "Jurnal boşdur"
                subtitle: "Çap əməliyyatları burada qeydə alınacaq"
            }
            ListView {
                id: list
                objectName: "journalList"
                anchors.fill: parent
                visible: journal.count > 0
                clip: true
                spacing: 8
                model: journal
                // New entries arrive at the top many times a second; rows that
                // leave the view are kept for them rather than built anew.
                reuseItems: true
                ScrollBar.vertical: ThemedScrollBar {}
                delegate: JournalRow { width: list.width - 12; view: screen.view; hub: screen.hub }
            }
        }
    }
}
