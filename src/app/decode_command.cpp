#include "decode_command.h"

#include "bridge_decoder.h"
#include "code_pages.h"
#include "diagnostics.h"
#include "escpos_decoder.h"
#include "ticket_json.h"

#include <QFile>

#include <cstdio>

bool readDecodeOption(const QString &arg, DecodeOptions &options, QString &error)
{
    if (arg == u"--bridge") {
        options.bridge = true;
    } else if (arg == u"--profile=basic") {
        options.profile = PrinterProfile::basic;
    } else if (arg == u"--profile=faithful") {
        options.profile = PrinterProfile::faithful;
    } else if (arg.startsWith(u"--profile")) {
        error = QStringLiteral("--profile needs basic or faithful");
    } else if (arg.startsWith(u"--code-page=")) {
        options.codePage = arg.mid(12);
        if (!CodePages::known(options.codePage))
            error = QStringLiteral("--code-page: not a code page: %1 (one of %2)")
                        .arg(options.codePage, CodePages::names().join(u", "));
    } else {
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
        EscPosStream stream(options.profile, options.codePage);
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
    DecodeOptions options;
    QStringList files;
    for (const QString &arg : args) {
        QString error;
        if (readDecodeOption(arg, options, error)) {
            if (!error.isEmpty()) {
                writeLine(stderr, error.toStdString());
                return 2;
            }
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty()) {
        writeLine(stderr, "usage: quillet decode [--bridge] [--profile=basic|faithful] [--code-page=NAME] FILE...");
        return 2;
    }

    return forEachDecodedFile(files, options, "decode", [&options](const QString &name, const DecodedFile &decoded) {
        const QString hex =
            options.bridge || decoded.bytes.isEmpty() ? QString() : EscPosDecoder::hexDump(decoded.bytes);
        const nlohmann::ordered_json line = {{"file", name.toStdString()},
                                             {"byteCount", decoded.bytes.size()},
                                             {"ticket", ticketToJson(*decoded.ticket)},
                                             {"hex", hex.toStdString()}};
        writeLine(stdout, dumpJson(line));
        return true;
    });
}
