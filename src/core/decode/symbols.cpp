#include "decode/symbols.h"

#include <zint.h>

#include <QList>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace Symbols {

namespace {

// Symbols of a busy POS repeat (the same shop URL, the same product codes);
// the cache is emptied whenever it fills, which bounds its memory.
constexpr size_t cacheLimit = 256;

using Key = std::tuple<int, QByteArray, int, int, int>;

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

Drawn qrCode(const QByteArray &data, int moduleDots, char level, int version)
{
    const int ecc = level == 'H' ? 4 : level == 'Q' ? 3 : level == 'M' ? 2 : 1;
    const int size = version >= 1 && version <= 40 ? version : 0;
    return draw(Key{-1, data, moduleDots, ecc, size}, data, [&](zint_symbol &symbol) {
        symbol.symbology = BARCODE_QRCODE;
        symbol.option_1 = ecc;
        symbol.option_2 = size;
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
    return draw(Key{int(kind), input, module, tall, 0}, input, [&](zint_symbol &symbol) {
        symbol.symbology = symbology;
        symbol.scale = float(module) / 2.0f;
        // In modules; the bitmap is then `height` dots tall.
        symbol.height = float(tall) / float(module);
        symbol.guard_descent = 0;
    });
}

namespace {

// The bar and space widths of CODE128's symbol values 0–105, in modules.
constexpr const char *code128Widths[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char *code128Stop = "2331112";

// A character's value in code set A or B, or -1 when the set has no such character.
int code128Value(char set, unsigned char c)
{
    if (set == 'A')
        return c < 0x20 ? c + 64 : c < 0x60 ? c - 0x20 : -1;
    return c >= 0x20 && c < 0x80 ? c - 0x20 : -1;
}

} // namespace

Drawn code128(const QByteArray &data, int moduleDots, int height)
{
    Drawn out;
    const auto refuse = [&](const QString &why) {
        out.error = why;
        return out;
    };
    if (data.size() < 2 || data[0] != '{' || (data[1] != 'A' && data[1] != 'B' && data[1] != 'C'))
        return refuse(QStringLiteral("kod dəsti seçilməyib"));
    char set = data[1];
    QList<int> values{set == 'A' ? 103 : set == 'B' ? 104 : 105};
    for (qsizetype i = 2; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '{' && i + 1 < data.size()) {
            const char code = data[++i];
            if (code == 'A' || code == 'B' || code == 'C') {
                if (code != set)
                    values.append(code == 'A' ? 101 : code == 'B' ? 100 : 99);
                set = code;
            } else if (code == '1') {
                values.append(102);
            } else if (set == 'C') {
                return refuse(QStringLiteral("C dəstində {%1 yoxdur").arg(QChar::fromLatin1(code)));
            } else if (code == 'S' && i + 1 < data.size()) {
                const auto next = static_cast<unsigned char>(data[++i]);
                const int shifted = code128Value(set == 'A' ? 'B' : 'A', next);
                if (shifted < 0)
                    return refuse(QStringLiteral("keçiddən sonrakı simvol yoxdur"));
                values << 98 << shifted;
                out.text += QChar(next >= 0x20 ? next : u' ');
            } else if (code == '2' || code == '3' || code == '4') {
                values.append(code == '2' ? 97 : code == '3' ? 96 : set == 'A' ? 101 : 100);
            } else if (code == '{' && set == 'B') {
                values.append(code128Value(set, '{'));
                out.text += u'{';
            } else {
                return refuse(QStringLiteral("{%1 tanınmır").arg(QChar::fromLatin1(code)));
            }
            continue;
        }
        if (set == 'C') {
            if (c > 99)
                return refuse(QStringLiteral("C dəstində %1 yoxdur").arg(c));
            values.append(c);
            out.text += QString::number(c).rightJustified(2, u'0');
            continue;
        }
        const int value = code128Value(set, c);
        if (value < 0)
            return refuse(
                QStringLiteral("%1 dəstində 0x%2 yoxdur").arg(QChar::fromLatin1(set)).arg(c, 2, 16, QChar(u'0')));
        values.append(value);
        out.text += QChar(c >= 0x20 ? c : u' ');
    }
    int check = values.first();
    for (qsizetype i = 1; i < values.size(); ++i)
        check += values[i] * int(i);
    values.append(check % 103);

    QString modules;
    for (const int value : values)
        modules += QLatin1String(code128Widths[value]);
    modules += QLatin1String(code128Stop);
    const int module = std::clamp(moduleDots, 1, 6);
    int width = 0;
    for (const QChar w : modules)
        width += (w.unicode() - u'0') * module;
    out.width = width;
    out.height = std::clamp(height, 1, 255);
    const qsizetype rowBytes = (width + 7) / 8;
    QByteArray row(rowBytes, '\0');
    int x = 0;
    bool bar = true;
    for (const QChar w : modules) {
        const int dots = (w.unicode() - u'0') * module;
        for (int k = 0; bar && k < dots; ++k)
            row[(x + k) >> 3] = char(row[(x + k) >> 3] | (0x80 >> ((x + k) & 7)));
        x += dots;
        bar = !bar;
    }
    out.rows = row.repeated(out.height);
    return out;
}

} // namespace Symbols
