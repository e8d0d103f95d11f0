#pragma once

#include "decode/print_decoder.h"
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
    // The same decoding fed as bytes arrive, for a PrintStream.
    static std::unique_ptr<PrintDecoder> create();

    // Hex dump of at most the first 512 bytes, 16 per row with offset and text
    // column, plus a trailer line counting the bytes left out.
    static QString hexDump(QByteArrayView bytes);
    // The same for a print of totalSize bytes of which `head` is the start.
    static QString hexDump(QByteArrayView head, qint64 totalSize);
};
