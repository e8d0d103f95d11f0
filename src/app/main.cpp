#include "decode_command.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

constexpr char usage[] =
    "Quillet - receipt printer emulator for POS testing\n"
    "\n"
    "usage:\n"
    "  quillet decode [--bridge] FILE...   decode captured print data to JSON lines\n"
    "      ESC/POS bytes by default; with --bridge each FILE is a bridge `content` array\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"decode")
        return runDecodeCommand(args.mid(1));
    std::fputs(usage, args.isEmpty() ? stdout : stderr);
    return args.isEmpty() ? 0 : 2;
}
