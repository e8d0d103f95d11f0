#include "model/hex_dump.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// For each byte: its two hex digits and the space after them, in a word of
// four characters (the fourth is overwritten), and how the text column
// shows it.
struct HexDumpTables
{
    std::array<std::array<char16_t, 4>, 256> pairs{};
    std::array<char16_t, 256> shown{};
    // The same in bytes, for the dump written as JSON text.
    std::array<std::array<char, 4>, 256> pairs8{};
};

constexpr HexDumpTables makeHexDumpTables()
{
    constexpr char digits[] = "0123456789abcdef";
    HexDumpTables tables;
    for (unsigned b = 0; b < 256; ++b) {
        tables.pairs[b] = {char16_t(digits[b >> 4]), char16_t(digits[b & 0xF]), u' ', u' '};
        tables.shown[b] = b >= 0x20 && b <= 0x7E ? char16_t(b) : u'.';
        tables.pairs8[b] = {digits[b >> 4], digits[b & 0xF], ' ', ' '};
    }
    return tables;
}

constexpr HexDumpTables hexDumpTables = makeHexDumpTables();

constexpr int hexDumpPairsWidth = 47;
constexpr qsizetype hexDumpRowWidth = 4 + 2 + hexDumpPairsWidth + 2 + 16 + 1;

template<typename Char>
using PairTable = std::array<std::array<Char, 4>, 256>;

// A row up to its text column: the offset's four digits (the pairs of its
// two bytes), two spaces, then the row's bytes in hex, each pair with the
// space after it in a word of its own whose last character what follows
// overwrites (a whole row's loop unrolled); a short row is padded so that
// its text column lines up.
template<typename Char>
Char *writeRowStart(Char *out, const PairTable<Char> &pairs, const unsigned char *bytes, qsizetype row,
                    qsizetype count)
{
    std::memcpy(out, pairs[(row >> 8) & 0xFF].data(), 2 * sizeof(Char));
    std::memcpy(out + 2, pairs[row & 0xFF].data(), 2 * sizeof(Char));
    out += 4;
    *out++ = Char(' ');
    *out++ = Char(' ');
    Char *pairsStart = out;
    if (count == 16) {
        for (int k = 0; k < 16; ++k)
            std::memcpy(out + 3 * k, pairs[bytes[k]].data(), sizeof(pairs[0]));
        out += 48;
    } else {
        for (qsizetype i = 0; i < count; ++i, out += 3)
            std::memcpy(out, pairs[bytes[i]].data(), sizeof(pairs[0]));
    }
    // The last pair's space is the first of the two before the text.
    return std::fill_n(out, hexDumpPairsWidth + 2 - (out - pairsStart), Char(' '));
}

#ifdef __SSE2__
// Sixteen bytes of the text column: each as itself when printable, else '.'.
__m128i shownBytes(__m128i in)
{
    // Compared as signed: a byte from 0x80 up is below the space.
    const __m128i asIs =
        _mm_and_si128(_mm_cmpgt_epi8(in, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(in, _mm_set1_epi8(0x7F)));
    return _mm_or_si128(_mm_and_si128(asIs, in), _mm_andnot_si128(asIs, _mm_set1_epi8('.')));
}
#endif

// A row's text column.
char16_t *writeShown(char16_t *out, const unsigned char *bytes, qsizetype count)
{
#ifdef __SSE2__
    if (count == 16) {
        const __m128i shown = shownBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(shown, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(shown, _mm_setzero_si128()));
        return out + 16;
    }
#endif
    for (qsizetype i = 0; i < count; ++i)
        *out++ = hexDumpTables.shown[bytes[i]];
    return out;
}

// A row's text column as JSON text: as writeShown(), with '"' and '\\'
// escaped (the only characters of a dump that need it, but its line feeds).
char *writeShownJson(char *out, const unsigned char *bytes, qsizetype count)
{
#ifdef __SSE2__
    if (count == 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        const __m128i escaped =
            _mm_or_si128(_mm_cmpeq_epi8(in, _mm_set1_epi8('"')), _mm_cmpeq_epi8(in, _mm_set1_epi8('\\')));
        if (_mm_movemask_epi8(escaped) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), shownBytes(in));
            return out + 16;
        }
    }
#endif
    for (qsizetype i = 0; i < count; ++i) {
        const char c = char(hexDumpTables.shown[bytes[i]]);
        if (c == '"' || c == '\\')
            *out++ = '\\';
        *out++ = c;
    }
    return out;
}

// What follows the rows of a dump whose print has more bytes than it shows,
// with the count of those; empty otherwise.
struct HexDumpMore
{
    static constexpr std::string_view head = "... (+";
    static constexpr std::string_view tail = " bayt daha)"; // and a line feed
    char count[24];
    qsizetype digits = 0;

    explicit HexDumpMore(qint64 totalSize)
    {
        if (totalSize > hexDumpBytes)
            digits = std::to_chars(count, count + sizeof count, totalSize - hexDumpBytes).ptr - count;
    }
    // Its characters, but for the line feed.
    qsizetype size() const { return digits > 0 ? qsizetype(head.size() + tail.size()) + digits : 0; }
    template<typename Char>
    Char *write(Char *out) const
    {
        out = std::copy(head.begin(), head.end(), out);
        out = std::copy(count, count + digits, out);
        return std::copy(tail.begin(), tail.end(), out);
    }
};

} // namespace

void appendHexDumpJson(QByteArrayView head, qint64 totalSize, std::string &text)
{
    // Each row as the dump's, its line feed escaped in two characters, and a
    // text column that may escape every one of its 16: made here, then
    // appended at once (a string would first fill the room it grows by).
    constexpr qsizetype jsonRowWidth = hexDumpRowWidth + 1 + 16;
    char made[(hexDumpBytes + 15) / 16 * jsonRowWidth + 64];
    const auto *data = reinterpret_cast<const unsigned char *>(head.data());
    const qsizetype count = std::min(head.size(), hexDumpBytes);
    const HexDumpMore more(totalSize);
    char *out = made;
    for (qsizetype row = 0; row < count; row += 16) {
        const qsizetype end = std::min(row + 16, count);
        out = writeRowStart(out, hexDumpTables.pairs8, data + row, row, end - row);
        out = writeShownJson(out, data + row, end - row);
        *out++ = '\\';
        *out++ = 'n';
    }
    if (more.size() > 0) {
        out = more.write(out);
        *out++ = '\\';
        *out++ = 'n';
    }
    text.append(made, size_t(out - made));
}

QString hexDump(QByteArrayView bytes, qint64 totalSize)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype count = std::min(bytes.size(), hexDumpBytes);
    // The note of the bytes left out, put together rather than through arg()
    // or strings of its own: every dump of a longer print has one.
    const HexDumpMore more(totalSize);
    const qsizetype moreSize = more.size() > 0 ? more.size() + 1 : 0;

    // Written in place into the text's own characters: every dump of every
    // print goes this way. A row's pairs go in a word each, each word's last
    // character overwritten by what follows (the row's own characters, so a
    // word never reaches past the text).
    QString text((count + 15) / 16 * hexDumpRowWidth + moreSize, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype row = 0; row < count; row += 16) {
        const qsizetype end = std::min(row + 16, count);
        out = writeRowStart(out, hexDumpTables.pairs, data + row, row, end - row);
        out = writeShown(out, data + row, end - row);
        *out++ = u'\n';
    }
    if (moreSize > 0) {
        out = more.write(out);
        *out++ = u'\n';
    }
    // The last row may be short.
    text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
    return text;
}
