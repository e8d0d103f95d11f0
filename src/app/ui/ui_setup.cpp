#include "ui_setup.h"

#include "hub_view.h"
#include "journal_model.h"
#include "printer_hub.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <qqml.h>

// The QML module lives in a static library, whose resources are not
// registered by themselves; the names follow from its CMake targets.
static void initResources()
{
    Q_INIT_RESOURCE(qmake_Quillet);
    Q_INIT_RESOURCE(quillet_ui_raw_qml_0);
    Q_INIT_RESOURCE(quillet_fonts);
}

bool loadWindow(QQmlApplicationEngine &engine, PrinterHub &hub)
{
    // Once per process: the style cannot change after the first load.
    static const bool prepared = [] {
        initResources();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The whole stack, which a QML font's single family cannot hold.
        QFont font = QGuiApplication::font();
        font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),
                          QStringLiteral("sans-serif")});
        QGuiApplication::setFont(font);
        return true;
    }();
    Q_UNUSED(prepared);
    qmlRegisterUncreatableType<PrinterHub>("Quillet.Core", 1, 0, "PrinterHub", QStringLiteral("owned by main"));
    qmlRegisterUncreatableMetaObject(QuilletEnums::staticMetaObject, "Quillet.Core", 1, 0, "Quillet",
                                     QStringLiteral("enumerations only"));
    qmlRegisterType<RasterItem>("Quillet.Core", 1, 0, "RasterView");
    qmlRegisterUncreatableType<JournalModel>("Quillet.Core", 1, 0, "JournalModel", QStringLiteral("made by HubView"));
    qRegisterMetaType<TicketHandle>();
    auto *view = new HubView(&hub, &engine);
    engine.setInitialProperties(
        {{QStringLiteral("hub"), QVariant::fromValue(&hub)}, {QStringLiteral("view"), QVariant::fromValue(view)}});
    engine.load(mainQml);
    return !engine.rootObjects().isEmpty();
}
