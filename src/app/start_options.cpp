#include "start_options.h"

#include "decode/code_pages.h"
#include "command_line.h"
#include "net/control_api.h"

const char startUsage[] =
    "usage:\n"
    "  quillet [OPTION...]                 open the window and serve the fake printers\n"
    "  quillet --headless [OPTION...]      serve them without a window; one JSON line per print on stdout\n"
    "  quillet decode [--bridge] FILE...   decode captured print data to JSON lines\n"
    "      ESC/POS bytes by default; with --bridge each FILE is a bridge `content` array;\n"
    "      --profile=faithful decodes as a real printer, --code-page=NAME its starting code page,\n"
    "      --emulation=star as a real Star printer (starImpact: two-colour impact)\n"
    "  quillet render [--bridge] [--profile=..] [--emulation=..] [--code-page=..] [--paper=80|58] FILE... -o DIR\n"
    "                                      write each FILE's printout as DIR/NAME.png\n"
    "  quillet send [--bridge=HOST:PORT] FILE... --to TARGET\n"
    "                                      send each FILE as a POS would: TARGET network:HOST:PORT or usb:fake:N\n"
    "\n"
    "options:\n"
    "  --api[=PORT]            the control API on 127.0.0.1 (default port 9556; always on with --headless)\n"
    "  --printer=TYPE[:PAPER][:LABEL]\n"
    "                          create a printer at start-up, after the defaults; TYPE is lan or usb,\n"
    "                          PAPER 80 (default) or 58; repeat for more printers\n"
    "  --no-defaults           start without the two default LAN printers\n"
    "  --profile=PROFILE       the LAN printers made at start-up: basic (default; reads, never answers)\n"
    "                          or faithful (answers and prints like a real printer)\n"
    "  --emulation=EMULATION   what those printers speak when faithful: escpos (default),\n"
    "                          star or starImpact (a two-colour Star impact printer)\n"
    "  --code-page=NAME        the code page those printers start with (default PC437)\n"
    "  --address-mode=MODE     port (127.0.0.1:9100, :9101, ...) or ip (127.0.0.2:9100, ...)\n"
    "  --lan-port=PORT         the first LAN port (default 9100)\n"
    "  --bridge-port=PORT      the USB bridge's port (default 9555)\n"
    "  --output-buffer=MIB     headless: how much output may wait for a slow reader (default 256)\n"
    "  --raw                   headless: each line also carries the print's bytes (\"raw\", base64)\n"
    "  -h, --help              this text\n"
    "  --version               the version\n";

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

// Takes the value of option `name` into `options`; what is wrong with it
// otherwise. No value at all (`value` empty) is wrong for every option.
std::optional<QString> applyValue(StartOptions &options, const QString &name, const std::optional<QString> &value)
{
    if (name == u"api") {
        options.apiPort = value ? portNumber(*value) : std::nullopt;
        if (!options.apiPort)
            return QStringLiteral("--api: not a port number: %1").arg(value.value_or(QString()));
    } else if (name == u"printer") {
        const std::optional<StartupPrinter> printer = value ? parsePrinter(*value) : std::nullopt;
        if (!printer)
            return QStringLiteral("--printer needs TYPE[:PAPER][:LABEL] with TYPE lan or usb");
        options.printers.append(*printer);
    } else if (name == u"profile") {
        if (value == u"basic")
            options.profile = PrinterProfile::basic;
        else if (value == u"faithful")
            options.profile = PrinterProfile::faithful;
        else
            return QStringLiteral("--profile needs basic or faithful");
    } else if (name == u"emulation") {
        const std::optional<Emulation> emulation = value ? emulationNamed(*value) : std::nullopt;
        if (!emulation)
            return QStringLiteral("--emulation needs escpos, star or starImpact");
        options.emulation = *emulation;
    } else if (name == u"code-page") {
        if (!value || !CodePages::known(*value))
            return QStringLiteral("--code-page needs one of %1").arg(CodePages::names().join(u", "));
        options.codePage = *value;
    } else if (name == u"address-mode") {
        if (value == u"port")
            options.addressMode = AddressMode::port;
        else if (value == u"ip")
            options.addressMode = AddressMode::ip;
        else
            return QStringLiteral("--address-mode needs port or ip");
    } else if (name == u"lan-port" || name == u"bridge-port") {
        const std::optional<quint16> port = value ? portNumber(*value) : std::nullopt;
        if (!port)
            return QStringLiteral("--%1 needs a port number (1-65535)").arg(name);
        // Port mode gives the printers the ports from this one upwards.
        if (name == u"lan-port" && *port > 65535 - (PrinterHub::maxPrinters - 1))
            return QStringLiteral("--lan-port leaves no room for %1 printers above %2")
                .arg(PrinterHub::maxPrinters)
                .arg(*port);
        (name == u"lan-port" ? options.ports.lanBasePort : options.ports.bridgePort) = *port;
    } else if (name == u"output-buffer") {
        bool ok = false;
        const int mib = value ? value->toInt(&ok) : 0;
        if (!ok || mib < 1 || mib > 4096)
            return QStringLiteral("--output-buffer needs a size in MiB (1-4096)");
        options.outputBufferMiB = mib;
    }
    return std::nullopt;
}

const QStringList flagOptions{QStringLiteral("headless"), QStringLiteral("raw"), QStringLiteral("no-defaults")};
const QStringList valueOptions{QStringLiteral("api"),          QStringLiteral("printer"),
                               QStringLiteral("profile"),      QStringLiteral("code-page"),
                               QStringLiteral("emulation"),
                               QStringLiteral("address-mode"), QStringLiteral("lan-port"),
                               QStringLiteral("bridge-port"),  QStringLiteral("output-buffer")};

} // namespace

std::variant<StartOptions, QString> parseStartOptions(const QStringList &args)
{
    QCommandLineParser parser;
    for (const QString &name : flagOptions)
        parser.addOption(QCommandLineOption(name));
    for (const QString &name : valueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    // A bare --api is the API on its default port: the parser knows no
    // optional values.
    QStringList given = args;
    const bool apiAlone = given.removeAll(QStringLiteral("--api")) > 0;
    QString missing;
    if (const std::optional<QString> error = parseArguments(parser, given, &missing)) {
        StartOptions ignored;
        const std::optional<QString> why = missing.isEmpty() ? std::nullopt : applyValue(ignored, missing.mid(2), {});
        return why.value_or(*error);
    }
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unknown option: %1").arg(parser.positionalArguments().first());

    StartOptions options;
    options.headless = parser.isSet(QStringLiteral("headless"));
    options.raw = parser.isSet(QStringLiteral("raw"));
    options.defaults = !parser.isSet(QStringLiteral("no-defaults"));
    for (const QString &name : valueOptions) {
        // Every --printer counts; of the others the last one given.
        const QStringList values = name == u"printer" ? parser.values(name)
                                 : parser.isSet(name) ? QStringList{parser.value(name)}
                                                      : QStringList();
        for (const QString &value : values) {
            if (const std::optional<QString> error = applyValue(options, name, value))
                return *error;
        }
    }
    if ((apiAlone || options.headless) && !options.apiPort)
        options.apiPort = ControlApi::defaultPort;
    return options;
}
