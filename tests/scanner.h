#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

// What a bar code scanner program (zbarimg, of Debian's zbar-tools) reads
// in a picture: "TYPE:data" for each symbol it finds, sorted. A null list
// when the program is missing, so a test can say why it skips.
inline QStringList scannedSymbols(const QByteArray &png)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (program.isEmpty())
        return {};
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quillet-scan-XXXXXX.png"));
    if (!file.open() || file.write(png) != png.size() || !file.flush())
        return {QStringLiteral("(the picture could not be written)")};
    QProcess zbar;
    zbar.start(program, {QStringLiteral("--quiet"), file.fileName()});
    if (!zbar.waitForFinished(60000))
        return {QStringLiteral("(zbarimg did not finish)")};
    QStringList out = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.sort();
    return out.isEmpty() ? QStringList{QStringLiteral("(nothing found)")} : out;
}

inline bool scannerAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}
