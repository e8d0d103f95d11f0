import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// The journal: totals, filters, the clear button and the entries.
Item {
    id: screen
    required property PrinterHub hub
    required property HubView view
    signal notice(string text, color color, real width, int durationMs, string actionText, var action)
    // A narrow window gives the toolbar's actions their short names.
    readonly property bool compact: width < 900

    // Empties the journal at once; the notice offers to put it back.
    // The notice outlives the screen when the user moves on: its action
    // holds the hub, not the screen.
    function clearJournal() {
        const hub = screen.hub;
        const count = hub.jobCount;
        hub.clearJobsKeepingUndo();
        screen.notice(count + " çap silindi", Theme.ink, 420, 8000, "Geri qaytar", () => hub.undoClear());
    }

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
                Tappable {
                    id: segment
                    required property var modelData
                    readonly property bool selected: journal.filter === modelData.value
                    objectName: "seg_" + modelData.value
                    ringTone: Theme.ink
                    implicitWidth: segText.implicitWidth + 28
                    implicitHeight: 36
                    radius: 10
                    color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : hovered ? Theme.field : Theme.surface
                    border.color: selected ? Theme.accent : Theme.line
                    onTapped: journal.filter = modelData.value
                    Text {
                        id: segText
                        anchors.centerIn: parent
                        text: segment.modelData.label
                        color: segment.selected ? Theme.accentDark : Theme.muted
                        font.pointSize: Theme.pt(12.5)
                        font.weight: Font.DemiBold
                    }
                }
            }
            ThemedComboBox {
                id: printerFilter
                objectName: "printerFilter"
                Layout.fillWidth: true
                Layout.minimumWidth: 120
                Layout.maximumWidth: 240
                textRole: "label"
                valueRole: "printerId"
                model: screen.view.printerChoices
                currentIndex: Math.max(0, indexOfValue(journal.printerId))
                onActivated: journal.printerId = currentValue
            }
            Item { Layout.fillWidth: true }
            TextAction {
                objectName: "clearJournal"
                visible: screen.hub.jobCount > 0
                iconName: "cleaning_services"
                label: screen.compact ? "Təmizlə" : "Jurnalı təmizlə"
                tone: Theme.danger
                onClicked: screen.clearJournal()
            }
            TextAction {
                id: exportButton
                objectName: "exportJournal"
                visible: journal.count > 0
                property string doneText: ""
                iconName: "file_download"
                label: doneText !== "" ? doneText : screen.compact ? "İxrac et" : "Jurnalı ixrac et"
                reserve: screen.compact ? [] : ["Jurnalı ixrac et", "İxrac edildi ✓", "İxrac alınmadı"]
                onClicked: exportDialog.open()
                SaveDialog {
                    id: exportDialog
                    objectName: "exportDialog"
                    title: "Jurnalı ixrac et"
                    suggestedName: "jurnal-" + Qt.formatDate(new Date(), "yyyy-MM-dd") + ".jsonl"
                    kind: "JSON Lines"
                    suffix: "jsonl"
                    onAccepted: file => {
                        exportButton.doneText = screen.view.exportJournal(file, journal.filter, journal.printerId)
                            ? "İxrac edildi ✓" : "İxrac alınmadı";
                        exportDone.restart();
                    }
                }
                Timer {
                    id: exportDone
                    interval: 2000
                    onTriggered: exportButton.doneText = ""
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // An empty journal, or one whose entries the filters all hide.
            EmptyState {
                id: journalEmpty
                objectName: "journalEmpty"
                readonly property bool filtered: screen.hub.jobCount > 0
                anchors.fill: parent
                visible: journal.count === 0
                icon: filtered ? "filter_alt_off" : "description"
                title: filtered ? "Filtrə uyğun çap yoxdur" : "Jurnal boşdur"
                subtitle: filtered ? "Jurnalda " + screen.hub.jobCount + " çap var, amma seçilmiş filtr hamısını gizlədir"
                                   : "Çap əməliyyatları burada qeydə alınacaq"
                TextAction {
                    objectName: "resetFilters"
                    visible: journalEmpty.filtered
                    outlined: true
                    iconName: "filter_alt_off"
                    label: "Filtri sıfırla"
                    onClicked: {
                        journal.filter = "all";
                        journal.printerId = 0;
                    }
                }
            }
            ListView {
                id: list
                objectName: "journalList"
                anchors.fill: parent
                // The scrollbar stands in the page's margin, so that the rows
                // end where the controls above them do.
                anchors.rightMargin: -12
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
