#include "hex_dump.h"

#include <algorithm>

QString hexDump(QByteArrayView bytes, qint64 totalSize)
{
    const qsizetype count = std::min(bytes.size(), hexDumpBytes);
    QString text;
    for (qsizetype row = 0; row < count; row += 16) {
        const QByteArrayView line = bytes.sliced(row, std::min<qsizetype>(16, count - row));
        // The offset, the pairs padded to a full row's width, the text column.
        QString pairs;
        QString shown;
        for (const char byte : line) {
            const auto b = static_cast<unsigned char>(byte);
            pairs += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
            shown += QLatin1Char(b >= 0x20 && b <= 0x7E ? char(b) : '.');
        }
        pairs.chop(1);
        text += QStringLiteral("%1  %2  %3\n").arg(row, 4, 16, QLatin1Char('0')).arg(pairs, -47).arg(shown);
    }
    if (totalSize > hexDumpBytes)
        text += QStringLiteral("... (+%1 bayt daha)\n").arg(totalSize - hexDumpBytes);
    return text;
}
