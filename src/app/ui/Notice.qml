import QtQuick
import QtQuick.Layouts

// A transient notice at the bottom of the window, with one action at most
// ("Geri qaytar").
Rectangle {
    id: notice
    objectName: "notice"
    property alias text: noticeText.text
    property string actionText: ""
    property var action: null
    // White or ink, whichever reads better on the notice's colour: white on
    // the warning's orange is below 3:1.
    readonly property color ink: Theme.contrastingText(color)
    visible: false
    height: noticeRow.implicitHeight + 24
    radius: 10
    RowLayout {
        id: noticeRow
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        Text {
            id: noticeText
            objectName: "noticeText"
            Layout.fillWidth: true
            horizontalAlignment: notice.actionText !== "" ? Text.AlignLeft : Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: notice.ink
            font.pointSize: Theme.pt(13)
            font.weight: Font.DemiBold
        }
        ThemedButton {
            id: actionButton
            objectName: "noticeAction"
            visible: notice.actionText !== ""
            text: notice.actionText
            padding: 6
            leftPadding: 12
            rightPadding: 12
            ringRadius: 8
            background: Rectangle {
                radius: 8
                color: Qt.rgba(notice.ink.r, notice.ink.g, notice.ink.b, actionButton.down ? 0.35 : actionButton.hovered ? 0.28 : 0.2)
                border.color: Qt.rgba(notice.ink.r, notice.ink.g, notice.ink.b, 0.5)
            }
            contentItem: Text {
                text: actionButton.text
                color: notice.ink
                font.pointSize: Theme.pt(12.5)
                font.weight: Font.Bold
            }
            onClicked: {
                const run = notice.action;
                notice.visible = false;
                noticeTimer.stop();
                if (run)
                    run();
            }
        }
    }
    Timer {
        id: noticeTimer
        onTriggered: notice.visible = false
    }

    // Shows the text in that colour for a while, replacing any notice shown;
    // with an action, a button that runs it and closes the notice.
    function show(text, color, durationMs, actionText, action) {
        notice.text = text;
        notice.color = color;
        notice.actionText = actionText || "";
        notice.action = action || null;
        noticeTimer.interval = durationMs;
        noticeTimer.restart();
        notice.visible = true;
    }
}
