import QtQuick
import QtQuick.Layouts

// One total at the head of the journal.
Rectangle {
    id: card
    required property string title
    required property string value
    required property color accent
    required property string icon

    implicitHeight: 84
    radius: 14
    color: Theme.surface
    border.color: Theme.line
    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        Rectangle {
            width: 44
            height: 44
            radius: 12
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.12)
            Icon { anchors.centerIn: parent; name: card.icon; size: 22; color: card.accent }
        }
        ColumnLayout {
            spacing: 0
            Text {
                objectName: "statValue"
                text: card.value
                color: Theme.ink
                font.pointSize: Theme.pt(22)
                font.weight: Font.Black
            }
            Text { text: card.title; color: Theme.muted; font.pointSize: Theme.pt(12) }
        }
    }
}
