import QtQuick

// One section of the sidebar: icon, label and an optional count badge.
Tappable {
    id: item
    required property string icon
    required property string label
    required property bool selected
    property int count: -1 // below 0: no counter for this section

    implicitHeight: 44
    radius: 10
    color: selected ? Qt.rgba(1, 1, 1, 0.10) : (hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent")

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Icon {
            name: item.icon
            size: 20
            color: item.selected ? "white" : Qt.rgba(1, 1, 1, 0.55)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: item.label
            color: item.selected ? "white" : Qt.rgba(1, 1, 1, 0.7)
            font.pointSize: Theme.pt(13.5)
            font.weight: item.selected ? Font.Bold : Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle {
        objectName: "navBadge"
        visible: item.count > 0
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: Math.max(22, badgeText.implicitWidth + 12)
        implicitHeight: 20
        radius: 10
        color: item.selected ? Theme.accent : Qt.rgba(1, 1, 1, 0.12)
        Text {
            id: badgeText
            objectName: "navBadgeText"
            anchors.centerIn: parent
            text: item.count
            color: "white"
            font.pointSize: Theme.pt(11)
            font.weight: Font.Bold
        }
    }
}
