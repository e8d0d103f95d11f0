import QtQuick

// One text line of a receipt; enlarged scales all look alike.
Rectangle {
    id: receiptLine
    required property var line // {text, align, bold, large, wide, underline, inverted}

    readonly property real fontSize: line.large ? 12 * 1.55 : 12
    implicitHeight: label.implicitHeight
    color: line.inverted ? Theme.ink : "transparent"

    Text {
        id: label
        objectName: "receiptLine"
        x: receiptLine.line.inverted ? 2 : 0
        width: parent.width - 2 * x
        // A blank line keeps its height.
        text: receiptLine.line.text.length > 0 ? receiptLine.line.text : " "
        textFormat: Text.PlainText
        horizontalAlignment: receiptLine.line.align === "center" ? Text.AlignHCenter
                           : receiptLine.line.align === "right" ? Text.AlignRight : Text.AlignLeft
        wrapMode: Text.WrapAnywhere
        color: receiptLine.line.inverted ? "white" : Theme.ink
        font.family: Theme.monoFamily
        font.pointSize: Theme.pt(receiptLine.fontSize)
        font.weight: receiptLine.line.bold ? Font.ExtraBold : Font.Medium
        font.letterSpacing: receiptLine.line.wide ? 1.2 : 0
        font.underline: receiptLine.line.underline
        lineHeightMode: Text.FixedHeight
        lineHeight: 1.4 * receiptLine.fontSize
    }
}
