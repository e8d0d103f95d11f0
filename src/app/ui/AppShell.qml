import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet

// The window's frame: the sidebar, the top bar and the current section's
// screen. The current section is the shell's only state; everything else is
// read from the hub.
Item {
    id: shell
    required property PrinterHub hub
    required property HubView view
    property string section: "printers"

    readonly property var sections: [
        { key: "create", label: "Yeni Printer Yarad", subtitle: "Yeni LAN və ya USB saxta printer əlavə et", icon: "add_circle_outline" },
        { key: "printers", label: "Saxta Printerlər", subtitle: "Yaradılmış printerlərin siyahısı və idarəsi", icon: "print" },
        { key: "screens", label: "Printer Ekranı", subtitle: "Hər printerin çek ölçüsündə canlı ekranı", icon: "receipt_long" },
        { key: "journal", label: "Jurnal", subtitle: "Bütün çap əməliyyatları — cəm və tək-tək analiz", icon: "article" },
        { key: "discover", label: "Kəşf et", subtitle: "LAN printer axtarışı və sistem/USB printerləri", icon: "travel_explore" }
    ]
    readonly property var current: sections.find(s => s.key === section)

    function go(key) {
        section = key;
    }

    // One transient notice at a time at the bottom of the shell.
    function notify(text, color, width, durationMs, actionText, action) {
        notice.width = Math.min(width > 0 ? width : 480, shell.width - 300);
        notice.show(text, color, durationMs, actionText, action);
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            id: sidebar
            Layout.preferredWidth: 272
            Layout.fillHeight: true
            hub: shell.hub
            sections: shell.sections
            section: shell.section
            version: shell.view.version
            onChosen: key => shell.go(key)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TopBar {
                Layout.fillWidth: true
                Layout.preferredHeight: 70
                title: shell.current.label
                subtitle: shell.current.subtitle
                onAboutClicked: aboutDialog.open()
                onContactClicked: contactDialog.open()
            }

            // Body: built afresh for every section shown.
            Loader {
                objectName: "body"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: shell.section === "create" ? createBody
                               : shell.section === "printers" ? printersBody
                               : shell.section === "screens" ? screensBody
                               : shell.section === "journal" ? journalBody
                               : discoverBody
            }
        }
    }

    Component {
        id: discoverBody
        DiscoverScreen { hub: shell.hub; view: shell.view }
    }
    Component {
        id: createBody
        CreateScreen {
            hub: shell.hub
            view: shell.view
            onCreated: shell.go("printers")
            onNotice: (text, color, width, durationMs) => shell.notify(text, color, width, durationMs)
        }
    }
    Component {
        id: printersBody
        PrintersScreen {
            hub: shell.hub
            view: shell.view
            onCreate: shell.go("create")
            onNotice: (text, color, width, durationMs) => shell.notify(text, color, width, durationMs)
        }
    }
    Component {
        id: screensBody
        PrinterScreensView { view: shell.view }
    }
    Component {
        id: journalBody
        JournalScreen {
            hub: shell.hub
            view: shell.view
            onNotice: (text, color, width, durationMs, actionText, action) => shell.notify(text, color, width, durationMs, actionText, action)
        }
    }

    Notice {
        id: notice
        z: 10
        x: sidebar.width + (shell.width - sidebar.width - width) / 2
        y: shell.height - height - 24
    }

    AboutDialog {
        id: aboutDialog
        parent: Overlay.overlay
        version: shell.view.version
        hub: shell.hub
    }

    ContactDialog {
        id: contactDialog
        parent: Overlay.overlay
    }
}
