#include "model/hex_dump.h"

#include <algorithm>

QString hexDump(QByteArrayView bytes, qint64 totalSize)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    // A row: the offset's four digits, two spaces, the pairs in 49 columns
    // (so that the text column of a short last row lines up), the text
    // column and a line feed.
    constexpr qsizetype rowWidth = 4 + 2 + 49 + 16 + 1;
    const qsizetype count = std::min(bytes.size(), hexDumpBytes);
    QString text((count + 15) / 16 * rowWidth, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype row = 0; row < count; row += 16) {
        const qsizetype end = std::min(row + 16, count);
        for (const int shift : {12, 8, 4, 0})
            *out++ = digits[(row >> shift) & 0xF];
        *out++ = u' ';
        *out++ = u' ';
        char16_t *pairs = out;
        for (qsizetype i = row; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            *out++ = digits[b >> 4];
            *out++ = digits[b & 0xF];
            *out++ = u' ';
        }
        out = std::fill_n(out, 49 - (out - pairs), u' ');
        for (qsizetype i = row; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            *out++ = b >= 0x20 && b <= 0x7E ? char16_t(b) : u'.';
        }
        *out++ = u'\n';
    }
    text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
    if (totalSize > hexDumpBytes)
        text += QStringLiteral("... (+%1 bayt daha)\n").arg(totalSize - hexDumpBytes);
    return text;
}
