#include "decode_command.h"
#include "printer_hub.h"
#include "ui_setup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char usage[] =
    "Quillet - receipt printer emulator for POS testing\n"
    "\n"
    "usage:\n"
    "  quillet                             open the window and serve the fake printers\n"
    "  quillet decode [--bridge] FILE...   decode captured print data to JSON lines\n"
    "      ESC/POS bytes by default; with --bridge each FILE is a bridge `content` array\n";

} // namespace

int main(int argc, char *argv[])
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out.append(QString::fromLocal8Bit(argv[i]));
        return out;
    }();
    if (!args.isEmpty() && args.first() == u"decode") {
        QCoreApplication app(argc, argv);
        return runDecodeCommand(args.mid(1));
    }
    if (!args.isEmpty()) {
        const bool help = args.first() == u"--help" || args.first() == u"-h";
        std::fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }

    // The toolkit first, then the hub with its printers, then the window.
    QGuiApplication app(argc, argv);
    PrinterHub hub;
    hub.init();
    QQmlApplicationEngine engine;
    if (!loadWindow(engine, hub))
        return 1;
    return app.exec();
}
