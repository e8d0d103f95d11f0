#include "decode/symbols.h"

#include <zint.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace Symbols {

namespace {

// Symbols of a busy POS repeat (the same shop URL, the same product codes);
// the cache is emptied whenever it fills, which bounds its memory.
constexpr size_t cacheLimit = 256;

using Key = std::tuple<int, QByteArray, int, int>;

struct Cache
{
    std::mutex lock;
    std::map<Key, Drawn> drawn;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Zint's RGB bitmap as 1-bit rows.
Drawn fromBitmap(const zint_symbol &symbol)
{
    Drawn out;
    out.width = symbol.bitmap_width;
    out.height = symbol.bitmap_height;
    const qsizetype rowBytes = (out.width + 7) / 8;
    out.rows = QByteArray(rowBytes * out.height, '\0');
    for (int y = 0; y < out.height; ++y) {
        const unsigned char *in = symbol.bitmap + qsizetype(y) * out.width * 3;
        char *row = out.rows.data() + y * rowBytes;
        for (int x = 0; x < out.width; ++x) {
            if (in[x * 3] < 128)
                row[x >> 3] = char(row[x >> 3] | (0x80 >> (x & 7)));
        }
    }
    out.text = QString::fromUtf8(reinterpret_cast<const char *>(symbol.text));
    return out;
}

template<typename Setup>
Drawn draw(const Key &key, const QByteArray &data, Setup setup)
{
    Cache &c = cache();
    {
        const std::lock_guard<std::mutex> guard(c.lock);
        if (const auto found = c.drawn.find(key); found != c.drawn.end())
            return found->second;
    }
    zint_symbol *symbol = ZBarcode_Create();
    Drawn out;
    if (!symbol) {
        out.error = QStringLiteral("Zint başlamadı");
        return out;
    }
    setup(*symbol);
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    int status = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    if (status < ZINT_ERROR)
        status = ZBarcode_Buffer(symbol, 0);
    if (status >= ZINT_ERROR || !symbol->bitmap)
        out.error = QString::fromUtf8(symbol->errtxt);
    else
        out = fromBitmap(*symbol);
    ZBarcode_Delete(symbol);
    const std::lock_guard<std::mutex> guard(c.lock);
    if (c.drawn.size() >= cacheLimit)
        c.drawn.clear();
    c.drawn.emplace(key, out);
    return out;
}

} // namespace

Drawn qrCode(const QByteArray &data, int moduleDots, char level)
{
    const int ecc = level == 'H' ? 4 : level == 'Q' ? 3 : level == 'M' ? 2 : 1;
    return draw(Key{-1, data, moduleDots, ecc}, data, [&](zint_symbol &symbol) {
        symbol.symbology = BARCODE_QRCODE;
        symbol.option_1 = ecc;
        // Zint draws two pixels a module at scale 1.
        symbol.scale = float(moduleDots) / 2.0f;
        symbol.input_mode = DATA_MODE;
    });
}

QString nameOf(BarKind kind)
{
    switch (kind) {
    case BarKind::upcA: return QStringLiteral("UPC-A");
    case BarKind::upcE: return QStringLiteral("UPC-E");
    case BarKind::ean13: return QStringLiteral("EAN13");
    case BarKind::ean8: return QStringLiteral("EAN8");
    case BarKind::code39: return QStringLiteral("CODE39");
    case BarKind::itf: return QStringLiteral("ITF");
    case BarKind::codabar: return QStringLiteral("CODABAR");
    case BarKind::code93: return QStringLiteral("CODE93");
    case BarKind::code128: return QStringLiteral("CODE128");
    }
    return {};
}

Drawn barcode(BarKind kind, const QByteArray &data, int moduleDots, int height)
{
    QByteArray input = data;
    int symbology = BARCODE_CODE128;
    switch (kind) {
    case BarKind::upcA: symbology = data.size() == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA; break;
    case BarKind::upcE: symbology = data.size() == 8 ? BARCODE_UPCE_CHK : BARCODE_UPCE; break;
    case BarKind::ean13: symbology = data.size() == 13 ? BARCODE_EANX_CHK : BARCODE_EANX; break;
    case BarKind::ean8: symbology = data.size() == 8 ? BARCODE_EANX_CHK : BARCODE_EANX; break;
    case BarKind::code39:
        // A printer adds the start and stop characters itself.
        if (input.startsWith('*') && input.endsWith('*') && input.size() >= 2)
            input = input.mid(1, input.size() - 2);
        symbology = BARCODE_CODE39;
        break;
    case BarKind::itf: symbology = BARCODE_C25INTER; break;
    case BarKind::codabar: symbology = BARCODE_CODABAR; break;
    case BarKind::code93: symbology = BARCODE_CODE93; break;
    case BarKind::code128: symbology = BARCODE_CODE128; break;
    }
    const int module = std::clamp(moduleDots, 1, 6);
    const int tall = std::clamp(height, 1, 255);
    return draw(Key{int(kind), input, module, tall}, input, [&](zint_symbol &symbol) {
        symbol.symbology = symbology;
        symbol.scale = float(module) / 2.0f;
        // In modules; the bitmap is then `height` dots tall.
        symbol.height = float(tall) / float(module);
        symbol.guard_descent = 0;
    });
}

} // namespace Symbols
