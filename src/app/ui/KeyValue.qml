import QtQuick
import QtQuick.Layouts

// A labelled value; the label in capitals, converted without regard to the
// language (a lower-case i becomes I, not the dotted capital).
ColumnLayout {
    id: kv
    required property string label
    required property string value
    Layout.fillWidth: true
    spacing: 2
    Text {
        text: kv.label.toUpperCase()
        color: Theme.muted
        font.pointSize: Theme.pt(10.5)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
    }
    Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: kv.value
        color: Theme.inkSecondary
        font.pointSize: Theme.pt(13.5)
        font.weight: Font.DemiBold
    }
}
