import QtQuick
import QtQuick.Controls

// A drop-down list in the look of the window's fields: rounded, a chevron,
// a pop-up list in the surface colour with the chosen item in accent.
ComboBox {
    id: control
    property real fontPixels: 12.5

    implicitHeight: 36
    font.pointSize: Theme.pt(fontPixels)
    leftPadding: 10
    rightPadding: 30

    background: Rectangle {
        radius: 8
        color: control.hovered ? Theme.surface : Theme.field
        border.color: control.visualFocus || control.popup.visible ? Theme.accent : Theme.line
        border.width: control.visualFocus ? 2 : 1
    }
    contentItem: Text {
        text: control.displayText
        color: Theme.inkSecondary
        font: control.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    indicator: Icon {
        x: control.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        name: control.popup.visible ? "expand_less" : "expand_more"
        size: 18
        color: Theme.muted
    }
    delegate: ItemDelegate {
        id: choice
        required property int index
        required property var model
        width: ListView.view.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: choice.model[control.textRole] !== undefined ? choice.model[control.textRole] : choice.model.modelData
            color: control.currentIndex === choice.index ? Theme.accentDark : Theme.ink
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: choice.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : "transparent"
        }
    }
    popup: Popup {
        y: control.height + 4
        width: Math.max(control.width, 160)
        implicitHeight: Math.min(contentItem.implicitHeight + 12, 320)
        padding: 6
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollBar.vertical: ThemedScrollBar {}
        }
        background: Rectangle { radius: 10; color: Theme.surface; border.color: Theme.line }
    }
}
