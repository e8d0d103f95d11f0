#include "ui_setup.h"

#include "hub_view.h"
#include "hub/printer_hub.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <qqml.h>

// Generated from the classes' QML_ELEMENT declarations; called by hand
// because the module lives in a static library, where nothing else would
// pull the registrations in.
void qml_register_types_Quillet();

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
        qml_register_types_Quillet();
        // The enumerations by name (Quillet.PrinterMode.slow, …). Qt 6.4's
        // type registrar cannot declare a foreign namespace, so this one is
        // registered here.
        qmlRegisterUncreatableMetaObject(QuilletEnums::staticMetaObject, "Quillet", 1, 0, "Quillet",
                                         QStringLiteral("enumerations only"));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The whole stack, which a QML font's single family cannot hold.
        QFont font = QGuiApplication::font();
        font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),
                          QStringLiteral("sans-serif")});
        QGuiApplication::setFont(font);
        return true;
    }();
    Q_UNUSED(prepared);
    auto *view = new HubView(&hub, &engine);
    engine.setInitialProperties(
        {{QStringLiteral("hub"), QVariant::fromValue(&hub)}, {QStringLiteral("view"), QVariant::fromValue(view)}});
    engine.load(mainQml);
    return !engine.rootObjects().isEmpty();
}
