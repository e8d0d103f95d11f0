import QtQuick
import Quillet

// A decoded ticket drawn as receipt paper: the printer's layout of the
// pictures and lines, then the cut mark. 58 mm is the narrow paper, anything
// else the wide one.
Rectangle {
    id: paper
    required property var ticket // TicketHandle
    required property int paperMm
    // The receipt larger than its paper's width in the window: 1, 1.5 or 2.
    property real zoom: 1

    readonly property real innerWidth: (paperMm === 58 ? 204 : 272) * zoom
    readonly property real paperWidth: innerWidth + 28

    implicitWidth: paperWidth
    implicitHeight: column.implicitHeight + 28
    radius: 6
    color: Theme.paper
    border.color: Theme.scrollbar

    Column {
        id: column
        x: 14
        y: 14
        width: paper.innerWidth
        spacing: 0

        ReceiptView {
            objectName: "receiptView"
            ticket: paper.ticket
            paperMm: paper.paperMm
            zoom: paper.zoom
            width: column.width
            height: implicitHeight
        }
        Item { width: 1; height: paper.ticket.cut ? 8 : 0 }
        Text {
            objectName: "cutMark"
            visible: paper.ticket.cut
            width: column.width
            horizontalAlignment: Text.AlignHCenter
            text: "- - - - - ✂ - - - - -"
            color: Theme.faint
            font.family: Theme.monoFamily
            font.pointSize: Theme.pt(10.5)
        }
    }
}
