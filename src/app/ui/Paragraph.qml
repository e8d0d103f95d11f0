import QtQuick
import QtQuick.Layouts

Text {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    color: Theme.ink
    font.pointSize: Theme.pt(13.5)
    lineHeight: 1.3
}
