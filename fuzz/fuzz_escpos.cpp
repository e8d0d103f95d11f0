#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"

#include <cstddef>
#include <cstdint>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TicketPtr ticket = EscPosDecoder::decode(bytes);
    for (const RasterImage &raster : ticket->rasters()) {
        if (raster.data().size() != qsizetype(raster.width() / 8) * raster.height())
            __builtin_trap();
    }
    const QString dump = EscPosDecoder::hexDump(bytes);
    if (size > 0 && dump.isEmpty())
        __builtin_trap();
    if (size <= 1)
        return 0;
    // As a connection feeds it, for each decoder a printer can have: in two
    // pieces, split where the last byte says, listening for queries, which
    // change nothing of the ticket of one pass.
    const qsizetype split = qsizetype(data[size - 1]) * qsizetype(size) / 256;
    const std::pair<PrinterProfile, Emulation> printers[] = {{PrinterProfile::basic, Emulation::escpos},
                                                             {PrinterProfile::faithful, Emulation::escpos},
                                                             {PrinterProfile::faithful, Emulation::star},
                                                             {PrinterProfile::faithful, Emulation::starImpact}};
    for (const auto &[profile, emulation] : printers) {
        TicketPtr whole = ticket;
        if (profile == PrinterProfile::faithful) {
            PrintStream once(profile, QString(), 80, emulation);
            once.feed(bytes);
            whole = once.finish();
        }
        PrintStream stream(profile, QString(), 80, emulation);
        qsizetype queries = 0;
        stream.setQueryHandler([&queries](const PrinterQuery &) { ++queries; });
        stream.feed(bytes.first(split));
        stream.feed(bytes.sliced(split));
        const TicketPtr fed = stream.finish();
        // A faithful ESC/POS request takes at least three bytes of its own;
        // the basic decoder steps over GS I in two, so its n can start the
        // next one; Star opens the drawer with one byte (BEL).
        const qsizetype most = speaksStar(emulation)                   ? qsizetype(size)
                               : profile == PrinterProfile::faithful ? qsizetype(size) / 3
                                                                     : (qsizetype(size) + 1) / 2;
        if (fed->lines() != whole->lines() || fed->notes() != whole->notes() || fed->rasters() != whole->rasters()
            || fed->cut() != whole->cut() || stream.hexDump() != dump || queries > most)
            __builtin_trap();
        for (const RasterImage &raster : fed->rasters()) {
            if (raster.data().size() != qsizetype((raster.width() + 7) / 8) * raster.height())
                __builtin_trap();
        }
    }
    return 0;
}
