#include "decode_command.h"
#include "printer_hub.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char usage[] =
    "Quillet - receipt printer emulator for POS testing\n"
    "\n"
    "usage:\n"
    "  quillet                             serve the fake printers (127.0.0.1:9100, :9101, ...)\n"
    "  quillet decode [--bridge] FILE...   decode captured print data to JSON lines\n"
    "      ESC/POS bytes by default; with --bridge each FILE is a bridge `content` array\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"decode")
        return runDecodeCommand(args.mid(1));
    if (!args.isEmpty()) {
        const bool help = args.first() == u"--help" || args.first() == u"-h";
        std::fputs(usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }

    PrinterHub hub;
    hub.init();
    return app.exec();
}
