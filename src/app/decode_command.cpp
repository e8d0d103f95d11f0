#include "decode_command.h"

#include "bridge_decoder.h"
#include "diagnostics.h"
#include "escpos_decoder.h"
#include "ticket_json.h"

#include <QFile>

#include <cstdio>

namespace {

void fail(const QString &file, const QString &why)
{
    writeLine(stderr, QStringLiteral("quillet decode: %1: %2").arg(file, why).toStdString());
}

} // namespace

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

    int status = 0;
    for (const QString &name : files) {
        QString error;
        const std::optional<DecodedFile> decoded = decodeFile(name, bridge, error);
        if (!decoded) {
            fail(name, error);
            status = 1;
            continue;
        }
        const QByteArray &bytes = decoded->bytes;
        const TicketPtr &ticket = decoded->ticket;
        const QString hex = bridge || bytes.isEmpty() ? QString() : EscPosDecoder::hexDump(bytes);

        const nlohmann::ordered_json line = {{"file", name.toStdString()},
                                             {"byteCount", bytes.size()},
                                             {"ticket", ticketToJson(*ticket)},
                                             {"hex", hex.toStdString()}};
        writeLine(stdout, dumpJson(line));
    }
    return status;
}
