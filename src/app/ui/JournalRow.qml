import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// One journal entry: a header that opens a panel with the receipt, the notes
// and the hex dump.
Rectangle {
    id: row
    required property bool ok
    required property string printerType
    required property string printerLabel
    required property string summary
    required property string time
    required property string preciseTime
    required property int byteCount
    required property var ticket
    required property string hex
    required property int lineCount
    required property bool cut
    required property var notes
    // The paper of the printer the entry came to, for its printout.
    required property int paperMm
    required property int seq
    required property bool hasRaw
    required property HubView view
    required property PrinterHub hub

    // What its files are suggested to be called: "kassa-printeri-42".
    readonly property string fileName: view.fileNameFor(printerLabel, seq)
    property bool expanded: false
    property bool showHex: false

    // A row that scrolled out is kept and shown again for another entry,
    // which opens closed.
    ListView.onReused: {
        expanded = false;
        showHex = false;
    }

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.surface
    border.color: Theme.line

    ColumnLayout {
        id: column
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 12

        // Header: tapping it opens or closes the panel.
        Tappable {
            objectName: "rowHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            radius: 8
            color: "transparent"
            onTapped: row.expanded = !row.expanded
            RowLayout {
                id: header
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 12
                Rectangle {
                    readonly property color tone: row.ok ? Theme.success : Theme.danger
                    width: 34
                    height: 34
                    radius: 10
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
                    Icon { anchors.centerIn: parent; name: row.ok ? "check" : "close"; size: 20; color: parent.tone }
                }
                Rectangle {
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: typeText.implicitWidth + 12
                    implicitHeight: 20
                    radius: 6
                    color: Theme.field
                    border.color: Theme.line
                    Text {
                        id: typeText
                        anchors.centerIn: parent
                        text: row.printerType
                        color: Theme.muted
                        font.pointSize: Theme.pt(10.5)
                        font.weight: Font.Bold
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "rowLabel"
                        Layout.fillWidth: true
                        text: row.printerLabel
                        elide: Text.ElideRight
                        color: Theme.ink
                        font.pointSize: Theme.pt(13.5)
                        font.weight: Font.Bold
                        HoverHandler { id: labelHover }
                        Tip { objectName: "labelTip"; visible: labelHover.hovered && parent.truncated; text: row.printerLabel }
                    }
                    Text {
                        objectName: "rowSummary"
                        Layout.fillWidth: true
                        text: row.summary
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: row.ok ? Theme.muted : Theme.danger
                        font.pointSize: Theme.pt(12)
                    }
                }
                // The entry's number and the milliseconds tell the prints
                // of one second apart.
                ColumnLayout {
                    spacing: 2
                    Row {
                        Layout.alignment: Qt.AlignRight
                        Text {
                            id: rowTime
                            objectName: "rowTime"
                            text: row.time
                            color: Theme.faint
                            font.family: Theme.monoFamily
                            font.pointSize: Theme.pt(11.5)
                        }
                        Text {
                            objectName: "rowMillis"
                            text: row.preciseTime.slice(row.time.length)
                            color: Theme.faint
                            font.family: Theme.monoFamily
                            font.pointSize: Theme.pt(10)
                            anchors.baseline: rowTime.baseline
                        }
                    }
                    Row {
                        Layout.alignment: Qt.AlignRight
                        spacing: 6
                        Text {
                            objectName: "rowSeq"
                            text: "#" + row.seq
                            color: Theme.muted
                            font.pointSize: Theme.pt(11)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "rowBytes"
                            text: row.byteCount + " bayt"
                            color: Theme.faint
                            font.pointSize: Theme.pt(11)
                        }
                    }
                }
                Icon { name: row.expanded ? "expand_less" : "expand_more"; size: 22; color: Theme.muted }
            }
        }

        // The panel.
        ColumnLayout {
            visible: row.expanded
            Layout.fillWidth: true
            spacing: 10
            ZoomControl {
                visible: row.expanded && !row.ticket.empty
                view: row.view
            }
            Loader {
                active: row.expanded && !row.ticket.empty
                visible: active
                sourceComponent: ReceiptPreview { ticket: row.ticket; paperMm: 80; zoom: row.view.receiptZoom / 100 }
            }
            Flow {
                Layout.fillWidth: true
                visible: row.notes.length > 0
                spacing: 6
                Repeater {
                    model: row.notes
                    Pill {
                        required property string modelData
                        objectName: "notePill"
                        text: modelData
                        color: Theme.violet
                        background: Qt.rgba(Theme.violet.r, Theme.violet.g, Theme.violet.b, 0.08)
                    }
                }
            }
            // When it came, to the millisecond: a burst of prints in one
            // second is told apart here.
            Text {
                objectName: "rowPreciseTime"
                text: "Vaxt: " + row.preciseTime
                color: Theme.muted
                font.family: Theme.monoFamily
                font.pointSize: Theme.pt(11.5)
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "rowInfo"
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    rightPadding: 10
                    text: row.lineCount + " sətir" + (row.cut ? " · kağız kəsildi ✂" : "")
                    color: Theme.muted
                    font.pointSize: Theme.pt(12.5)
                }
                ReceiptActions {
                    visible: !row.ticket.empty
                    view: row.view
                    ticket: row.ticket
                    paperMm: row.paperMm
                    fileName: row.fileName
                }
                TextAction {
                    objectName: "saveRaw"
                    visible: row.hasRaw
                    iconName: "save_alt"
                    label: rawDialog.doneText !== "" ? rawDialog.doneText : "Baytları saxla"
                    reserve: ["Baytları saxla", "Saxlanıldı ✓", "Saxlamaq alınmadı"]
                    onClicked: {
                        rawDialog.seq = row.seq;
                        rawDialog.open();
                    }
                    SaveDialog {
                        id: rawDialog
                        objectName: "rawDialog"
                        property string doneText: ""
                        // The entry it was opened for: a row scrolled away is shown again for another.
                        property int seq: 0
                        title: "Baytları saxla"
                        suggestedName: row.fileName + "." + suffix
                        kind: row.printerType === "USB" ? "JSON" : "ESC/POS"
                        suffix: row.printerType === "USB" ? "json" : "bin"
                        onAccepted: file => {
                            doneText = row.view.saveRaw(rawDialog.seq, file) ? "Saxlanıldı ✓" : "Saxlamaq alınmadı";
                            rawDone.restart();
                        }
                    }
                    Timer {
                        id: rawDone
                        interval: 2000
                        onTriggered: rawDialog.doneText = ""
                    }
                }
                TextAction {
                    id: resendButton
                    objectName: "resendButton"
                    visible: row.hasRaw
                    iconName: "replay"
                    label: "Yenidən göndər"
                    onClicked: {
                        resendMenu.targets = row.view.resendTargets(row.seq);
                        resendMenu.popup(resendButton, 0, resendButton.height + 4);
                    }
                    ThemedMenu {
                        id: resendMenu
                        objectName: "resendMenu"
                        property var targets: []
                        Repeater {
                            model: resendMenu.targets
                            ThemedMenuItem {
                                required property var modelData
                                objectName: "resendTo_" + modelData.printerId
                                text: modelData.label
                                detail: modelData.target
                                onTriggered: row.hub.resend(row.seq, modelData.printerId)
                            }
                        }
                    }
                }
                TextAction {
                    objectName: "hexButton"
                    visible: row.hex.length > 0
                    iconName: row.showHex ? "visibility_off" : "code"
                    label: row.showHex ? "Hex gizlət" : "Hex bax"
                    onClicked: row.showHex = !row.showHex
                }
            }
            Rectangle {
                visible: row.showHex && row.hex.length > 0
                Layout.fillWidth: true
                implicitHeight: hexText.implicitHeight + 24
                radius: 10
                color: Theme.night
                TextEdit {
                    id: hexText
                    objectName: "hexText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: row.showHex ? row.hex : ""
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.NoWrap
                    color: Theme.hexText
                    selectionColor: Theme.accent
                    font.family: Theme.monoFamily
                    font.pointSize: Theme.pt(11)
                    // The platform's usual menu for a text that can be copied.
                    MouseArea {
                        id: hexArea
                        objectName: "hexMenuArea"
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        cursorShape: Qt.IBeamCursor
                        onClicked: mouse => hexMenu.popup(hexArea, mouse.x, mouse.y)
                    }
                    ThemedMenu {
                        id: hexMenu
                        objectName: "hexMenu"
                        ThemedMenuItem {
                            objectName: "hexCopy"
                            text: "Kopyala"
                            enabled: hexText.selectedText.length > 0
                            onTriggered: hexText.copy()
                        }
                        ThemedMenuItem {
                            objectName: "hexSelectAll"
                            text: "Hamısını seç"
                            onTriggered: hexText.selectAll()
                        }
                    }
                }
            }
        }
    }
}
