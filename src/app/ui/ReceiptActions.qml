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
    // What the last save or copy came to, for a moment: "" (nothing yet),
    // "ok" or "failed".
    property string saved: ""
    property string copied: ""
    // Short labels, and the outcome as an icon: for the narrow paper's display,
    // and wherever the full labels are wider than `available`.
    property bool compact: false
    property real available: Infinity
    readonly property var saveLabels: ["PNG kimi saxla", "Saxlanıldı ✓", "Saxlamaq alınmadı"]
    readonly property var copyLabels: ["Mətni kopyala", "Kopyalandı ✓"]
    // The width the actions take with their full labels.
    readonly property real fullWidth: saveAction.fullWidth + copyAction.fullWidth + spacing
    readonly property bool narrow: compact || fullWidth > available
    // Whether the save dialog is open.
    readonly property bool saving: saveDialog.visible
    // The receipt the dialog was opened for: a live display may show a newer
    // one by the time the user has chosen where to save.
    property var savingTicket: null

    spacing: 4


    TextAction {
        id: saveAction
        objectName: "savePng"
        fullLabels: actions.saveLabels
        iconName: actions.saved === "ok" && actions.narrow ? "check"
                : actions.saved === "failed" && actions.narrow ? "error_outline" : "image"
        tone: actions.saved === "failed" ? Theme.danger : Theme.accentDark
        label: actions.narrow ? "PNG" : actions.saved === "ok" ? "Saxlanıldı ✓"
             : actions.saved === "failed" ? "Saxlamaq alınmadı" : "PNG kimi saxla"
        reserve: actions.narrow ? [] : actions.saveLabels
        onClicked: {
            actions.savingTicket = actions.ticket;
            saveDialog.open();
        }
        Tip { visible: actions.narrow && (parent.hovered || parent.visualFocus); text: "PNG kimi saxla" }
    }
    TextAction {
        id: copyAction
        objectName: "copyText"
        fullLabels: actions.copyLabels
        iconName: actions.copied === "ok" && actions.narrow ? "check" : "content_copy"
        label: actions.narrow ? "Mətn" : actions.copied === "ok" ? "Kopyalandı ✓" : "Mətni kopyala"
        reserve: actions.narrow ? [] : actions.copyLabels
        onClicked: {
            actions.view.copyReceipt(actions.ticket, actions.paperMm);
            actions.copied = "ok";
            resetLabels.restart();
        }
        Tip { visible: actions.narrow && (parent.hovered || parent.visualFocus); text: "Mətni kopyala" }
    }

    SaveDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: "PNG kimi saxla"
        suggestedName: actions.fileName + ".png"
        kind: "PNG şəkli"
        suffix: "png"
        onAccepted: file => {
            actions.saved = actions.view.saveReceipt(actions.savingTicket, actions.paperMm, file) ? "ok" : "failed";
            resetLabels.restart();
        }
    }

    Timer {
        id: resetLabels
        interval: 2000
        onTriggered: {
            actions.saved = "";
            actions.copied = "";
        }
    }
}
