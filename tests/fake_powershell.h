#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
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

// No working PowerShell while it lives: PATH emptied where a script could
// stand in for it; on Windows only Wine's stand-in, which answers nothing.
class NoPowershell
{
public:
    static bool possible() { return fakePowershellWorks || qEnvironmentVariableIsSet("QUILLET_UNDER_WINE"); }
    static constexpr const char *impossible =
        "Windows runs its own PowerShell from its system folder; only Wine's answers nothing";

    NoPowershell() : m_path(qgetenv("PATH"))
    {
        if (fakePowershellWorks)
            qputenv("PATH", QFile::encodeName(m_empty.path()));
    }
    ~NoPowershell() { qputenv("PATH", m_path); }
    NoPowershell(const NoPowershell &) = delete;
    NoPowershell &operator=(const NoPowershell &) = delete;

private:
    QTemporaryDir m_empty;
    QByteArray m_path;
};
