#pragma once

#include "model/models.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// A command that a real printer acts on as soon as it arrives: it answers a
// status request, or it pulses the cash drawer.
struct PrinterQuery
{
    enum class Kind {
        realTimeStatus, // ESC/POS DLE EOT n
        transmitStatus, // ESC/POS GS r n
        printerId,      // ESC/POS GS I n
        // The rest are reported by a real printer only.
        autoStatusBack, // ESC/POS GS a n
        drawerKick,     // ESC/POS ESC p m t1 t2, Star BEL / ESC BEL, with n = m; a print command, so not while off-line
        realTimePulse,  // ESC/POS DLE DC4 1 m t, with n = m; carried out even off-line
        starStatus,     // Star ESC ACK SOH: the automatic status, once
        starAutoStatus, // Star ESC RS a n: bit 0 of n switches the automatic status on or off
        starRealTime,   // Star ENQ (n = 0) or EOT (n = 1): one status byte, at once
        // Star ETB (n = 1): counts a print done, and the automatic status says
        // so when it is on; CAN and ESC RS E (n = 0) clear the count. Print
        // commands, so not while off-line.
        starEtb,
    };
    Kind kind;
    unsigned char n;

    bool operator==(const PrinterQuery &) const = default;
};

// What one command set (basic ESC/POS, a real printer's ESC/POS, Star) does
// with the bytes of one print as they arrive: it measures each command,
// takes it once all of it has arrived, hands each query to the handler the
// moment its last byte comes, and makes the ticket at the end. Any split of
// a print therefore decodes alike.
class PrintDecoder
{
public:
    using QueryHandler = std::function<void(const PrinterQuery &)>;

    virtual ~PrintDecoder() = default;

    // The handler must not feed the stream it is called from.
    virtual void setQueryHandler(QueryHandler handler) = 0;
    // Takes what is whole of data[0, size) and returns how many bytes it
    // consumed; the rest comes again with what follows. Past the end, with
    // `final`, a command's missing bytes read as 0. `printOffset`: where the
    // data lies in the print the stream keeps, or -1 when it keeps none.
    virtual qsizetype walk(const unsigned char *data, qsizetype size, bool final, qsizetype printOffset) = 0;
    // Bytes of a command's data still to step over, before anything is parsed.
    virtual qsizetype &skip() = 0;
    // How large the unconsumed rest grows before walk() can go on (a picture
    // waiting for its data); 0 otherwise.
    virtual qsizetype waitFor() const = 0;
    // The stream lets the print's bytes go: whatever still points into them
    // is copied.
    virtual void letGoOf(QByteArrayView print) { Q_UNUSED(print); }
    // The ticket of the whole print; `print` is its bytes when the stream
    // kept them. Called once.
    virtual TicketPtr finish(const QByteArray &print) = 0;
};
