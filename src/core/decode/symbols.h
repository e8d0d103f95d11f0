#pragma once

#include <QByteArray>
#include <QString>

// QR codes and bar codes drawn as a printer draws them, one pixel per dot,
// with Zint. The same symbol is drawn once and then taken from a cache.
namespace Symbols {

// A drawn symbol as 1-bit rows (most significant bit leftmost, set = black),
// or the reason it could not be drawn.
struct Drawn
{
    int width = 0;
    int height = 0;
    QByteArray rows;
    QString text;  // what is printed under a bar code (its check digit included)
    QString error; // empty when drawn
};

// GS ( k: `moduleDots` (1–16) per module, `level` 'L', 'M', 'Q' or 'H';
// `version` 1–40 fixes the size (21 + 4 × (version − 1) modules), 0 lets
// the data choose it.
Drawn qrCode(const QByteArray &data, int moduleDots, char level, int version = 0);

enum class BarKind { upcA, upcE, ean13, ean8, code39, itf, codabar, code93, code128 };
// The name a note gives it: "EAN13", "CODE128", …
QString nameOf(BarKind kind);
// GS k: modules `moduleDots` (GS w, 2–6) wide, `height` dots (GS h) tall;
// `data` as the human reads it (CODE128's code set selectors already read).
Drawn barcode(BarKind kind, const QByteArray &data, int moduleDots, int height);

// GS k 73: CODE128 in exactly the code sets the data chooses, as a printer
// encodes it: "{A", "{B", "{C" select a set ("{C" takes a byte 0–99 for two
// digits), "{S" shifts one character to the other of A and B, "{1"–"{4"
// are FNC1–FNC4 and "{{" is a brace. The check character and stop are
// added. The text is what prints under it.
Drawn code128(const QByteArray &data, int moduleDots, int height);

} // namespace Symbols
