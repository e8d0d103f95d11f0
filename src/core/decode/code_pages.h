#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The character code tables of ESC/POS printers: which table `ESC t n`
// selects, and what each byte of a one-byte table stands for. The tables
// come from the converter Qt was built with (ICU), byte by byte, once.
namespace CodePages {

// A one-byte table: the character of each byte from 0x20 up.
using Table = std::array<char16_t, 256>;

inline const QString utf8 = QStringLiteral("UTF-8");
// What a printer starts with.
inline const QString powerOn = QStringLiteral("PC437");

// The table's name for ESC t n ("PC437", "PC857", "WPC1254", …), or a null
// string for a number the reference leaves undefined or this build lacks.
QString forEscT(int n);
// The same for a Star printer's ESC GS t n, whose numbers differ.
QString forStar(int n);
// The tables this build can print, in ESC t order, and "UTF-8".
QStringList names();
bool known(const QString &name);
// The table, or nullptr for "UTF-8" and for an unknown name.
const Table *table(const QString &name);

// ESC R n: the characters an international set puts at 0x23, 0x24, 0x40,
// 0x5B–0x5E, 0x60 and 0x7B–0x7E of a table; n = 0 is the USA, the table as
// it is. Returns false for a set this decoder does not know.
bool applyInternational(Table &table, int n);

} // namespace CodePages
