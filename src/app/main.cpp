#include "net/control_api.h"
#include "platform/platform.h"
#include "decode_command.h"
#include "hub/printer_hub.h"
#include "render_command.h"
#include "send_command.h"
#include "session.h"
#include "start_options.h"
#include "ui_setup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QStringList>

#include <cstdio>

namespace {

// Qt asks for the runtime folder while it starts its platform, and says so
// when the session has none: a command line tool has no use for one.
void quietRuntimeFolder()
{
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"))
                return;
            previous(type, context, message);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    platform::useParentConsole();
    // Lines end in "\n" on every system, and a reader that goes away ends
    // no command.
    platform::prepareOutput(stdout);
    platform::prepareOutput(stderr);
    quietRuntimeFolder();
    QCoreApplication::setApplicationName(QStringLiteral("quillet"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    const QStringList args = platform::arguments(argc, argv);
    if (!args.isEmpty() && args.first() == u"decode") {
        QCoreApplication app(argc, argv);
        return runDecodeCommand(args.mid(1));
    }
    if (!args.isEmpty() && args.first() == u"send") {
        QCoreApplication app(argc, argv);
        return runSendCommand(args.mid(1));
    }
    if (!args.isEmpty() && args.first() == u"render") {
        // Nothing is shown: the fonts need the toolkit, not a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runRenderCommand(args.mid(1));
    }
    if (args.contains(u"--version")) {
        std::fputs("quillet " QUILLET_VERSION "\n", stdout);
        return 0;
    }
    if (args.contains(u"--help") || args.contains(u"-h")) {
        std::fputs("Quillet - receipt printer emulator for POS testing\n\n", stdout);
        std::fputs(startUsage, stdout);
        return 0;
    }
    const auto parsed = parseStartOptions(args);
    if (const QString *error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "quillet: %s\n\n%s", error->toLocal8Bit().constData(), startUsage);
        return 2;
    }
    const StartOptions &options = std::get<StartOptions>(parsed);

    if (options.headless) {
        // Never a window, whatever display there is; the toolkit is there
        // for the fonts of the receipts' pictures.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runHeadless(options);
    }

    // The toolkit first, then the hub with its printers, then the window.
    // Widgets for the save dialogs, which Qt Quick's cannot yet be.
    QApplication app(argc, argv);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillet.png")));
    PrinterHub hub(options.ports);
    ControlApi api(&hub);
    if (!startServing(hub, api, options))
        return 1;
    QQmlApplicationEngine engine;
    if (!loadWindow(engine, hub))
        return 1;
    return app.exec();
}
