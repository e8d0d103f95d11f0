import QtQuick

// Shown centred where a list has nothing to show yet.
Item {
    id: state
    required property string icon
    required property string title
    required property string subtitle
    // What the user can do about it, under the texts.
    default property alias actions: actionRow.data

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 66
            height: 66
            radius: 18
            color: Qt.rgba(Theme.line.r, Theme.line.g, Theme.line.b, 0.5)
            Icon { anchors.centerIn: parent; name: state.icon; size: 31; color: Theme.faint }
        }
        Item { width: 1; height: 14 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.title
            color: Theme.inkSecondary
            font.pointSize: Theme.pt(14.5)
            font.weight: Font.Bold
        }
        Item { width: 1; height: 6 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: state.subtitle
            color: Theme.faint
            font.pointSize: Theme.pt(12.5)
            lineHeight: 1.45
        }
        Item { width: 1; height: actionRow.children.length > 0 ? 12 : 0 }
        Row {
            id: actionRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
        }
    }
}
