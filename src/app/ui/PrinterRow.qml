import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// One fake printer: its target, its mode with the buttons that switch it,
// its count, and the test print, rename and delete actions. A LAN printer
// shows its profile, which a click switches; a real-printer one also its
// paper, cover and drawer and how many status requests it answered. When the
// window is narrow the mode buttons move under the name, so that every
// control stays in the card; a long name is shortened with an ellipsis.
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
    required property int heldBytes
    required property string codePage
    required property int emulation
    required property int paperMm
    required property string listenError
    signal copied(string target)

    readonly property bool lan: type === Quillet.PrinterType.lan
    readonly property bool faithful: lan && profile === Quillet.PrinterProfile.faithful
    readonly property var style: Theme.printerStyle(mode, faithful, paper, cover)
    // Below this width the name, the modes, the count and the actions do not
    // fit on one line.
    readonly property bool compact: width < 820

    implicitHeight: layout.implicitHeight + 28
    radius: 14
    color: Theme.surface
    border.color: Theme.line

    component ModeButton: Tappable {
        id: mini
        ringTone: Theme.ink
        required property string label
        required property int mode
        required property color tone
        readonly property bool selected: row.mode === mode
        implicitWidth: miniText.implicitWidth + 16
        implicitHeight: 24
        radius: 7
        color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.12) : hovered ? Theme.surface : Theme.field
        border.color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.5) : Theme.line
        onTapped: row.hub.setMode(row.printerId, mini.mode)
        Text {
            id: miniText
            anchors.centerIn: parent
            text: mini.label
            color: mini.selected ? mini.tone : Theme.muted
            font.pointSize: Theme.pt(11)
            font.weight: Font.Bold
        }
    }

    // A small segment of a state control: paper, cover or drawer.
    component StateButton: Tappable {
        id: stateButton
        ringTone: Theme.ink
        required property string label
        required property bool selected
        property color tone: Theme.accent
        implicitWidth: stateText.implicitWidth + 14
        implicitHeight: 22
        radius: 6
        color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.12) : hovered ? Theme.surface : Theme.field
        border.color: selected ? Qt.rgba(tone.r, tone.g, tone.b, 0.5) : Theme.line
        Text {
            id: stateText
            anchors.centerIn: parent
            text: stateButton.label
            color: stateButton.selected ? stateButton.tone : Theme.muted
            font.pointSize: Theme.pt(10.5)
            font.weight: Font.Bold
        }
    }

    component StateCaption: Text {
        color: Theme.faint
        font.pointSize: Theme.pt(10.5)
        anchors.verticalCenter: parent.verticalCenter
    }

    component Tag: Rectangle {
        id: tag
        required property string text
        implicitWidth: tagText.implicitWidth + 12
        implicitHeight: 20
        radius: 6
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
        Text {
            id: tagText
            anchors.centerIn: parent
            text: tag.text
            color: Theme.accentDark
            font.pointSize: Theme.pt(10.5)
            font.weight: Font.Bold
        }
    }

    component ActionButton: ThemedButton {
        id: action
        required property string iconName
        required property string tip
        property color tone: Theme.muted
        ringRadius: 8
        contentItem: Icon { name: action.iconName; size: 20; color: action.tone }
        background: Rectangle { implicitWidth: 36; implicitHeight: 36; radius: 8; color: action.down ? Theme.line : action.hovered ? Theme.field : "transparent" }
        Tip { visible: action.hovered || action.visualFocus; text: action.tip }
    }

    ColumnLayout {
        id: layout
        x: 16
        y: 14
        width: parent.width - 28
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 56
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
                        Layout.fillWidth: true
                        // Whole pixels: the layout would cut a fraction and elide a short name.
                        Layout.preferredWidth: Math.ceil(implicitWidth)
                        Layout.maximumWidth: Math.ceil(implicitWidth)
                        text: row.label
                        elide: Text.ElideRight
                        color: Theme.ink
                        font.pointSize: Theme.pt(14)
                        font.weight: Font.Bold
                        HoverHandler { id: labelHover }
                        Tip { objectName: "labelTip"; visible: labelHover.hovered && parent.truncated; text: row.label }
                    }
                    Tag { objectName: "typeTag"; text: row.lan ? "LAN" : "USB" }
                    Tag { objectName: "paperTag"; text: row.paperMm + " mm" }
                    Tappable {
                        id: profileTag
                        objectName: "profileSwitch"
                        visible: row.lan
                        implicitWidth: profileRow.implicitWidth + 12
                        implicitHeight: 20
                        radius: 6
                        color: row.faithful ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.12) : Theme.field
                        border.color: hovered ? Theme.accent : "transparent"
                        onTapped: row.hub.setProfile(row.printerId, row.faithful ? Quillet.PrinterProfile.basic
                                                                                 : Quillet.PrinterProfile.faithful)
                        Row {
                            id: profileRow
                            anchors.centerIn: parent
                            spacing: 2
                            Text {
                                objectName: "profileText"
                                text: row.faithful ? "Həqiqi printer" : "Sadə"
                                color: row.faithful ? Theme.success : Theme.muted
                                font.pointSize: Theme.pt(10.5)
                                font.weight: Font.Bold
                            }
                            Icon { name: "swap_horiz"; size: 12; color: Theme.faint; anchors.verticalCenter: parent.verticalCenter }
                        }
                        Tip {
                            visible: profileTag.hovered || profileTag.activeFocus
                            text: row.faithful ? "Sadə profilə keç: heç nə cavablandırmır"
                                               : "Həqiqi printer profilinə keç: status sorğularına cavab verir"
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                // The whole line is one tap target.
                Tappable {
                    objectName: "copyTarget"
                    Layout.fillWidth: true
                    Layout.maximumWidth: targetRow.implicitWidth + 8
                    implicitHeight: targetRow.implicitHeight + 2
                    radius: 4
                    color: "transparent"
                    onTapped: {
                        row.view.copyText(row.target);
                        row.copied(row.target);
                    }
                    Row {
                        id: targetRow
                        width: Math.min(implicitWidth, parent.width)
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            objectName: "rowTarget"
                            width: Math.min(implicitWidth, targetRow.parent.width - 20)
                            text: row.target
                            elide: Text.ElideMiddle
                            color: Theme.muted
                            font.family: Theme.monoFamily
                            font.pointSize: Theme.pt(12)
                        }
                        Icon { name: "content_copy"; size: 14; color: Theme.faint; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }

            // Where the modes stand while the line has room for them.
            Item {
                id: wideModeSlot
                visible: !row.compact
                Layout.preferredWidth: modeBlock.implicitWidth
                Layout.preferredHeight: modeBlock.implicitHeight
            }

            Column {
                Layout.preferredWidth: 48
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

            Row {
                spacing: 2
                ActionButton { objectName: "testPrint"; iconName: "bolt"; tip: "Sınaq çapı"; onClicked: row.hub.testPrint(row.printerId) }
                ActionButton { objectName: "renameButton"; iconName: "edit"; tip: "Adı dəyiş"; onClicked: renameDialog.open() }
                ActionButton { objectName: "deleteButton"; iconName: "delete_outline"; tip: "Sil"; tone: Theme.danger; onClicked: deleteDialog.open() }
            }
        }

        // Under the name: the modes when the line is narrow, and a real
        // printer's paper, cover, drawer and code page.
        Flow {
            objectName: "secondLine"
            visible: row.compact || row.faithful
            Layout.fillWidth: true
            Layout.leftMargin: 62
            spacing: 12

            Item {
                id: compactModeSlot
                visible: row.compact
                width: modeBlock.implicitWidth
                height: modeBlock.implicitHeight
            }

            Row {
                objectName: "stateControls"
                visible: row.faithful
                spacing: 3
                StateCaption { text: "Kağız" }
                StateButton { objectName: "paperOk"; label: "Var"; tone: Theme.success; selected: row.paper === Quillet.PaperState.ok; onTapped: row.hub.setPaper(row.printerId, Quillet.PaperState.ok) }
                StateButton { objectName: "paperNearEnd"; label: "Azalır"; tone: Theme.warning; selected: row.paper === Quillet.PaperState.nearEnd; onTapped: row.hub.setPaper(row.printerId, Quillet.PaperState.nearEnd) }
                StateButton { objectName: "paperOut"; label: "Bitib"; tone: Theme.danger; selected: row.paper === Quillet.PaperState.out; onTapped: row.hub.setPaper(row.printerId, Quillet.PaperState.out) }
            }
            Row {
                visible: row.faithful
                spacing: 3
                StateCaption { text: "Qapaq" }
                StateButton { objectName: "coverClosed"; label: "Bağlı"; tone: Theme.success; selected: row.cover === Quillet.CoverState.closed; onTapped: row.hub.setCover(row.printerId, Quillet.CoverState.closed) }
                StateButton { objectName: "coverOpen"; label: "Açıq"; tone: Theme.danger; selected: row.cover === Quillet.CoverState.open; onTapped: row.hub.setCover(row.printerId, Quillet.CoverState.open) }
            }
            Row {
                visible: row.faithful
                spacing: 3
                StateCaption { text: "Qutu" }
                // The POS opens the drawer; a person shuts it.
                StateButton {
                    objectName: "drawerState"
                    readonly property bool open: row.drawer === Quillet.DrawerState.open
                    label: open ? "Açıq — bağla" : "Bağlı"
                    tone: Theme.warning
                    selected: open
                    onTapped: if (open) row.hub.setDrawer(row.printerId, Quillet.DrawerState.closed)
                }
            }
            Row {
                visible: row.faithful
                spacing: 3
                StateCaption { text: "Əmrlər" }
                // The command set the POS speaks to this printer.
                StateButton { objectName: "emulationEscPos"; label: "ESC/POS"; tone: Theme.success; selected: row.emulation === Quillet.Emulation.escpos; onTapped: row.hub.setEmulation(row.printerId, Quillet.Emulation.escpos) }
                StateButton { objectName: "emulationStar"; label: "Star"; tone: Theme.success; selected: row.emulation === Quillet.Emulation.star; onTapped: row.hub.setEmulation(row.printerId, Quillet.Emulation.star) }
                // A two-colour Star impact printer: highlight prints red.
                StateButton { objectName: "emulationStarImpact"; label: "Star iki rəngli"; tone: Theme.success; selected: row.emulation === Quillet.Emulation.starImpact; onTapped: row.hub.setEmulation(row.printerId, Quillet.Emulation.starImpact) }
            }
            Row {
                visible: row.faithful
                spacing: 6
                StateCaption { text: "Kod" }
                // What the printer prints bytes as when the POS sends no ESC t.
                ThemedComboBox {
                    id: codePageBox
                    objectName: "codePageBox"
                    implicitWidth: 112
                    implicitHeight: 24
                    fontPixels: 10.5
                    leftPadding: 8
                    rightPadding: 24
                    model: row.view.codePages
                    currentIndex: Math.max(0, model.indexOf(row.codePage))
                    onActivated: index => row.hub.setCodePage(row.printerId, model[index])
                    Tip { visible: codePageBox.hovered && !codePageBox.popup.visible; text: "Kod səhifəsi: POS ESC t göndərmədikdə" }
                }
                StateCaption { objectName: "statusRequests"; text: row.statusRequests + " status sorğusu" }
                // Off-line by its state, the printer keeps what the POS sends.
                StateCaption {
                    objectName: "heldBytes"
                    visible: row.heldBytes > 0
                    text: row.heldBytes + " bayt gözləyir"
                    color: Theme.warning
                    font.weight: Font.Bold
                }
            }
        }
    }

    // The mode pill and buttons: one block that stands in the line or, when
    // the window is narrow, under the name.
    GridLayout {
        id: modeBlock
        parent: row.compact ? compactModeSlot : wideModeSlot
        anchors.verticalCenter: parent.verticalCenter
        columns: row.compact ? 2 : 1
        rowSpacing: 6
        columnSpacing: 10
        Pill {
            objectName: "modePill"
            Layout.alignment: row.compact ? Qt.AlignVCenter : Qt.AlignRight
            text: row.style.label
            color: row.style.color
            background: row.style.background
            dot: true
            HoverHandler { id: pillHover }
            // Why the port could not be opened.
            Tip { visible: pillHover.hovered && row.listenError !== ""; text: row.listenError }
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

    FormDialog {
        id: renameDialog
        objectName: "renameDialog"
        icon: "edit"
        heading: "Adı dəyiş"
        onAboutToShow: nameField.text = row.label
        onOpened: {
            nameField.selectAll();
            nameField.forceActiveFocus();
        }
        ThemedTextField {
            id: nameField
            objectName: "renameField"
            Layout.fillWidth: true
            placeholderText: "Printer adı"
            maximumLength: 40
            onAccepted: renameDialog.accept()
        }
        Text {
            objectName: "renameCounter"
            Layout.alignment: Qt.AlignRight
            text: nameField.length + " / 40"
            color: nameField.length >= 40 ? Theme.warning : Theme.faint
            font.pointSize: Theme.pt(11.5)
            font.weight: nameField.length >= 40 ? Font.Bold : Font.Normal
        }
        buttons: [
            DialogButton { objectName: "renameCancel"; text: "Ləğv"; onClicked: renameDialog.reject() },
            DialogButton { objectName: "renameSave"; text: "Yadda saxla"; kind: "primary"; onClicked: renameDialog.accept() }
        ]
        // The printer it was opened for: if that one is gone, the hub ignores the id.
        onAccepted: row.hub.rename(row.printerId, nameField.text)
    }

    FormDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        icon: "delete_outline"
        iconTone: Theme.danger
        heading: "Printeri sil"
        // A destructive answer is never the one a stray Enter gives.
        onOpened: deleteCancel.forceActiveFocus(Qt.TabFocusReason)
        Text {
            objectName: "deleteText"
            Layout.fillWidth: true
            text: "\"" + row.label + "\" silinsin? Portu bağlanacaq."
            wrapMode: Text.Wrap
            color: Theme.ink
            font.pointSize: Theme.pt(13.5)
        }
        buttons: [
            DialogButton { id: deleteCancel; objectName: "deleteCancel"; text: "Ləğv"; onClicked: deleteDialog.reject() },
            DialogButton { objectName: "deleteConfirm"; text: "Sil"; kind: "danger"; onClicked: deleteDialog.accept() }
        ]
        onAccepted: row.hub.deletePrinter(row.printerId)
    }
}
