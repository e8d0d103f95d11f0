#include "hub/sample_ticket.h"

namespace {

constexpr int pictureRowBytes = 24;
constexpr int pictureWidth = pictureRowBytes * 8;
constexpr int pictureRows = 40;

bool blackDot(int r, int c)
{
    return r == 0 || r == pictureRows - 1 || c == 0 || c == pictureWidth - 1 || c == 4 * r
           || c == pictureWidth - 1 - 4 * r;
}

} // namespace

QByteArray sampleTicketBytes(qint64 printerId, QTime time)
{
    const QByteArray separator = QByteArray(30, '-') + '\n';
    QByteArray out;
    out.reserve(1200);
    out += "\x1b@";
    out += "\x1b" "a\x01";
    out += "\x1d!\x11";
    out += "DIVIRA\n";
    out += QByteArray("\x1d!\x00", 3);
    out += "\x1b" "E\x01";
    out += "*** SINAQ KOT ***";
    out += QByteArray("\x1b" "E\x00", 3);
    out += '\n';
    out += QByteArray("\x1b" "a\x00", 3);
    out += "Masa: 12     Ofisiant: Orum\n";
    out += "Sifaris: #" + QByteArray::number(printerId + 1000) + '\n';
    out += separator;
    out += "\x1b" "E\x01" "2 x Tike kabab";
    out += QByteArray("\x1b" "E\x00", 3);
    out += '\n';
    out += "1 x Ayran\n";
    out += "1 x Coban salati\n";
    out += separator;
    out += time.toString(QStringLiteral("'Vaxt: 'HH:mm:ss")).toLatin1() + '\n';
    out += QByteArray("\x1d" "v0\x00\x18\x00\x28\x00", 8);
    for (int r = 0; r < pictureRows; ++r) {
        for (int byte = 0; byte < pictureRowBytes; ++byte) {
            unsigned char bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (blackDot(r, byte * 8 + bit))
                    bits |= 0x80 >> bit;
            }
            out += char(bits);
        }
    }
    out += "\n\n\n";
    out += "\x1d" "V\x01";
    return out;
}
