import QtQuick
import QtQuick.Controls
import Quillet

// The root view: the window and its one page, the shell.
ApplicationWindow {
    id: window
    required property PrinterHub hub
    required property HubView view

    title: "Brelmont Quillet"
    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    color: Theme.page
    palette.window: Theme.page
    palette.base: Theme.surface
    palette.text: Theme.ink
    palette.windowText: Theme.ink
    palette.buttonText: Theme.ink
    palette.highlight: Theme.accent
    palette.toolTipBase: Theme.night
    palette.toolTipText: "white"

    AppShell {
        anchors.fill: parent
        hub: window.hub
        view: window.view
    }
}
