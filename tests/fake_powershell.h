#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Writes an executable "powershell" shell script into `dir` and puts `dir`
// first on PATH, so the system printer listing runs it instead of the real one.
inline bool installFakePowershell(const QString &dir, const QByteArray &script)
{
    QFile file(dir + QStringLiteral("/powershell"));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(dir) + ':' + qgetenv("PATH"));
    return true;
}
