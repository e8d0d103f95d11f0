import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// One printer's live display: name, address, count, the banner of a fresh
// print and the newest receipt.
Rectangle {
    id: display
    required property HubView view
    // The printer's values, as the list's roles.
    required property int printerId
    required property int type
    required property string label
    required property int paperMm
    required property string address
    required property int mode
    required property int jobCount
    required property int profile
    required property int emulation
    required property int paper
    required property int cover
    required property int drawer
    // Prints a slow printer holds in their delay before it reads them.
    required property int slowWaiting
    required property int heldBytes
    // The newest entry as {ok, note, time (hh:mm:ss), fresh, ticket}; empty without one.
    required property var lastJob

    readonly property var job: lastJob
    readonly property bool hasJob: job.ticket !== undefined
    readonly property real zoom: view.receiptZoom / 100
    readonly property real paperWidth: (paperMm === 58 ? 204 : 272) * zoom + 28
    readonly property bool faithful: type === Quillet.PrinterType.lan && profile === Quillet.PrinterProfile.faithful
    // Paper out or cover open: the printer answers but prints nothing.
    readonly property bool halted: paper === Quillet.PaperState.out || cover === Quillet.CoverState.open
    readonly property var style: Theme.printerStyle(mode, faithful, paper, cover)
    readonly property bool ready: mode === Quillet.PrinterMode.online && !(faithful && halted)

    width: paperWidth + 28
    implicitHeight: content.implicitHeight + 28
    radius: 14
    color: Theme.night

    ColumnLayout {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Icon { name: display.type === Quillet.PrinterType.usb ? "usb" : "lan"; size: 18; color: "white" }
            Text {
                objectName: "displayLabel"
                Layout.fillWidth: true
                text: display.label
                elide: Text.ElideRight
                color: "white"
                font.pointSize: Theme.pt(13.5)
                font.weight: Font.Bold
                HoverHandler { id: labelHover }
                Tip { objectName: "labelTip"; visible: labelHover.hovered && parent.truncated; text: display.label }
            }
            Rectangle {
                objectName: "displayProfile"
                visible: display.faithful
                implicitWidth: displayProfileText.implicitWidth + 10
                implicitHeight: 18
                radius: 5
                color: Qt.rgba(1, 1, 1, 0.12)
                Text {
                    id: displayProfileText
                    objectName: "displayProfileText"
                    anchors.centerIn: parent
                    text: display.emulation === Quillet.Emulation.star ? "Həqiqi printer · Star"
                          : display.emulation === Quillet.Emulation.starImpact ? "Həqiqi printer · Star iki rəngli" : "Həqiqi printer"
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pointSize: Theme.pt(10)
                    font.weight: Font.Bold
                }
            }
            Rectangle {
                objectName: "statusDot"
                width: 9
                height: 9
                radius: 4.5
                color: display.style.color
            }
        }
        // What keeps the printer from printing, where it is not simply online.
        Text {
            objectName: "displayStatus"
            visible: !display.ready
            Layout.fillWidth: true
            text: display.style.label
            elide: Text.ElideRight
            color: Qt.lighter(display.style.color, 1.35)
            font.pointSize: Theme.pt(11.5)
            font.weight: Font.Bold
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "displayAddress"
                Layout.fillWidth: true
                text: display.paperMm + "mm · " + display.address
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.5)
                font.family: Theme.monoFamily
                font.pointSize: Theme.pt(11)
            }
            Text {
                objectName: "displayCount"
                text: display.jobCount + " çek"
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pointSize: Theme.pt(11.5)
                font.weight: Font.Bold
            }
        }

        Text {
            objectName: "displayState"
            visible: display.faithful
            Layout.fillWidth: true
            text: "Kağız: " + (display.paper === Quillet.PaperState.ok ? "var"
                               : display.paper === Quillet.PaperState.nearEnd ? "azalır" : "bitib")
                  + " · Qapaq: " + (display.cover === Quillet.CoverState.open ? "açıq" : "bağlı")
                  + " · Qutu: " + (display.drawer === Quillet.DrawerState.open ? "açıq" : "bağlı")
            elide: Text.ElideRight
            color: display.halted ? "#ff8a80" : display.paper === Quillet.PaperState.nearEnd ? "#ffd180"
                                                                                            : Qt.rgba(1, 1, 1, 0.6)
            font.pointSize: Theme.pt(11)
            font.weight: display.halted ? Font.Bold : Font.Normal
        }

        Rectangle {
            objectName: "banner"
            readonly property color tone: display.job.ok ? Theme.success : Theme.danger
            visible: display.hasJob && display.job.fresh
            Layout.fillWidth: true
            implicitHeight: 32
            radius: 8
            color: Qt.rgba(tone.r, tone.g, tone.b, 0.18)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 6
                Icon { name: display.job.ok ? "fiber_new" : "warning_amber"; size: 18; color: parent.parent.tone }
                Text {
                    objectName: "bannerText"
                    Layout.fillWidth: true
                    text: display.job.ok ? "Yeni çek gəldi" : "Xəta: çap alınmadı"
                    color: parent.parent.tone
                    font.pointSize: Theme.pt(12)
                    font.weight: Font.Bold
                }
                Text {
                    text: display.hasJob ? display.job.time : ""
                    color: parent.parent.tone
                    font.family: Theme.monoFamily
                    font.pointSize: Theme.pt(11)
                }
            }
        }

        // A slow printer is holding a print: without this the 4 s look
        // like nothing happening.
        Rectangle {
            objectName: "slowWaiting"
            visible: display.slowWaiting > 0
            Layout.fillWidth: true
            implicitHeight: 32
            radius: 8
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.18)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8
                BusyIndicator {
                    running: parent.parent.visible
                    implicitWidth: 18
                    implicitHeight: 18
                    palette.dark: Theme.warning
                }
                Text {
                    objectName: "slowWaitingText"
                    Layout.fillWidth: true
                    text: display.slowWaiting > 1 ? display.slowWaiting + " çap gözlədilir (yavaş rejim, 4 san)"
                                                  : "Çap gözlədilir (yavaş rejim, 4 san)"
                    elide: Text.ElideRight
                    color: Theme.warning
                    font.pointSize: Theme.pt(12)
                    font.weight: Font.Bold
                }
            }
        }

        // Off-line by its state (paper out, cover open), the printer keeps
        // what the POS sends and prints it when it is ready again.
        Rectangle {
            objectName: "heldBytes"
            visible: display.heldBytes > 0
            Layout.fillWidth: true
            implicitHeight: 32
            radius: 8
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.18)
            Text {
                objectName: "heldBytesText"
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                verticalAlignment: Text.AlignVCenter
                text: display.heldBytes + " bayt gözləyir"
                elide: Text.ElideRight
                color: Theme.warning
                font.pointSize: Theme.pt(12)
                font.weight: Font.Bold
            }
        }

        // The body: waiting, the receipt, a print with nothing to draw, or
        // what went wrong.
        Loader {
            Layout.alignment: Qt.AlignHCenter
            sourceComponent: !display.hasJob ? waiting
                           : !display.job.ticket.empty ? receipt
                           : display.job.ok ? blank : failed
        }
    }

    Component {
        id: waiting
        Rectangle {
            objectName: "waiting"
            width: display.paperWidth
            height: 120
            radius: 6
            color: Theme.paper
            Column {
                anchors.centerIn: parent
                spacing: 6
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "hourglass_empty"; size: 24; color: Theme.faint }
                Text { text: "Çap gözlənilir..."; color: Theme.faint; font.pointSize: Theme.pt(12.5) }
            }
        }
    }
    Component {
        id: failed
        Rectangle {
            objectName: "failed"
            width: display.paperWidth
            implicitHeight: failedRow.implicitHeight + 28
            radius: 6
            color: Theme.dangerTint
            RowLayout {
                id: failedRow
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 8
                Icon { Layout.alignment: Qt.AlignTop; name: "error_outline"; size: 20; color: Theme.danger }
                Text {
                    objectName: "failedNote"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: display.job.note !== undefined && display.job.note !== null ? display.job.note : "Xəta"
                    color: Theme.danger
                    font.pointSize: Theme.pt(12.5)
                }
            }
        }
    }
    // A print that arrived but drew nothing: a cut alone, a drawer pulse.
    // It is not an error.
    Component {
        id: blank
        Rectangle {
            objectName: "blank"
            width: display.paperWidth
            implicitHeight: blankColumn.implicitHeight + 28
            radius: 6
            color: Theme.paper
            Column {
                id: blankColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 8
                Text {
                    objectName: "blankText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: display.job.note !== undefined && display.job.note !== null ? display.job.note
                        : display.job.ticket.cut ? "Yalnız kağız kəsildi" : "Boş çap: çap ediləcək bir şey yoxdur"
                    color: Theme.muted
                    font.pointSize: Theme.pt(12.5)
                }
                Text {
                    visible: display.job.ticket.cut
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "- - - - - ✂ - - - - -"
                    color: Theme.faint
                    font.family: Theme.monoFamily
                    font.pointSize: Theme.pt(10.5)
                }
            }
        }
    }
    Component {
        id: receipt
        Column {
            spacing: 6
            ReceiptPreview {
                ticket: display.job.ticket
                paperMm: display.paperMm
                zoom: display.zoom
            }
            ReceiptActions {
                anchors.horizontalCenter: parent.horizontalCenter
                compact: display.paperMm === 58
                available: content.width
                view: display.view
                ticket: display.job.ticket
                paperMm: display.paperMm
                fileName: display.view.fileNameFor(display.label, display.job.seq)
            }
        }
    }
}
