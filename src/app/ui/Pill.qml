import QtQuick

// A capsule with an optional dot and a short bold text.
Rectangle {
    id: pill
    required property string text
    required property color color
    required property color background
    property bool dot: false

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: background
    border.width: 1
    border.color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.22)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            visible: pill.dot
            width: 7
            height: 7
            radius: 3.5
            color: pill.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "pillText"
            text: pill.text
            color: pill.color
            font.pointSize: Theme.pt(11.5)
            font.weight: Font.Bold
        }
    }
}
