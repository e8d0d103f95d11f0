#pragma once

#include "decode/print_decoder.h"
#include "model/models.h"

#include <QByteArray>
#include <QString>

// What a faithful printer sends back: the status bytes of the ESC/POS
// command reference, computed from the printer's paper, cover and drawer.
// Bits not modelled (feed button, cutter and other errors) stay clear.
namespace PrinterStatus {

// Who the printer says it is (GS I).
inline constexpr char maker[] = "Brelmont";
inline constexpr char model[] = "Quillet";
QString firmware(); // the application's version

// The reply to a status request, or empty when the request has none (an
// undefined n, or a command that only acts). Not for GS a: see autoStatus().
QByteArray reply(const PrinterQuery &query, const FakePrinter &printer);

// A Star printer's automatic status (ASB), as ESC ACK SOH asks for it over
// Ethernet: 9 bytes (version 3; bit 7 of the second says a length follows),
// the cover and on-line state in the third, the drawer as the compulsion
// switch, the paper sensors in the sixth; then the length of the status
// data after it, here none (0x0000).
// The eighth byte carries the ETB counter; `etbDone` sets bit 1 of the
// third, in the status an ETB sends.
QByteArray starStatus(const FakePrinter &printer, bool etbDone = false);
// Whether two of those statuses differ in more than the ETB counter: the
// change that sends the automatic status unasked.
bool starStateChanged(const QByteArray &before, const QByteArray &after);
// ENQ and EOT over Ethernet: the automatic status with the length of its
// status data, "01" (ENQ) or "02" (EOT), ":", "B", a length of 1, the
// status byte and ";".
QByteArray starRealTimeStatus(const FakePrinter &printer, bool eot);

// The 4 bytes of automatic status back (GS a).
QByteArray autoStatus(const FakePrinter &printer);
// Whether the status items enabled by GS a n (bit 0 drawer, 1 on-line and
// cover, 2 errors, 3 paper sensors) differ between two automatic statuses.
bool autoStatusChanged(unsigned char enabled, const QByteArray &before, const QByteArray &after);

// The request as a person writes it: "DLE EOT 1", "GS r 49", "GS a 15".
QString requestText(const PrinterQuery &query);
// Reply bytes as the journal's hex dump writes them: "16", "5f 42 72".
QString replyHex(const QByteArray &reply);

} // namespace PrinterStatus
