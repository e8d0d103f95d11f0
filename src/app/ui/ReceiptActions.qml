import QtQuick
import QtQuick.Controls
import Quillet

// What can be done with a receipt shown: save the printout as a PNG file
// through the platform's save dialog, or copy it as text.
Row {
    id: actions
    objectName: "receiptActions"
    required property HubView view
    required property var ticket // TicketHandle
    required property int paperMm
    // The suggested file name, without its suffix: "kassa-printeri-42".
    property string fileName: "cek"
    // Shown in place of a button's label for a moment after it worked or failed.
    property string savedText: ""
    property string copiedText: ""
    // Icons alone, the labels as tool tips: for the narrow paper's display.
    property bool compact: false
    // Whether the save dialog is open.
    readonly property bool saving: saveDialog.visible

    spacing: 8

    component ActionButton: ThemedButton {
        id: button
        required property string iconName
        required property string label
        flat: true
        padding: 6
        ringRadius: 6
        contentItem: Row {
            spacing: 4
            Icon { name: button.iconName; size: 16; color: Theme.accentDark; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "actionLabel"
                visible: !actions.compact
                text: button.label
                color: Theme.accentDark
                font.pointSize: Theme.pt(11.5)
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Tip { visible: actions.compact && (button.hovered || button.visualFocus); text: button.label }
    }

    ActionButton {
        objectName: "savePng"
        iconName: "image"
        label: actions.savedText !== "" ? actions.savedText : "PNG kimi saxla"
        onClicked: saveDialog.open()
    }
    ActionButton {
        objectName: "copyText"
        iconName: "content_copy"
        label: actions.copiedText !== "" ? actions.copiedText : "Mətni kopyala"
        onClicked: {
            actions.view.copyReceipt(actions.ticket, actions.paperMm);
            actions.copiedText = "Kopyalandı ✓";
            resetLabels.restart();
        }
    }

    SaveDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "PNG kimi saxla"
        suggestedName: actions.fileName + ".png"
        kind: "PNG şəkli"
        suffix: "png"
        onAccepted: file => {
            actions.savedText = actions.view.saveReceipt(actions.ticket, actions.paperMm, file)
                ? "Saxlanıldı ✓" : "Saxlamaq alınmadı";
            resetLabels.restart();
        }
    }

    Timer {
        id: resetLabels
        interval: 2000
        onTriggered: {
            actions.savedText = "";
            actions.copiedText = "";
        }
    }
}
