#pragma once

#include "model/models.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

class QUrlQuery;

// Reading what a control API client sends: Host and Content-Type values,
// JSON bodies and query strings. Bad input is refused by throwing ApiError
// with the status and message of the reply; nothing else is thrown.
struct ApiError
{
    int status;
    std::string message;
};

[[noreturn]] void refuseRequest(int status, std::string message);

// "localhost", "127.0.0.1" or "[::1]", with or without a port. Anything else
// may be a rebound DNS name that a web page uses to reach this port.
bool loopbackHost(QByteArrayView value);

// The media type without its parameters: "application/json; charset=utf-8" is JSON.
bool isJsonContent(QByteArrayView value);
bool isMediaType(QByteArrayView value, QByteArrayView type);

// Decimal digits only, at most 18 of them.
std::optional<qint64> decimal(QStringView text);

// POST /api/printers
struct NewPrinter
{
    PrinterType type = PrinterType::lan;
    QString label;
    qint64 paperMm = 80;
    PrinterProfile profile = PrinterProfile::basic;
    std::optional<Emulation> emulation;
    std::optional<QString> codePage;
    std::optional<qint64> receiveBuffer;
};
NewPrinter readNewPrinter(QByteArrayView body);

// PATCH /api/printers/{id}, for a printer of the given type.
struct PrinterChange
{
    std::optional<QString> label;
    std::optional<PrinterMode> mode;
    std::optional<PrinterProfile> profile;
    std::optional<Emulation> emulation;
    std::optional<PaperState> paper;
    std::optional<CoverState> cover;
    std::optional<DrawerState> drawer;
    std::optional<QString> codePage;
    std::optional<qint64> receiveBuffer;
};
PrinterChange readPrinterChange(QByteArrayView body, PrinterType type);

// PUT /api/address-mode
AddressMode readAddressMode(QByteArrayView body);

// GET /api/journal?printer=ID&ok=true|false&since=SEQ&before=SEQ&limit=N
struct JournalQuery
{
    static constexpr int defaultLimit = 100;
    static constexpr int maxLimit = 2000;
    std::optional<qint64> printerId;
    std::optional<bool> ok;
    qint64 since = 0;
    std::optional<qint64> before; // only entries older than this one
    int limit = defaultLimit;
};
JournalQuery readJournalQuery(const QUrlQuery &query);

// GET /api/events?since=SEQ, or the Last-Event-ID of a reconnecting client:
// the sequence number after which to replay, or -1 for no replay.
qint64 readStreamSince(QByteArrayView lastEventId, const QUrlQuery &query);
