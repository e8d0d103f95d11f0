#pragma once

#include "models.h"

#include <QByteArrayView>
#include <QString>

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

    // One pass over bytes; any sequence yields a complete ticket. Bytes from
    // 0x20 to 0xFF become the character with the same code point (ISO 8859-1).
    static TicketPtr decode(QByteArrayView bytes);

    // Hex dump of at most the first 512 bytes, 16 per row with offset and text
    // column, plus a trailer line counting the bytes left out.
    static QString hexDump(QByteArrayView bytes);
};
