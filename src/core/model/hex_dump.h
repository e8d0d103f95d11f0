#pragma once

#include <QByteArrayView>
#include <QString>

// A print's hex dump: at most its first hexDumpBytes bytes, 16 per row with
// the offset, the pairs and a text column, and a last line that counts the
// bytes left out.
constexpr qsizetype hexDumpBytes = 512;

// The dump of a print of `totalSize` bytes of which `head` is the start.
QString hexDump(QByteArrayView head, qint64 totalSize);
