import QtQuick
import QtQuick.Layouts

// The top bar: the section's title and subtitle, and the about and contact buttons.
Rectangle {
    id: bar
    required property string title
    required property string subtitle
    signal aboutClicked
    signal contactClicked

    color: Theme.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.line }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 10
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "topTitle"
                Layout.fillWidth: true
                text: bar.title
                elide: Text.ElideRight
                color: Theme.ink
                font.pointSize: Theme.pt(17)
                font.weight: Font.Bold
            }
            Text {
                objectName: "topSubtitle"
                Layout.fillWidth: true
                text: bar.subtitle
                elide: Text.ElideRight
                color: Theme.muted
                font.pointSize: Theme.pt(12.5)
            }
        }
        Row {
            spacing: 10
            TopButton {
                objectName: "aboutButton"
                iconName: "info_outline"
                label: "Proqram haqqında"
                onClicked: bar.aboutClicked()
            }
            TopButton {
                objectName: "contactButton"
                iconName: "mail_outline"
                label: "Əlaqə"
                onClicked: bar.contactClicked()
            }
        }
    }
}
