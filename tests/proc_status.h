#pragma once

#include <QByteArray>
#include <QFile>

// A size the kernel reports for this process in /proc/self/status (Linux),
// such as "VmRSS" (resident now) or "VmHWM" (resident at the peak), in
// bytes; -1 where there is none.
inline qint64 processStatusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}
