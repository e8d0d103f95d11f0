import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// One fake printer: its target, its mode with the buttons that switch it,
// its count, and the test print, rename and delete actions. A LAN printer
// shows its profile, which a click switches; a real-printer one also its
// paper, cover and drawer and how many status requests it answered.
Rectangle {
    id: row
    required property PrinterHub hub
    required property HubView view
    // The printer's values, as the list's roles.
    required property int printerId
    required property int type
    required property string label
    required property string target
    required property int mode
    required property int ticketCount
    required property int profile
    required property int paper
    required property int cover
    required property int drawer
    required property int statusRequests
    required property string codePage
    signal copied(string target)

    readonly property var style: Theme.statusStyleFor(mode)
    readonly property bool lan: type === Quillet.PrinterType.lan
    readonly property bool faithful: lan && profile === Quillet.PrinterProfile.faithful

    implicitHeight: faithful ? 118 : 96
    radius: 14
    color: Theme.surface
    border.color: Theme.line

    component ModeButton: Rectangle {
        id: mini
        required property string label
        required property int mode
        required property color tone
        readonly property bool selected: row.mode === mode
        implicitWidth: miniText.implicitWidth + 16
        implicitHeight: 24
        radius: 7
        color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.12) : Theme.field
        border.color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.5) : Theme.line
        Text {
            id: miniText
            anchors.centerIn: parent
            text: mini.label
            color: mini.selected ? mini.tone : Theme.muted
            font.pointSize: Theme.pt(11)
            font.weight: Font.Bold
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.hub.setMode(row.printerId, mini.mode)
        }
    }

    // A small segment of a state control: paper, cover or drawer.
    component StateButton: Rectangle {
        id: stateButton
        required property string label
        required property bool selected
        property color tone: Theme.accent
        signal clicked
        implicitWidth: stateText.implicitWidth + 14
        implicitHeight: 22
        radius: 6
        color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.12) : Theme.field
        border.color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.5) : Theme.line
        Text {
            id: stateText
            anchors.centerIn: parent
            text: stateButton.label
            color: stateButton.selected ? stateButton.tone : Theme.muted
            font.pointSize: Theme.pt(10.5)
            font.weight: Font.Bold
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: stateButton.clicked()
        }
    }

    component StateCaption: Text {
        color: Theme.faint
        font.pointSize: Theme.pt(10.5)
        Layout.leftMargin: 6
    }

    component ActionButton: ToolButton {
        id: action
        required property string iconName
        required property string tip
        property color tone: Theme.muted
        contentItem: Icon { name: action.iconName; size: 20; color: action.tone }
        background: Rectangle { implicitWidth: 36; implicitHeight: 36; radius: 8; color: action.hovered ? Theme.field : "transparent" }
        ToolTip.visible: hovered
        ToolTip.text: tip
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: row.faithful ? 86 : 96
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 14

        Rectangle {
            width: 48
            height: 48
            radius: 12
            color: row.style.background
            Icon { anchors.centerIn: parent; name: row.lan ? "lan" : "usb"; size: 24; color: row.style.color }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "rowLabel"
                    Layout.maximumWidth: 320
                    text: row.label
                    elide: Text.ElideRight
                    color: Theme.ink
                    font.pointSize: Theme.pt(14)
                    font.weight: Font.Bold
                }
                Rectangle {
                    implicitWidth: tagText.implicitWidth + 12
                    implicitHeight: 20
                    radius: 6
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                    Text {
                        id: tagText
                        anchors.centerIn: parent
                        text: row.lan ? "LAN" : "USB"
                        color: Theme.accentDark
                        font.pointSize: Theme.pt(10.5)
                        font.weight: Font.Bold
                    }
                }
                Rectangle {
                    id: profileTag
                    objectName: "profileTag"
                    visible: row.lan
                    implicitWidth: profileText.implicitWidth + 24
                    implicitHeight: 20
                    radius: 6
                    color: row.faithful ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.12) : Theme.field
                    border.color: profileArea.containsMouse ? Theme.accent : "transparent"
                    Row {
                        anchors.centerIn: parent
                        spacing: 2
                        Text {
                            id: profileText
                            objectName: "profileText"
                            text: row.faithful ? "Real printer" : "Sadə"
                            color: row.faithful ? Theme.success : Theme.muted
                            font.pointSize: Theme.pt(10.5)
                            font.weight: Font.Bold
                        }
                        Icon { name: "swap_horiz"; size: 12; color: Theme.faint; anchors.verticalCenter: parent.verticalCenter }
                    }
                    MouseArea {
                        id: profileArea
                        objectName: "profileSwitch"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.hub.setProfile(row.printerId, row.faithful ? Quillet.PrinterProfile.basic
                                                                                  : Quillet.PrinterProfile.faithful)
                    }
                    ToolTip.visible: profileArea.containsMouse
                    ToolTip.text: row.faithful ? "Sadə profilə keç: heç nə cavablandırmır"
                                               : "Real printer profilinə keç: status sorğularına cavab verir"
                }
                Item { Layout.fillWidth: true }
            }
            Item {
                objectName: "targetLine"
                implicitWidth: targetRow.implicitWidth
                implicitHeight: targetRow.implicitHeight
                Row {
                    id: targetRow
                    spacing: 6
                    Text {
                        objectName: "rowTarget"
                        text: row.target
                        color: Theme.muted
                        font.family: Theme.monoFamily
                        font.pointSize: Theme.pt(12)
                    }
                    Icon { name: "content_copy"; size: 14; color: Theme.faint; anchors.verticalCenter: parent.verticalCenter }
                }
                // The whole line is one tap target.
                MouseArea {
                    objectName: "copyTarget"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        row.view.copyText(row.target);
                        row.copied(row.target);
                    }
                }
            }
        }

        ColumnLayout {
            spacing: 6
            Pill {
                objectName: "modePill"
                Layout.alignment: Qt.AlignRight
                text: row.style.label
                color: row.style.color
                background: row.style.background
                dot: true
            }
            Row {
                objectName: "modeButtons"
                spacing: 4
                ModeButton { objectName: "modeOnline"; label: "Onlayn"; mode: Quillet.PrinterMode.online; tone: Theme.success }
                ModeButton { objectName: "modeOffline"; label: "Offline"; mode: Quillet.PrinterMode.offline; tone: Theme.danger }
                ModeButton { objectName: "modeDrop"; label: "Qır"; mode: Quillet.PrinterMode.drop; tone: Theme.danger; visible: row.lan }
                ModeButton { objectName: "modeSlow"; label: "Yavaş"; mode: Quillet.PrinterMode.slow; tone: Theme.warning; visible: row.lan }
            }
        }

        Column {
            Layout.preferredWidth: 56
            Text {
                objectName: "rowCount"
                anchors.horizontalCenter: parent.horizontalCenter
                text: row.ticketCount
                color: Theme.ink
                font.pointSize: Theme.pt(20)
                font.weight: Font.Black
            }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "çap"; color: Theme.muted; font.pointSize: Theme.pt(11) }
        }

        ActionButton { objectName: "testPrint"; iconName: "bolt"; tip: "Sınaq çapı"; onClicked: row.hub.testPrint(row.printerId) }
        ActionButton { objectName: "renameButton"; iconName: "edit"; tip: "Adı dəyiş"; onClicked: renameDialog.open() }
        ActionButton { objectName: "deleteButton"; iconName: "delete_outline"; tip: "Sil"; tone: Theme.danger; onClicked: deleteDialog.open() }
    }

    // Under the name, across the card, so that the row's other parts keep
    // their room.
    RowLayout {
        objectName: "stateControls"
        visible: row.faithful
        x: 16 + 48 + 14
        y: 84
        spacing: 3
        StateCaption { text: "Kağız"; Layout.leftMargin: 0 }
        StateButton { objectName: "paperOk"; label: "Var"; tone: Theme.success; selected: row.paper === Quillet.PaperState.ok; onClicked: row.hub.setPaper(row.printerId, Quillet.PaperState.ok) }
        StateButton { objectName: "paperNearEnd"; label: "Azalır"; tone: Theme.warning; selected: row.paper === Quillet.PaperState.nearEnd; onClicked: row.hub.setPaper(row.printerId, Quillet.PaperState.nearEnd) }
        StateButton { objectName: "paperOut"; label: "Bitib"; tone: Theme.danger; selected: row.paper === Quillet.PaperState.out; onClicked: row.hub.setPaper(row.printerId, Quillet.PaperState.out) }
        StateCaption { text: "Qapaq" }
        StateButton { objectName: "coverClosed"; label: "Bağlı"; tone: Theme.success; selected: row.cover === Quillet.CoverState.closed; onClicked: row.hub.setCover(row.printerId, Quillet.CoverState.closed) }
        StateButton { objectName: "coverOpen"; label: "Açıq"; tone: Theme.danger; selected: row.cover === Quillet.CoverState.open; onClicked: row.hub.setCover(row.printerId, Quillet.CoverState.open) }
        StateCaption { text: "Qutu" }
        // The POS opens the drawer; a person shuts it.
        StateButton {
            objectName: "drawerState"
            readonly property bool open: row.drawer === Quillet.DrawerState.open
            label: open ? "Açıq — bağla" : "Bağlı"
            tone: Theme.warning
            selected: open
            onClicked: if (open) row.hub.setDrawer(row.printerId, Quillet.DrawerState.closed)
        }
        StateCaption { text: "Kod" }
        // What the printer prints bytes as when the POS sends no ESC t.
        ComboBox {
            id: codePageBox
            objectName: "codePageBox"
            implicitWidth: 104
            implicitHeight: 22
            font.pointSize: Theme.pt(10.5)
            model: row.view.codePages
            currentIndex: Math.max(0, model.indexOf(row.codePage))
            onActivated: index => row.hub.setCodePage(row.printerId, model[index])
            background: Rectangle { radius: 6; color: Theme.field; border.color: codePageBox.activeFocus ? Theme.accent : Theme.line }
            contentItem: Text {
                leftPadding: 8
                text: codePageBox.displayText
                color: Theme.inkSecondary
                font: codePageBox.font
                verticalAlignment: Text.AlignVCenter
            }
            ToolTip.visible: hovered
            ToolTip.text: "Kod səhifəsi: POS ESC t göndərmədikdə"
        }
        StateCaption { objectName: "statusRequests"; text: row.statusRequests + " status sorğusu" }
    }

    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Adı dəyiş"
        width: 380
        onAboutToShow: {
            nameField.text = row.label;
            nameField.forceActiveFocus();
        }
        contentItem: TextField {
            id: nameField
            objectName: "renameField"
            placeholderText: "Printer adı"
            onAccepted: renameDialog.accept()
        }
        footer: DialogButtonBox {
            Button { objectName: "renameCancel"; text: "Ləğv"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "renameSave"; text: "Yadda saxla"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        // The printer it was opened for: if that one is gone, the hub ignores the id.
        onAccepted: row.hub.rename(row.printerId, nameField.text)
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Printeri sil"
        width: 380
        contentItem: Text {
            objectName: "deleteText"
            text: "\"" + row.label + "\" silinsin? Portu bağlanacaq."
            wrapMode: Text.WordWrap
            color: Theme.ink
        }
        footer: DialogButtonBox {
            Button { objectName: "deleteCancel"; text: "Ləğv"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "deleteConfirm"
                text: "Sil"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                contentItem: Text { text: "Sil"; color: "white"; font.weight: Font.Bold; horizontalAlignment: Text.AlignHCenter }
                background: Rectangle { radius: 8; color: Theme.danger }
            }
        }
        onAccepted: row.hub.deletePrinter(row.printerId)
    }
}
