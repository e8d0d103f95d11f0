import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A modal information dialog: icon, title and close button over scrollable content.
Dialog {
    id: dialog
    required property string icon
    required property string heading
    default property alias content: body.data

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 40)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 60)
    padding: 0
    background: Rectangle { radius: 16; color: Theme.surface }
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.night.r, Theme.night.g, Theme.night.b, 0.45) }

    header: Item {
        implicitHeight: 60
        ReturnFocus { popup: dialog }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 10
            spacing: 10
            Icon { name: dialog.icon; size: 22; color: Theme.accent }
            Text {
                Layout.fillWidth: true
                text: dialog.heading
                color: Theme.ink
                font.pointSize: Theme.pt(16)
                font.weight: Font.Bold
            }
            ThemedButton {
                objectName: "dialogClose"
                flat: true
                background: Rectangle { implicitWidth: 34; implicitHeight: 34; radius: 8; color: parent.hovered ? Theme.field : "transparent" }
                contentItem: Icon { name: "close"; size: 20; color: Theme.muted }
                onClicked: dialog.close()
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
    }

    contentItem: Flickable {
        implicitHeight: body.implicitHeight + 40
        contentHeight: body.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ThemedScrollBar {}
        ColumnLayout {
            id: body
            x: 20
            y: 20
            width: dialog.width - 40
            spacing: 12
        }
    }
}
