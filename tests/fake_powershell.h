#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Only where a shell script can stand in for PowerShell: Windows runs its
// own PowerShell from its system folder, whatever PATH says.
#ifdef Q_OS_UNIX
inline constexpr bool fakePowershellWorks = true;
#else
inline constexpr bool fakePowershellWorks = false;
#endif
inline constexpr const char *fakePowershellMissing =
    "a shell script stands in for PowerShell, and Windows runs its own from its system folder";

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
