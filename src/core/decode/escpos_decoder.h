#pragma once

#include "model/models.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

// Decodes the ESC/POS subset a receipt printer needs to show a receipt:
// text with its style, line feeds, cuts, raster pictures and the framing of
// bar code and QR blocks. Every other command is stepped over by a fixed
// length, so no input can make it fail.
class EscPosDecoder
{
public:
    EscPosDecoder() = delete;

    // Lines one ticket keeps; far beyond any receipt, but three bytes of
    // ESC d 255 make 255 lines, so a print of feeds alone would otherwise
    // grow without bound. The lines past it are counted in a note.
    static constexpr qsizetype maxLines = 65536;
    // Notes one ticket keeps, for the same reason: GS k is three bytes.
    static constexpr qsizetype maxNotes = 65536;

    // One pass over bytes; any sequence yields a complete ticket. Bytes from
    // 0x20 to 0xFF become the character with the same code point (ISO 8859-1).
    static TicketPtr decode(QByteArrayView bytes);

    // Hex dump of at most the first 512 bytes, 16 per row with offset and text
    // column, plus a trailer line counting the bytes left out.
    static QString hexDump(QByteArrayView bytes);
    // The same for a print of totalSize bytes of which `head` is the start.
    static QString hexDump(QByteArrayView head, qint64 totalSize);
};

// A command that a real printer acts on as soon as it arrives: it answers a
// status request, or it pulses the cash drawer.
struct EscPosQuery
{
    enum class Kind {
        realTimeStatus, // DLE EOT n
        transmitStatus, // GS r n
        printerId,      // GS I n
        // The rest are reported by the faithful profile only.
        autoStatusBack, // GS a n
        drawerKick,     // ESC p m t1 t2, with n = m; a print command, so not while off-line
        realTimePulse,  // DLE DC4 1 m t, with n = m; carried out even off-line
    };
    Kind kind;
    unsigned char n;

    bool operator==(const EscPosQuery &) const = default;
};

// The decoder fed as bytes arrive: a command split between two chunks is
// taken when its last byte comes, so any split of a print gives the ticket of
// EscPosDecoder::decode over the whole. It keeps the print's bytes, which the
// basic decoding's lines share, until told to let them go; from then on only
// an unfinished command (at most a raster picture) is kept between chunks.
class EscPosStream
{
public:
    // The basic profile decodes as EscPosDecoder::decode; the faithful one as
    // a real printer prints (FaithfulDecoder), starting from `codePage`, on
    // paper `paperMm` wide.
    explicit EscPosStream(PrinterProfile profile = PrinterProfile::basic, const QString &codePage = QString(),
                          qint64 paperMm = 80);
    ~EscPosStream();
    EscPosStream(const EscPosStream &) = delete;
    EscPosStream &operator=(const EscPosStream &) = delete;

    // Called for each query as soon as its last byte is fed, before any later
    // byte is decoded, so that a connection can answer while the sender
    // waits. The ticket is the same with or without a handler. The handler
    // must not feed this stream.
    using QueryHandler = std::function<void(const EscPosQuery &)>;
    void setQueryHandler(QueryHandler handler);

    void feed(QByteArrayView bytes);
    // The print's bytes are no longer kept (a caller over its memory budget).
    void dropBytes();
    // Every byte fed, while they are kept; empty once dropBytes() was called.
    QByteArray bytes() const;
    // The ticket of everything fed; call once, at the end of the print.
    TicketPtr finish();

    qint64 byteCount() const;
    // The hex dump of the bytes fed so far.
    QString hexDump() const;
    // The first bytes fed, as many as the hex dump shows.
    QByteArray hexHead() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
