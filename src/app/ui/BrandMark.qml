import QtQuick
import Qt5Compat.GraphicalEffects

// The rounded square with the accent-to-violet diagonal and a printer symbol.
Item {
    id: mark
    property real size: 42
    implicitWidth: size
    implicitHeight: size

    Canvas {
        id: tile
        anchors.fill: parent
        // A canvas paints only while it is available and shown (a closed
        // dialog's is not), so every such change asks again.
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onAvailableChanged: requestPaint()
        onVisibleChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            const r = 0.28 * width;
            ctx.reset();
            const gradient = ctx.createLinearGradient(0, 0, width, height);
            gradient.addColorStop(0, Theme.accent);
            gradient.addColorStop(1, Theme.violet);
            ctx.fillStyle = gradient;
            ctx.beginPath();
            ctx.roundedRect(0, 0, width, height, r, r);
            ctx.fill();
        }
    }
    // Under the software renderer a layer effect makes its item vanish.
    Loader {
        anchors.fill: tile
        active: GraphicsInfo.api !== GraphicsInfo.Software
        z: -1
        sourceComponent: DropShadow {
            source: tile
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
            verticalOffset: 6
            radius: 14
            samples: 29
        }
    }
    Icon {
        anchors.centerIn: parent
        name: "print"
        size: 0.56 * mark.size
        color: "white"
    }
}
