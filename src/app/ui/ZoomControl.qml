import QtQuick
import Quillet

// How large receipts are drawn: 100, 150 or 200 %, one choice for every
// receipt of the window.
Row {
    id: zoom
    objectName: "zoomControl"
    required property HubView view
    spacing: 4

    Icon { name: "zoom_in"; size: 18; color: Theme.muted; anchors.verticalCenter: parent.verticalCenter }
    Repeater {
        model: [100, 150, 200]
        Tappable {
            id: choice
            required property int modelData
            readonly property bool selected: zoom.view.receiptZoom === modelData
            objectName: "zoom" + modelData
            ringTone: Theme.ink
            implicitWidth: choiceText.implicitWidth + 16
            implicitHeight: 26
            radius: 7
            color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : hovered ? Theme.surface : Theme.field
            border.color: selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.5) : Theme.line
            onTapped: zoom.view.receiptZoom = modelData
            Text {
                id: choiceText
                anchors.centerIn: parent
                text: choice.modelData + " %"
                color: choice.selected ? Theme.accentDark : Theme.muted
                font.pointSize: Theme.pt(11.5)
                font.weight: Font.Bold
            }
        }
    }
}
