import QtQuick

// An outlined button with an icon before its label.
ThemedButton {
    id: button
    required property string iconName
    required property string label

    padding: 10
    leftPadding: 14
    rightPadding: 14
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    background: Rectangle {
        radius: 10
        color: button.hovered ? Theme.field : Theme.surface
        border.color: Theme.line
    }
    contentItem: Row {
        spacing: 8
        Icon { name: button.iconName; size: 18; color: Theme.inkSecondary; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: button.label
            color: Theme.inkSecondary
            font.pointSize: Theme.pt(13)
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
