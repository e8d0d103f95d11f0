import QtQuick
import QtQuick.Templates as T
import QtQuick.Window

// Gives the keyboard back to the control that opened `popup`, with its ring
// showing as it had it: Qt gives focus back without the ring. Placed in the
// popup's header, where the window's focus can be read.
Item {
    id: returner
    required property T.Popup popup
    property Item opener: null

    Connections {
        target: returner.popup
        function onAboutToShow() {
            const focused = returner.Window.activeFocusItem;
            returner.opener = focused && focused.visualFocus === true ? focused : null;
        }
        // After the popup has handed focus back by itself.
        function onClosed() {
            Qt.callLater(() => {
                const opener = returner.opener;
                returner.opener = null;
                if (opener && opener.visible) {
                    opener.forceActiveFocus(Qt.TabFocusReason);
                    // Focus that never left does not come back with a new reason.
                    opener.focusReason = Qt.TabFocusReason;
                }
            });
        }
    }
}
