import QtQuick

// A transient notice at the bottom of the window.
Rectangle {
    id: notice
    objectName: "notice"
    property alias text: noticeText.text
    visible: false
    height: noticeText.implicitHeight + 24
    radius: 10
    Text {
        id: noticeText
        objectName: "noticeText"
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: "white"
        font.pointSize: Theme.pt(13)
        font.weight: Font.DemiBold
    }
    Timer {
        id: noticeTimer
        onTriggered: notice.visible = false
    }

    // Shows the text in that colour for a while, replacing any notice shown.
    function show(text, color, durationMs) {
        notice.text = text;
        notice.color = color;
        noticeTimer.interval = durationMs;
        noticeTimer.restart();
        notice.visible = true;
    }
}
