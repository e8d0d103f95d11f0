#include "decode_command.h"

#include "bridge_decoder.h"
#include "diagnostics.h"
#include "escpos_decoder.h"
#include "ticket_json.h"

#include <QFile>

#include <cstdio>

std::optional<DecodedFile> decodeFile(const QString &name, bool bridge, QString &error)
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
    if (bridge) {
        try {
            out.ticket = BridgeDecoder::decode(nlohmann::json::parse(out.bytes.begin(), out.bytes.end()));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    } else if (!out.bytes.isEmpty()) {
        out.ticket = EscPosDecoder::decode(out.bytes);
    }
    return out;
}

void reportFailure(const char *command, const QString &what, const QString &why)
{
    writeLine(stderr, QStringLiteral("quillet %1: %2: %3").arg(QLatin1String(command), what, why).toStdString());
}

int forEachDecodedFile(const QStringList &files, bool bridge, const char *command,
                       const std::function<bool(const QString &name, const DecodedFile &file)> &use)
{
    int status = 0;
    for (const QString &name : files) {
        QString error;
        const std::optional<DecodedFile> decoded = decodeFile(name, bridge, error);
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
    bool bridge = false;
    QStringList files;
    for (const QString &arg : args) {
        if (arg == u"--bridge")
            bridge = true;
        else
            files.append(arg);
    }
    if (files.isEmpty()) {
        writeLine(stderr, "usage: quillet decode [--bridge] FILE...");
        return 2;
    }

    return forEachDecodedFile(files, bridge, "decode", [bridge](const QString &name, const DecodedFile &decoded) {
        const QString hex =
            bridge || decoded.bytes.isEmpty() ? QString() : EscPosDecoder::hexDump(decoded.bytes);
        const nlohmann::ordered_json line = {{"file", name.toStdString()},
                                             {"byteCount", decoded.bytes.size()},
                                             {"ticket", ticketToJson(*decoded.ticket)},
                                             {"hex", hex.toStdString()}};
        writeLine(stdout, dumpJson(line));
        return true;
    });
}
