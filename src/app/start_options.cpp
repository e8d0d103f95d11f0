#include "start_options.h"

#include "code_pages.h"
#include "control_api.h"

const char startUsage[] =
    "usage:\n"
    "  quillet [OPTION...]                 open the window and serve the fake printers\n"
    "  quillet --headless [OPTION...]      serve them without a window; one JSON line per print on stdout\n"
    "  quillet decode [--bridge] FILE...   decode captured print data to JSON lines\n"
    "      ESC/POS bytes by default; with --bridge each FILE is a bridge `content` array;\n"
    "      --profile=faithful decodes as a real printer, --code-page=NAME its starting code page\n"
    "  quillet render [--bridge] [--profile=..] [--code-page=..] [--paper=80|58] FILE... -o DIR\n"
    "  quillet send [--bridge=HOST:PORT] FILE... --to TARGET\n"
    "                                      send each FILE as a POS would: TARGET network:HOST:PORT or usb:fake:N\n"
    "                                      write each FILE's printout as DIR/NAME.png\n"
    "\n"
    "options:\n"
    "  --api[=PORT]            the control API on 127.0.0.1 (default port 9556; always on with --headless)\n"
    "  --printer=TYPE[:PAPER][:LABEL]\n"
    "                          create a printer at start-up, after the defaults; TYPE is lan or usb,\n"
    "                          PAPER 80 (default) or 58; repeat for more printers\n"
    "  --no-defaults           start without the two default LAN printers\n"
    "  --profile=PROFILE       the LAN printers made at start-up: basic (default; reads, never answers)\n"
    "                          or faithful (answers and prints like a real printer)\n"
    "  --code-page=NAME        the code page those printers start with (default PC437)\n"
    "  --address-mode=MODE     port (127.0.0.1:9100, :9101, ...) or ip (127.0.0.2:9100, ...)\n"
    "  --lan-port=PORT         the first LAN port (default 9100)\n"
    "  --bridge-port=PORT      the USB bridge's port (default 9555)\n"
    "  --output-buffer=MIB     headless: how much output may wait for a slow reader (default 256)\n"
    "  --raw                   headless: each line also carries the print's bytes (\"raw\", base64)\n"
    "  -h, --help              this text\n";

namespace {

std::optional<quint16> portNumber(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535 || !text.front().isDigit())
        return std::nullopt;
    return quint16(value);
}

// TYPE[:PAPER][:LABEL]: "lan", "usb:58", "lan:Bar", "usb:80:Mətbəx USB".
std::optional<StartupPrinter> parsePrinter(const QString &text)
{
    StartupPrinter printer;
    const qsizetype colon = text.indexOf(u':');
    const QString type = text.left(colon);
    if (type == u"lan")
        printer.type = PrinterType::lan;
    else if (type == u"usb")
        printer.type = PrinterType::usb;
    else
        return std::nullopt;
    if (colon < 0)
        return printer;
    QString rest = text.mid(colon + 1);
    for (const qint64 paper : {58, 80}) {
        const QString number = QString::number(paper);
        if (rest == number || rest.startsWith(number + u':')) {
            printer.paperMm = paper;
            rest = rest.mid(number.size() + 1);
            break;
        }
    }
    printer.label = rest;
    return printer;
}

} // namespace

std::variant<StartOptions, QString> parseStartOptions(const QStringList &args)
{
    StartOptions options;
    bool apiAsked = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const qsizetype equals = arg.indexOf(u'=');
        const QString name = arg.left(equals);
        std::optional<QString> inlineValue;
        if (equals >= 0)
            inlineValue = arg.mid(equals + 1);
        // "--name=value" or "--name value".
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };

        if (name == u"--headless" && !inlineValue) {
            options.headless = true;
        } else if (name == u"--raw" && !inlineValue) {
            options.raw = true;
        } else if (name == u"--no-defaults" && !inlineValue) {
            options.defaults = false;
        } else if (name == u"--api") {
            apiAsked = true;
            if (inlineValue) {
                options.apiPort = portNumber(*inlineValue);
                if (!options.apiPort)
                    return QStringLiteral("--api: not a port number: %1").arg(*inlineValue);
            }
        } else if (name == u"--printer") {
            const std::optional<QString> given = value();
            const std::optional<StartupPrinter> printer = given ? parsePrinter(*given) : std::nullopt;
            if (!printer)
                return QStringLiteral("--printer needs TYPE[:PAPER][:LABEL] with TYPE lan or usb");
            options.printers.append(*printer);
        } else if (name == u"--profile") {
            const std::optional<QString> profile = value();
            if (profile == u"basic")
                options.profile = PrinterProfile::basic;
            else if (profile == u"faithful")
                options.profile = PrinterProfile::faithful;
            else
                return QStringLiteral("--profile needs basic or faithful");
        } else if (name == u"--code-page") {
            const std::optional<QString> page = value();
            if (!page || !CodePages::known(*page))
                return QStringLiteral("--code-page needs one of %1").arg(CodePages::names().join(u", "));
            options.codePage = *page;
        } else if (name == u"--address-mode") {
            const std::optional<QString> mode = value();
            if (mode == u"port")
                options.addressMode = AddressMode::port;
            else if (mode == u"ip")
                options.addressMode = AddressMode::ip;
            else
                return QStringLiteral("--address-mode needs port or ip");
        } else if (name == u"--lan-port" || name == u"--bridge-port") {
            const std::optional<QString> text = value();
            const std::optional<quint16> port = text ? portNumber(*text) : std::nullopt;
            if (!port)
                return QStringLiteral("%1 needs a port number (1-65535)").arg(name);
            // Port mode gives the printers the ports from this one upwards.
            if (name == u"--lan-port" && *port > 65535 - (PrinterHub::maxPrinters - 1))
                return QStringLiteral("--lan-port leaves no room for %1 printers above %2")
                    .arg(PrinterHub::maxPrinters)
                    .arg(*port);
            (name == u"--lan-port" ? options.ports.lanBasePort : options.ports.bridgePort) = *port;
        } else if (name == u"--output-buffer") {
            const std::optional<QString> text = value();
            bool ok = false;
            const int mib = text ? text->toInt(&ok) : 0;
            if (!ok || mib < 1 || mib > 4096)
                return QStringLiteral("--output-buffer needs a size in MiB (1-4096)");
            options.outputBufferMiB = mib;
        } else {
            return QStringLiteral("unknown option: %1").arg(arg);
        }
    }
    if ((apiAsked || options.headless) && !options.apiPort)
        options.apiPort = ControlApi::defaultPort;
    return options;
}
