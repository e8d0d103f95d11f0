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
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(name, file.errorString());
            status = 1;
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            fail(name, file.errorString());
            status = 1;
            continue;
        }

        TicketPtr ticket = DecodedTicket::empty();
        QString hex;
        if (bridge) {
            try {
                ticket = BridgeDecoder::decode(nlohmann::json::parse(bytes.begin(), bytes.end()));
            } catch (const std::exception &e) {
                fail(name, QString::fromUtf8(e.what()));
                status = 1;
                continue;
            }
        } else if (!bytes.isEmpty()) {
            ticket = EscPosDecoder::decode(bytes);
            hex = EscPosDecoder::hexDump(bytes);
        }

        const nlohmann::ordered_json line = {{"file", name.toStdString()},
                                             {"byteCount", bytes.size()},
                                             {"ticket", ticketToJson(*ticket)},
                                             {"hex", hex.toStdString()}};
        writeLine(stdout, dumpJson(line));
    }
    return status;
}
