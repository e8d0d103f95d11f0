import QtQuick

// The accent ring a control wears while the keyboard is on it. A click does
// not show it; Tab does.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item target: parent
    property bool shown: false
    property real targetRadius: 8
    property color tone: Theme.accent

    anchors.fill: target
    anchors.margins: -3
    radius: targetRadius + 3
    color: "transparent"
    border.color: tone
    border.width: 2
    visible: shown
    z: 100

    // The keyboard may land on a control scrolled out of sight: bring it
    // into the nearest scrolling view.
    onShownChanged: if (shown) Qt.callLater(reveal)
    function reveal() {
        for (let view = target.parent; view; view = view.parent) {
            if (view.contentY === undefined || view.contentItem === undefined || view.flickableDirection === undefined)
                continue;
            const top = target.mapToItem(view.contentItem, 0, -8).y;
            const bottom = top + target.height + 16;
            let y = view.contentY;
            if (top < y)
                y = top;
            else if (bottom > y + view.height)
                y = bottom - view.height;
            view.contentY = Math.max(view.originY, Math.min(y, view.originY + view.contentHeight - view.height));
            return;
        }
    }
}
