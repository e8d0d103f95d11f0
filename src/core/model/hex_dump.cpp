#include "model/hex_dump.h"

#include <algorithm>

QString hexDump(QByteArrayView bytes, qint64 totalSize)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    const qsizetype count = std::min(bytes.size(), hexDumpBytes);
    QString text;
    text.reserve((count + 15) / 16 * 72 + 32);
    for (qsizetype row = 0; row < count; row += 16) {
        const qsizetype end = std::min(row + 16, count);
        for (int shift : {12, 8, 4, 0})
            text += QChar(digits[(row >> shift) & 0xF]);
        text += u"  ";
        // The pairs take 49 columns, whatever their number, so that the text
        // column of a short last row lines up.
        for (qsizetype i = row; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            text += QChar(digits[b >> 4]);
            text += QChar(digits[b & 0xF]);
            text += u' ';
        }
        text += QString(49 - 3 * (end - row), u' ');
        for (qsizetype i = row; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            text += b >= 0x20 && b <= 0x7E ? QChar(char16_t(b)) : QChar(u'.');
        }
        text += u'\n';
    }
    if (totalSize > hexDumpBytes)
        text += QStringLiteral("... (+%1 bayt daha)\n").arg(totalSize - hexDumpBytes);
    return text;
}
