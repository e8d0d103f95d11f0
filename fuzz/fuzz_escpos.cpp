#include "escpos_decoder.h"

#include <cstddef>
#include <cstdint>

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
    return 0;
}
