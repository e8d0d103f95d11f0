#include "hub/printer_status.h"

#include <array>

namespace PrinterStatus {

namespace {

using Kind = PrinterQuery::Kind;

// A condition of the printer that sets bits of a status byte.
enum class When {
    never,
    // The drawer's switch holds pin 3 of the kick-out connector high while
    // the drawer is shut, so a closed drawer reads as the familiar 0x16.
    drawerClosed,
    offline,   // paper out or cover open
    coverOpen,
    paperLow,  // the near-end sensor finds no paper: near end, or out
    paperOut,
};

struct Bits
{
    unsigned char mask = 0;
    When when = When::never;
};

// One status byte. `n` and `alsoN` are the request's parameters that ask
// for it (GS r takes 1 and '1' alike); for automatic status back they are
// the byte's place, 0 to 3.
struct StatusByte
{
    Kind kind;
    unsigned char n;
    unsigned char alsoN;
    unsigned char fixed; // the bits a printer always sets
    std::array<Bits, 3> bits;
};

// Every status byte a faithful printer sends, by the public ESC/POS
// command reference. DLE EOT replies carry 0x12 always (bits 1 and 4), the
// others keep bit 4 clear, so a POS can tell them apart on one connection.
constexpr StatusByte statusTable[] = {
    // DLE EOT 1: printer status.
    {Kind::realTimeStatus, 1, 1, 0x12, {{{0x04, When::drawerClosed}, {0x08, When::offline}}}},
    // DLE EOT 2: off-line cause.
    {Kind::realTimeStatus, 2, 2, 0x12, {{{0x04, When::coverOpen}, {0x20, When::paperOut}}}},
    // DLE EOT 3: error cause; no error is modelled.
    {Kind::realTimeStatus, 3, 3, 0x12, {}},
    // DLE EOT 4: roll paper sensors (near end in bits 2-3, end in bits 5-6).
    {Kind::realTimeStatus, 4, 4, 0x12, {{{0x0C, When::paperLow}, {0x60, When::paperOut}}}},
    // GS r 1: paper sensors (near end in bits 0-1, end in bits 2-3).
    {Kind::transmitStatus, 1, '1', 0x00, {{{0x03, When::paperLow}, {0x0C, When::paperOut}}}},
    // GS r 2: drawer kick-out connector.
    {Kind::transmitStatus, 2, '2', 0x00, {{{0x01, When::drawerClosed}}}},
    // GS a: first byte, printer information.
    {Kind::autoStatusBack, 0, 0, 0x10,
     {{{0x04, When::drawerClosed}, {0x08, When::offline}, {0x20, When::coverOpen}}}},
    // GS a: second byte, errors.
    {Kind::autoStatusBack, 1, 1, 0x00, {}},
    // GS a: third byte, paper sensors.
    {Kind::autoStatusBack, 2, 2, 0x00, {{{0x03, When::paperLow}, {0x0C, When::paperOut}}}},
    // GS a: fourth byte, paper sensor information of other models.
    {Kind::autoStatusBack, 3, 3, 0x00, {}},
};

// The bits of the automatic status each item of GS a n covers, by byte.
constexpr std::array<std::array<unsigned char, 4>, 4> autoStatusItems = {{
    {0x04, 0x00, 0x00, 0x00}, // bit 0: drawer kick-out connector pin 3
    {0x68, 0x00, 0x00, 0x00}, // bit 1: on-line/off-line, cover, feed button
    {0x00, 0xFF, 0x00, 0x00}, // bit 2: errors
    {0x00, 0x00, 0xFF, 0xFF}, // bit 3: paper sensors
}};

bool holds(When when, const FakePrinter &printer)
{
    switch (when) {
    case When::never: return false;
    case When::drawerClosed: return printer.drawer == DrawerState::closed;
    case When::offline: return printer.offlineByState();
    case When::coverOpen: return printer.cover == CoverState::open;
    case When::paperLow: return printer.paper != PaperState::ok;
    case When::paperOut: return printer.paper == PaperState::out;
    }
    return false;
}

char statusByte(const StatusByte &entry, const FakePrinter &printer)
{
    unsigned char value = entry.fixed;
    for (const Bits &bits : entry.bits) {
        if (holds(bits.when, printer))
            value |= bits.mask;
    }
    return char(value);
}

// GS I n: the one-byte ids and the text forms, which a printer sends as
// "_", the text and a NUL.
QByteArray printerId(unsigned char n, const FakePrinter &printer)
{
    const auto text = [](const QByteArray &value) { return '_' + value + '\0'; };
    switch (n) {
    case 1:
    case '1':
        return QByteArray(1, char(0x20)); // model id
    case 2:
    case '2':
        return QByteArray(1, char(0x02)); // type id: autocutter, one-byte characters, no display
    case 3:
    case '3':
        return QByteArray(1, char(0x01)); // ROM version id
    case 'A':
        return text(firmware().toLatin1());
    case 'B':
        return text(maker);
    case 'C':
        return text(model);
    case 'D':
        return text(QByteArray("QLT") + QByteArray::number(printer.id).rightJustified(5, '0'));
    default:
        return {};
    }
}

} // namespace

QString firmware()
{
    return QStringLiteral(QUILLET_VERSION);
}

namespace {

// The 9 bytes of the automatic status, with bit 7 of the second set: over
// Ethernet a length always follows.
QByteArray starAutoStatus(const FakePrinter &printer, bool etbDone = false)
{
    QByteArray status(9, '\0');
    status[0] = 0x23;              // 9 bytes
    status[1] = char(0x06 | 0x80); // version 3, a length follows
    status[2] = char((printer.cover == CoverState::open ? 0x20 : 0) | (printer.offlineByState() ? 0x08 : 0)
                     | (printer.drawer == DrawerState::open ? 0x04 : 0) | (etbDone ? 0x02 : 0));
    status[5] = char((printer.paper == PaperState::out ? 0x08 : 0) | (printer.paper != PaperState::ok ? 0x04 : 0));
    // The counter's five bits around the bits every status byte keeps clear.
    const int etb = printer.etbCount & 0x1F;
    status[7] = char(((etb & 0x07) << 1) | ((etb & 0x18) << 2));
    return status;
}

// A two-byte value of the status framing, most significant byte first.
QByteArray twoBytes(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

} // namespace

QByteArray starStatus(const FakePrinter &printer, bool etbDone)
{
    return starAutoStatus(printer, etbDone) + twoBytes(0);
}

bool starStateChanged(const QByteArray &before, const QByteArray &after)
{
    const auto state = [](QByteArray status) {
        if (status.size() > 7) {
            status[2] = char(status[2] & ~0x02);
            status[7] = 0;
        }
        return status;
    };
    return state(before) != state(after);
}

QByteArray starRealTimeStatus(const FakePrinter &printer, bool eot)
{
    char status = 0;
    if (eot) {
        // Bit 4 is always set; paper end in bit 3, near end in bit 2.
        status = char(0x10 | (printer.paper == PaperState::out ? 0x08 : 0)
                      | (printer.paper != PaperState::ok ? 0x04 : 0));
    } else {
        // The drawer's compulsion switch, an empty receive buffer, paper
        // end, and the errors that stop it (the cover open).
        status = char((printer.drawer == DrawerState::open ? 0x80 : 0) | (printer.heldBytes == 0 ? 0x20 : 0)
                      | (printer.paper == PaperState::out ? 0x08 : 0)
                      | (printer.cover == CoverState::open ? 0x04 : 0));
    }
    const QByteArray data = QByteArray(eot ? "02" : "01") + ":B" + twoBytes(1) + status + ';';
    return starAutoStatus(printer) + twoBytes(int(data.size())) + data;
}

QByteArray reply(const PrinterQuery &query, const FakePrinter &printer)
{
    if (query.kind == Kind::starStatus)
        return starStatus(printer);
    if (query.kind == Kind::starRealTime)
        return starRealTimeStatus(printer, query.n == 1);
    if (query.kind == Kind::printerId)
        return printerId(query.n, printer);
    if (query.kind != Kind::realTimeStatus && query.kind != Kind::transmitStatus)
        return {};
    for (const StatusByte &entry : statusTable) {
        if (entry.kind == query.kind && (entry.n == query.n || entry.alsoN == query.n))
            return QByteArray(1, statusByte(entry, printer));
    }
    return {};
}

QByteArray autoStatus(const FakePrinter &printer)
{
    QByteArray status(4, '\0');
    for (const StatusByte &entry : statusTable) {
        if (entry.kind == Kind::autoStatusBack)
            status[entry.n] = statusByte(entry, printer);
    }
    return status;
}

bool autoStatusChanged(unsigned char enabled, const QByteArray &before, const QByteArray &after)
{
    if (before.size() != 4 || after.size() != 4)
        return before != after;
    for (size_t item = 0; item < autoStatusItems.size(); ++item) {
        if (!(enabled & (1u << item)))
            continue;
        for (qsizetype i = 0; i < 4; ++i) {
            if ((before[i] ^ after[i]) & autoStatusItems[item][size_t(i)])
                return true;
        }
    }
    return false;
}

QString requestText(const PrinterQuery &query)
{
    const QString n = QString::number(query.n);
    switch (query.kind) {
    case Kind::realTimeStatus: return QStringLiteral("DLE EOT ") + n;
    case Kind::transmitStatus: return QStringLiteral("GS r ") + n;
    case Kind::printerId: return QStringLiteral("GS I ") + n;
    case Kind::autoStatusBack: return QStringLiteral("GS a ") + n;
    case Kind::drawerKick: return QStringLiteral("ESC p ") + n;
    case Kind::realTimePulse: return QStringLiteral("DLE DC4 1 ") + n;
    case Kind::starStatus: return QStringLiteral("ESC ACK SOH");
    case Kind::starAutoStatus: return QStringLiteral("ESC RS a ") + n;
    case Kind::starRealTime: return query.n == 0 ? QStringLiteral("ENQ") : QStringLiteral("EOT");
    case Kind::starEtb: return query.n == 1 ? QStringLiteral("ETB") : QStringLiteral("ESC RS E");
    }
    return n;
}

QString replyHex(const QByteArray &reply)
{
    return QString::fromLatin1(reply.toHex(' '));
}

} // namespace PrinterStatus
