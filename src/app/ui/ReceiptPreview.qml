import QtQuick
import Quillet

// A decoded ticket drawn as receipt paper: the pictures above the text lines,
// then the cut mark. 58 mm is the narrow paper, anything else the wide one.
Rectangle {
    id: paper
    required property var ticket // TicketHandle
    required property int paperMm

    readonly property real paperWidth: paperMm === 58 ? 232 : 300
    readonly property real innerWidth: paperWidth - 28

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

        Repeater {
            model: paper.ticket.rasterCount
            Column {
                required property int index
                width: column.width
                RasterView {
                    id: picture
                    objectName: "rasterView"
                    ticket: paper.ticket
                    index: parent.index
                    width: column.width
                    height: dotsWidth > 0 ? Math.max(10, Math.min(6000, dotsHeight * width / dotsWidth)) : 10
                }
                Item { width: 1; height: 6 }
            }
        }
        Repeater {
            model: paper.ticket.lines
            ReceiptLine {
                required property var modelData
                width: column.width
                line: modelData
            }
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
