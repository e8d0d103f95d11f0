#include "decode_command.h"

#include "decode/bridge_decoder.h"
#include "decode/code_pages.h"
#include "command_line.h"
#include "model/diagnostics.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "model/ticket_json.h"

#include <QFile>

#include <cstdio>

namespace {

std::optional<QString> readDecodeOptions(const QCommandLineParser &parser, DecodeOptions &options)
{
    options.bridge = parser.isSet(QStringLiteral("bridge"));
    if (const std::optional<QString> profile = valueOf(parser, QStringLiteral("profile"))) {
        if (profile == u"basic")
            options.profile = PrinterProfile::basic;
        else if (profile == u"faithful")
            options.profile = PrinterProfile::faithful;
        else
            return QStringLiteral("--profile needs basic or faithful");
    }
    if (const std::optional<QString> text = valueOf(parser, QStringLiteral("emulation"))) {
        const std::optional<Emulation> emulation = emulationNamed(*text);
        if (!emulation)
            return QStringLiteral("--emulation needs escpos, star or starImpact");
        // Only a real printer speaks Star.
        if (speaksStar(*emulation)) {
            if (parser.isSet(QStringLiteral("profile")) && options.profile == PrinterProfile::basic)
                return QStringLiteral("--emulation=%1 needs the faithful profile").arg(*text);
            options.profile = PrinterProfile::faithful;
        }
        options.emulation = *emulation;
    }
    if (const std::optional<QString> page = valueOf(parser, QStringLiteral("code-page"))) {
        options.codePage = *page;
        if (!CodePages::known(options.codePage))
            return QStringLiteral("--code-page: not a code page: %1 (one of %2)")
                .arg(options.codePage, CodePages::names().join(u", "));
    }
    return std::nullopt;
}

} // namespace

bool readDecodeCommandLine(QCommandLineParser &parser, const QStringList &args, const char *command,
                           const char *usage, DecodeOptions &options)
{
    parser.addOption(QCommandLineOption(QStringLiteral("bridge")));
    parser.addOption(QCommandLineOption(QStringLiteral("profile"), QString(), QStringLiteral("PROFILE")));
    parser.addOption(QCommandLineOption(QStringLiteral("code-page"), QString(), QStringLiteral("NAME")));
    parser.addOption(QCommandLineOption(QStringLiteral("emulation"), QString(), QStringLiteral("EMULATION")));
    if (const std::optional<QString> error = parseArguments(parser, args)) {
        writeLine(stderr, QStringLiteral("quillet %1: %2\n%3")
                              .arg(QLatin1String(command), *error, QLatin1String(usage))
                              .toStdString());
        return false;
    }
    if (const std::optional<QString> error = readDecodeOptions(parser, options)) {
        writeLine(stderr, error->toStdString());
        return false;
    }
    return true;
}

std::optional<DecodedFile> decodeFile(const QString &name, const DecodeOptions &options, QString &error)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    DecodedFile out{DecodedTicket::empty(), file.readAll()};
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    if (options.bridge) {
        try {
            out.ticket = BridgeDecoder::decode(nlohmann::json::parse(out.bytes.begin(), out.bytes.end()));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    } else if (!out.bytes.isEmpty()) {
        PrintStream stream(options.profile, options.codePage, options.paperMm, options.emulation);
        stream.feed(out.bytes);
        out.ticket = stream.finish();
    }
    return out;
}

void reportFailure(const char *command, const QString &what, const QString &why)
{
    writeLine(stderr, QStringLiteral("quillet %1: %2: %3").arg(QLatin1String(command), what, why).toStdString());
}

int forEachDecodedFile(const QStringList &files, const DecodeOptions &options, const char *command,
                       const std::function<bool(const QString &name, const DecodedFile &file)> &use)
{
    int status = 0;
    for (const QString &name : files) {
        QString error;
        const std::optional<DecodedFile> decoded = decodeFile(name, options, error);
        if (!decoded) {
            reportFailure(command, name, error);
            status = 1;
        } else if (!use(name, *decoded)) {
            status = 1;
        }
    }
    return status;
}

int runDecodeCommand(const QStringList &args)
{
    constexpr char usage[] = "usage: quillet decode [--bridge] [--profile=basic|faithful] [--emulation=escpos|star|starImpact] [--code-page=NAME] FILE...";
    QCommandLineParser parser;
    DecodeOptions options;
    if (!readDecodeCommandLine(parser, args, "decode", usage, options))
        return 2;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        writeLine(stderr, usage);
        return 2;
    }

    return forEachDecodedFile(files, options, "decode", [&options](const QString &name, const DecodedFile &decoded) {
        const QString hex =
            options.bridge || decoded.bytes.isEmpty() ? QString() : EscPosDecoder::hexDump(decoded.bytes);
        JsonWriter line;
        line.beginObject();
        line.key("file").value(name);
        line.key("byteCount").value(qint64(decoded.bytes.size()));
        line.key("ticket");
        writeTicket(line, *decoded.ticket);
        line.key("hex").value(hex);
        line.endObject();
        writeLine(stdout, line.take());
        return true;
    });
}
