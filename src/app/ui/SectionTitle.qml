import QtQuick
import QtQuick.Layouts

// A heading with a count badge and an action at the right end.
RowLayout {
    id: section
    required property string title
    required property int count
    property alias action: actionSlot.data

    spacing: 8
    Text {
        text: section.title
        color: Theme.ink
        font.pointSize: Theme.pt(15)
        font.weight: Font.ExtraBold
    }
    Rectangle {
        implicitWidth: badge.implicitWidth + 14
        implicitHeight: badge.implicitHeight + 4
        radius: 6
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
        Text {
            id: badge
            objectName: "sectionCount"
            anchors.centerIn: parent
            text: section.count
            color: Theme.accentDark
            font.pointSize: Theme.pt(12)
            font.weight: Font.ExtraBold
        }
    }
    Item { Layout.fillWidth: true }
    Item {
        id: actionSlot
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
