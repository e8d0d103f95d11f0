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

// The CPU time (user and system) process `pid` has used so far, in seconds,
// from /proc/<pid>/stat (Linux); -1 where there is none.
inline double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The name in parentheses may hold spaces; the fields after it do not.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are the 14th and 15th fields, in clock ticks of 1/100 s
    // on every Linux build Qt supports.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / 100.0;
}
