import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A modal dialog that asks something, in the look of the information
// dialogs: icon, title and close button over its content, its buttons at the
// bottom right. Escape closes it like "Ləğv".
Dialog {
    id: dialog
    required property string icon
    required property string heading
    property color iconTone: Theme.accent
    default property alias content: body.data
    property alias buttons: buttonRow.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: Math.min(420, (parent ? parent.width : 420) - 40)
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
            Icon { name: dialog.icon; size: 22; color: dialog.iconTone }
            Text {
                objectName: "dialogTitle"
                Layout.fillWidth: true
                text: dialog.heading
                elide: Text.ElideRight
                color: Theme.ink
                font.pointSize: Theme.pt(16)
                font.weight: Font.Bold
            }
            ThemedButton {
                objectName: "dialogClose"
                focusPolicy: Qt.NoFocus
                flat: true
                background: Rectangle { implicitWidth: 34; implicitHeight: 34; radius: 8; color: parent.hovered ? Theme.field : "transparent" }
                contentItem: Icon { name: "close"; size: 20; color: Theme.muted }
                onClicked: dialog.reject()
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
    }

    contentItem: Item {
        implicitHeight: body.implicitHeight + 40
        ColumnLayout {
            id: body
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
        }
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 20
        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.top: parent.top
            spacing: 10
        }
    }
}
