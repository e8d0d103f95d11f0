import QtQuick
import QtQuick.Layouts

// One total at the head of the journal.
Rectangle {
    id: card
    required property string title
    required property string value
    required property color accent
    required property string icon

    // On a narrow window four cards share little room: a smaller tile keeps
    // the title clear of the edge.
    readonly property bool compact: width < 190

    implicitHeight: 84
    radius: 14
    color: Theme.surface
    border.color: Theme.line
    RowLayout {
        anchors.fill: parent
        anchors.margins: card.compact ? 12 : 16
        spacing: card.compact ? 10 : 14
        Rectangle {
            width: card.compact ? 34 : 44
            height: width
            radius: card.compact ? 10 : 12
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.12)
            Icon { anchors.centerIn: parent; name: card.icon; size: card.compact ? 19 : 22; color: card.accent }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "statValue"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: card.value
                color: Theme.ink
                font.pointSize: Theme.pt(22)
                font.weight: Font.Black
            }
            Text { objectName: "statTitle"; Layout.fillWidth: true; elide: Text.ElideRight; text: card.title; color: Theme.muted; font.pointSize: Theme.pt(12) }
        }
    }
}
