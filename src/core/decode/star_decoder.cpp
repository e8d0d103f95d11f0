#include "decode/star_decoder.h"

#include "decode/code_pages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char EOT = 0x04;
constexpr unsigned char ENQ = 0x05;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char HT = 0x09;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char VT = 0x0B;
constexpr unsigned char FF = 0x0C;
constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;
constexpr unsigned char DC2 = 0x12;
constexpr unsigned char DC4 = 0x14;
constexpr unsigned char ETB = 0x17;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;
constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char GS = 0x1D;
constexpr unsigned char RS = 0x1E;
constexpr unsigned char ACK = 0x06;

// Longest data a terminated command (ESC D, ESC b, raster settings) is
// looked through for its end; past it the command ends there.
constexpr qsizetype maxTerminated = 256;
// A picture larger than this is stepped over rather than kept whole.
constexpr qsizetype maxPictureBytes = qsizetype(4) << 20;
// Rows of one raster-mode picture; the next rows start another.
constexpr int maxRasterRows = 40000;

// '0'–'9' as 0–9, other values as they are: Star takes both forms.
unsigned digit(unsigned n)
{
    return n >= '0' && n <= '9' ? n - '0' : n;
}

// Where `terminator` ends the data from `from`, counted from d: the
// command's length, or 0 while it has not arrived.
qsizetype terminatedAt(const unsigned char *d, qsizetype left, qsizetype from, unsigned char terminator, bool final)
{
    const qsizetype end = std::min(left, from + maxTerminated);
    for (qsizetype k = from; k < end; ++k) {
        if (d[k] == terminator)
            return k + 1;
    }
    if (end == from + maxTerminated || final)
        return end;
    return 0;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

QByteArray twoBytes(int value)
{
    return bytes({value & 0xFF, (value >> 8) & 0xFF});
}

// ESC k's 24 rows of `rowBytes` bytes as columns of three bytes, as ESC *
// 33 takes them; none when they would be more columns than it counts.
QByteArray rowsToColumns(const unsigned char *rows, int rowBytes)
{
    const int width = rowBytes * 8;
    if (width > 0xFFFF)
        return {};
    QByteArray columns(qsizetype(width) * 3, '\0');
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < width; ++x) {
            if (rows[qsizetype(y) * rowBytes + x / 8] & (0x80 >> (x % 8)))
                columns[qsizetype(x) * 3 + y / 8] = char(columns[qsizetype(x) * 3 + y / 8] | (0x80 >> (y % 8)));
        }
    }
    return columns;
}

} // namespace

StarDecoder::StarDecoder(const QString &codePage, qint64 paperMm, Emulation emulation)
    : m_printer(codePage, paperMm), m_redHighlight(emulation == Emulation::starImpact)
{
    send(bytes({ESC, '3', defaultLineFeed}));
}

void StarDecoder::send(QByteArrayView escpos)
{
    m_out.append(escpos);
}

void StarDecoder::flush(bool final)
{
    if (m_out.isEmpty() && !final)
        return;
    // What is sent is whole, but a command the printer steps over may say
    // more is to come: that much is stepped over here too.
    qsizetype &skip = m_printer.skip();
    const qsizetype skipped = std::min(skip, m_out.size());
    skip -= skipped;
    m_out.remove(0, skipped);
    const auto *data = reinterpret_cast<const unsigned char *>(m_out.constData());
    const qsizetype taken = m_printer.walk(data, m_out.size(), final, -1);
    m_out.remove(0, taken);
}

void StarDecoder::noteUnknown(const QString &name)
{
    flush();
    m_printer.noteUnknown(name);
}

void StarDecoder::query(PrinterQuery::Kind kind, unsigned char n)
{
    if (m_onQuery)
        m_onQuery(PrinterQuery{kind, n});
}

qsizetype StarDecoder::walk(const unsigned char *data, qsizetype size, bool final, qsizetype)
{
    m_waitFor = 0;
    qsizetype pos = 0;
    while (pos < size) {
        const unsigned char b = data[pos];
        if (b >= 0x20 && !m_rasterMode) {
            // A run of text goes over as it is: the printer's table reads it.
            qsizetype end = pos + 1;
            while (end < size && data[end] >= 0x20)
                ++end;
            send(QByteArrayView(data + pos, end - pos));
            pos = end;
            continue;
        }
        const qsizetype left = size - pos;
        const Measure command = m_rasterMode ? measureRaster(data + pos, left, final) : measure(data + pos, left, final);
        if (!final && (left < command.head || (command.whole && left < command.length))) {
            if (command.whole && left >= command.head)
                m_waitFor = command.length;
            break;
        }
        // A command whose data is not used (too large to keep, or of no
        // meaning) is stepped over however it arrives; a short one reads
        // bytes missing at the end as 0.
        if (command.length == command.head || (command.whole && command.length <= left))
            take(data + pos, std::min(command.length, left));
        pos += command.length;
    }
    m_skip = std::max<qsizetype>(pos - size, 0);
    flush();
    return std::min(pos, size);
}

StarDecoder::Measure StarDecoder::measure(const unsigned char *d, qsizetype left, bool final) const
{
    const auto at = [&](qsizetype k) -> unsigned { return k < left ? d[k] : 0u; };
    if (d[0] != ESC)
        return {1, 1, false};
    if (left < 2)
        return {2, 2, false};
    switch (at(1)) {
    case '@': case 'E': case 'F': case '4': case '5': case 'M': case 'P': case ':': case 'g': case '0':
    case '1': case 'O': case SO: case DC4: case 'p': case 'q': case '6': case '7':
        return {2, 2, false};
    case '-': case '_': case 'W': case 'h': case 'R': case '/': case ' ': case 'z': case '3': case 'y':
    case 'J': case 'I': case 'a': case 'j': case 'N': case 'l': case 'Q': case 'd': case '$':
        return {3, 3, false};
    case 'C':
        return at(2) == 0 ? Measure{3, 4, false} : Measure{3, 3, false};
    case 'i': case BEL: case 's':
        return {4, 4, false};
    case ACK:
        return {3, 3, false};
    case RS:
        return {4, 4, false};
    case FS:
        return at(2) == 'p' ? Measure{5, 5, false} : Measure{3, 3, false};
    case 'D': case 'B': {
        const qsizetype end = terminatedAt(d, left, 2, 0, final);
        return end == 0 ? Measure{left + 1, left + 1, false} : Measure{end, end, true};
    }
    case 'b': {
        const qsizetype end = terminatedAt(d, left, 6, RS, final);
        return end == 0 ? Measure{left + 1, left + 1, false} : Measure{end, end, true};
    }
    case 'K': {
        const qsizetype length = 4 + qsizetype(at(2));
        return {4, length, length <= maxPictureBytes};
    }
    case 'L': case 'X': case 'k': {
        const qsizetype count = at(2) + 256 * qsizetype(at(3));
        const qsizetype length = 4 + count * (at(1) == 'L' ? 1 : at(1) == 'X' ? 3 : 24);
        return {4, length, length <= maxPictureBytes};
    }
    case '*':
        // ESC * r A and the raster settings, terminated by NUL.
        if (left < 4)
            return {4, 4, false};
        if (at(2) != 'r')
            return {3, 3, false};
        switch (at(3)) {
        case 'A': case 'B': case 'C': case 'R':
            return {4, 4, false};
        default: {
            const qsizetype end = terminatedAt(d, left, 4, 0, final);
            return end == 0 ? Measure{left + 1, left + 1, false} : Measure{end, end, false};
        }
        }
    case '?':
        return {4, 4, false}; // ESC ? LF NUL: reset
    case GS: {
        if (left < 3)
            return {3, 3, false};
        switch (at(2)) {
        case 'a': case 't':
            return {4, 4, false};
        case 'A': case 'R':
            return {5, 5, false};
        case BEL:  // ESC GS BEL m t1 t2
        case 0x03: // ESC GS ETX s n1 n2
            return {6, 6, false};
        case 0x19: // ESC GS EM DC1/DC2 m n1 n2
            return {7, 7, false};
        case 'y': case 'x': {
            // ESC GS y S n m / D 1 m nL nH d / P / I; PDF417 alike.
            if (left < 4)
                return {4, 4, false};
            const unsigned fn = at(3);
            if (fn == 'S')
                return at(2) == 'x' && at(4) == '0' ? Measure{8, 8, false} : Measure{6, 6, false};
            if (fn == 'D') {
                const qsizetype head = at(2) == 'y' ? 8 : 6;
                if (left < head)
                    return {head, head, false};
                const qsizetype length = head + at(head - 2) + 256 * qsizetype(at(head - 1));
                return {head, length, true};
            }
            return {4, 4, false};
        }
        case 'S': {
            // ESC GS S m xL xH yL yH n d: a picture of x bytes by y rows.
            if (left < 9)
                return {9, 9, false};
            const qsizetype length = 9 + (at(4) + 256 * qsizetype(at(5))) * (at(6) + 256 * qsizetype(at(7)));
            return {9, length, length <= maxPictureBytes};
        }
        case ')': {
            if (left < 6)
                return {6, 6, false};
            const qsizetype length = 6 + at(4) + 256 * qsizetype(at(5));
            return {6, length, length <= 64};
        }
        default:
            return {3, 3, false};
        }
    }
    default:
        return {2, 2, false};
    }
}

StarDecoder::Measure StarDecoder::measureRaster(const unsigned char *d, qsizetype left, bool final) const
{
    const auto at = [&](qsizetype k) -> unsigned { return k < left ? d[k] : 0u; };
    if (d[0] == 'b' || d[0] == 'k') {
        const qsizetype length = 3 + at(1) + 256 * qsizetype(at(2));
        return {3, length, true};
    }
    if (d[0] != ESC)
        return {1, 1, false};
    if (left < 2)
        return {2, 2, false};
    if (at(1) == FF)
        return {3, 3, false};
    return measure(d, left, final);
}

void StarDecoder::take(const unsigned char *d, qsizetype length)
{
    if (m_rasterMode)
        return takeRaster(d, length);
    if (d[0] == ESC)
        return takeEsc(d, length);
    control(d[0]);
}

void StarDecoder::control(unsigned char b)
{
    switch (b) {
    case LF: case FF: case VT:
        return send("\n");
    case HT:
        return send("\t");
    case SO: // double wide, and DC4 back
        m_width = 2;
        return setSize();
    case DC4:
        m_width = 1;
        return setSize();
    case SI: // upside-down, and DC2 back
        return send(bytes({ESC, '{', 1}));
    case DC2:
        return send(bytes({ESC, '{', 0}));
    case BEL: case FS:
        query(PrinterQuery::Kind::drawerKick, 0);
        return send(bytes({ESC, 'p', 0, 25, 250}));
    case SUB:
        query(PrinterQuery::Kind::drawerKick, 1);
        return send(bytes({ESC, 'p', 1, 25, 250}));
    case ENQ: // and EOT: a status byte at once
        return query(PrinterQuery::Kind::starRealTime, 0);
    case EOT:
        return query(PrinterQuery::Kind::starRealTime, 1);
    case ETB:
        return query(PrinterQuery::Kind::starEtb, 1);
    case CAN:
        // Cancels the line under way and sets every command back.
        flush();
        m_printer.cancelLine();
        query(PrinterQuery::Kind::starEtb, 0);
        return reset();
    default:
        return; // CR and the rest: nothing on the paper
    }
}

void StarDecoder::reset()
{
    send(bytes({ESC, '@', ESC, '3', defaultLineFeed}));
    // The two-colour print mode and its colour outlast ESC @ and CAN.
    if (m_red)
        send(bytes({ESC, 'r', 1}));
    m_width = m_height = 1;
    m_rightSpace = 0;
    m_leftMargin = 0;
    m_qrModel = 2;
    m_qrLevel = 0;
    m_qrCell = 3;
    m_qrData.clear();
}

void StarDecoder::setSize()
{
    send(bytes({GS, '!', ((m_width - 1) << 4) | (m_height - 1)}));
}

void StarDecoder::takeEsc(const unsigned char *d, qsizetype length)
{
    const auto at = [&](qsizetype k) -> unsigned { return k < length ? d[k] : 0u; };
    const unsigned n = at(2);
    const auto expansion = [](unsigned value) { return int(std::min(digit(value), 5u)) + 1; };
    switch (at(1)) {
    case '@':
        return reset();
    case 'E':
        return send(bytes({ESC, 'E', 1}));
    case 'F':
        return send(bytes({ESC, 'E', 0}));
    case '-':
        return send(bytes({ESC, '-', digit(n) == 1 ? 1 : 0}));
    case '_':
        flush();
        return m_printer.setUpperline(digit(n) == 1);
    case '4': // highlight: red on a two-colour impact printer, else white on black
        return send(m_redHighlight ? bytes({ESC, 'r', 1}) : bytes({GS, 'B', 1}));
    case '5':
        return send(m_redHighlight ? bytes({ESC, 'r', 0}) : bytes({GS, 'B', 0}));
    case 'W':
        m_width = expansion(n);
        return setSize();
    case 'h':
        m_height = expansion(n);
        return setSize();
    case 'i':
        m_height = expansion(n);
        m_width = expansion(at(3));
        return setSize();
    case SO:
        m_height = 2;
        return setSize();
    case DC4:
        m_height = 1;
        return setSize();
    case 'M': case 'P': case ':': case 'g':
        // The pitch of the 12 × 24 font: 12, 15, 16 or 14 dots a character.
        m_rightSpace = at(1) == 'M' ? 0 : at(1) == 'P' ? 3 : at(1) == ':' ? 4 : 2;
        return send(bytes({ESC, ' ', m_rightSpace}));
    case ' ':
        m_rightSpace = int(digit(n));
        return send(bytes({ESC, ' ', m_rightSpace}));
    case RS:
        if (n == 'F') // font: 0 the 12 × 24, 1 the 9 × 24
            return send(bytes({ESC, 'M', digit(at(3)) == 1 ? 1 : 0}));
        if (n == 'E')
            return query(PrinterQuery::Kind::starEtb, 0); // the ETB count back to 0
        if (n == 'a')
            return query(PrinterQuery::Kind::starAutoStatus, uchar(at(3)));
        if (n == 'C' || n == 'c') {
            // Two-colour paper: ESC RS C selects the mode (and black), ESC RS c
            // the colour within it, 1 red.
            if (n == 'C')
                m_twoColour = digit(at(3)) == 1;
            m_red = n == 'c' && m_twoColour && digit(at(3)) == 1;
            return send(bytes({ESC, 'r', m_red ? 1 : 0}));
        }
        if (n == 'd' || n == 'r' || n == 'm')
            return; // density, speed, mode: nothing to draw
        return noteUnknown(QStringLiteral("ESC RS %1").arg(QChar(n >= 0x20 && n < 0x7F ? n : u'?')));
    case 'R':
        return send(bytes({ESC, 'R', int(n)}));
    case '0': case '1':
        return send(bytes({ESC, '3', 24})); // 3 mm
    case 'z':
        return send(bytes({ESC, '3', defaultLineFeed})); // 4 mm
    case 'J':
        // n/4 mm: two dots a unit.
        if (2 * n > 255)
            send(bytes({ESC, 'J', 255}));
        return send(bytes({ESC, 'J', int(2 * n > 255 ? 2 * n - 255 : 2 * n)}));
    case 'I':
        return send(bytes({ESC, 'J', int(n)})); // n/8 mm: a dot a unit
    case 'a':
        return send(bytes({ESC, 'd', int(n)}));
    case 'l':
        m_leftMargin = int(n);
        return send(QByteArray(bytes({GS, 'L'})) + twoBytes(int(n) * (12 + m_rightSpace)));
    case 'Q': {
        const int right = int(n) * (12 + m_rightSpace);
        const int left = m_leftMargin * (12 + m_rightSpace);
        return send(QByteArray(bytes({GS, 'W'})) + twoBytes(std::max(right - left, 12)));
    }
    case 'D': {
        // The stops, in columns, as ESC/POS takes them: always ended by NUL.
        QByteArray stops = bytes({ESC, 'D'});
        for (qsizetype k = 2; k < length && d[k] != 0 && stops.size() < 34; ++k)
            stops.append(char(d[k]));
        return send(stops + '\0');
    }
    case 'd':
        // 0 and 2 a full cut, 1 and 3 a partial one (2 and 3 after a feed).
        return send(bytes({GS, 'V', int(digit(n) & 1)}));
    case BEL:
        return; // the drawer's pulse times
    case ACK:
        if (n == 0x01)
            query(PrinterQuery::Kind::starStatus, 0);
        return;
    case 'K': {
        // A byte a column of 24 dots, as ESC L, but three dots wide.
        QByteArray columns;
        for (qsizetype k = 4; k < length; ++k)
            columns += QByteArray(3, char(d[k]));
        return sendBand(1, columns);
    }
    case 'L': case 'X':
        // A print may end inside the command: nothing of it then prints.
        if (length <= 4)
            return;
        return sendBand(at(1) == 'L' ? 1 : 33, QByteArray(reinterpret_cast<const char *>(d + 4), length - 4));
    case 'k':
        return sendBand(33, rowsToColumns(d + 4, int(n + 256 * at(3))));
    case 'b':
        return barcode(d, length);
    case '*':
        if (at(2) == 'r' && at(3) == 'A') {
            m_rasterMode = true;
            m_rasterWidth = 0;
        }
        return;
    case FS:
        if (n == 'p') {
            flush();
            m_printer.addNote(QStringLiteral("NV şəkil %1 (printerin yaddaşından)").arg(at(3)));
        }
        return;
    case GS:
        return takeEscGs(d, length);
    case '/': case 'C': case 'N': case 'O': case '3': case 'y': case 'j': case 'B': case '?': case 'p':
    case 'q': case '$': case 's': case '6': case '7':
        return; // slash zero, page, vertical tabs, kanji, reset: nothing to draw
    default:
        return noteUnknown(QStringLiteral("ESC %1").arg(QChar(at(1) >= 0x20 && at(1) < 0x7F ? at(1) : u'?')));
    }
}

void StarDecoder::takeEscGs(const unsigned char *d, qsizetype length)
{
    const auto at = [&](qsizetype k) -> unsigned { return k < length ? d[k] : 0u; };
    const unsigned c = at(2);
    const unsigned n = at(3);
    switch (c) {
    case 'a':
        return send(bytes({ESC, 'a', int(std::min(digit(n), 2u))}));
    case 't': {
        const QString name = CodePages::forStar(int(n));
        flush();
        if (name.isNull() || !m_printer.useCodePage(name))
            m_printer.noteUnknown(QStringLiteral("ESC GS t %1 (kod səhifəsi)").arg(n));
        return;
    }
    case 'A':
        return send(bytes({ESC, '$', int(n), int(at(4))}));
    case 'R':
        return send(bytes({ESC, '\\', int(n), int(at(4))}));
    case BEL: case 0x19:
        return send(bytes({ESC, '(', 'A', 0, 0})); // the buzzer
    case 'y':
        if (n == 'S') {
            const unsigned value = digit(at(5));
            if (at(4) == '0' && (value == 1 || value == 2))
                m_qrModel = int(value);
            else if (at(4) == '1' && value <= 3)
                m_qrLevel = int(value);
            else if (at(4) == '2' && value >= 1 && value <= 8)
                m_qrCell = int(value);
        } else if (n == 'D' && length >= 8) {
            m_qrData = QByteArray(reinterpret_cast<const char *>(d + 8), length - 8);
        } else if (n == 'P') {
            printQr();
        }
        return;
    case 'x':
        if (n == 'D' && length >= 6) {
            // PDF417: stored, and printed by ESC GS x P.
            const QByteArray data(reinterpret_cast<const char *>(d + 6), length - 6);
            send(QByteArray(bytes({GS, '(', 'k'})) + twoBytes(int(data.size()) + 3) + bytes({48, 80, 48}) + data);
        } else if (n == 'P') {
            send(bytes({GS, '(', 'k', 3, 0, 48, 81, 48}));
        }
        return;
    case 'S': {
        // A picture of x bytes by y rows, as GS v 0 prints one.
        const int rowBytes = int(at(4) + 256 * at(5));
        const int rows = int(at(6) + 256 * at(7));
        if (rowBytes == 0 || rows == 0 || length < 9 + qsizetype(rowBytes) * rows)
            return;
        return send(QByteArray(bytes({GS, 'v', '0', 0})) + twoBytes(rowBytes) + twoBytes(rows)
                    + QByteArray(reinterpret_cast<const char *>(d + 9), qsizetype(rowBytes) * rows));
    }
    case ')':
        // StarPRNT ESC GS ) U pL pH fn m: fn 0x30 (0) 1 selects UTF-8.
        if (n == 'U' && length >= 8 && (at(6) == '0' || at(6) == 0)) {
            flush();
            m_printer.useCodePage(digit(at(7)) == 1 ? CodePages::utf8 : CodePages::powerOn);
        }
        return;
    default:
        return noteUnknown(c >= 0x20 && c < 0x7F ? QStringLiteral("ESC GS %1").arg(QChar(c))
                                                 : QStringLiteral("ESC GS 0x%1").arg(c, 2, 16, QChar(u'0')));
    }
}

void StarDecoder::takeRaster(const unsigned char *d, qsizetype length)
{
    if (d[0] == 'b' || d[0] == 'k') {
        const int rowBytes = int(length - 3);
        if (rowBytes <= 0 || rowBytes > 512)
            return;
        m_rasterWidth = std::max(m_rasterWidth, rowBytes);
        m_rasterRows.append(QByteArray(reinterpret_cast<const char *>(d + 3), rowBytes));
        if (m_rasterRows.size() >= maxRasterRows)
            endRaster();
        return;
    }
    if (d[0] != ESC || length < 4)
        return;
    if (d[1] == '*' && d[2] == 'r') {
        if (d[3] == 'B') {
            endRaster();
            m_rasterMode = false;
        } else if (d[3] == 'C') {
            m_rasterRows.clear();
            m_rasterWidth = 0;
        } else if (d[3] == 'Y') {
            // n NUL: n dots of blank paper, as ASCII digits. Fed rather than
            // drawn, so that a few bytes never make a picture of megabytes.
            int dots = 0;
            for (qsizetype k = 4; k < length && d[k] >= '0' && d[k] <= '9'; ++k)
                dots = std::min(dots * 10 + (d[k] - '0'), maxRasterRows);
            endRaster();
            for (; dots > 0; dots -= 255)
                send(bytes({ESC, 'J', std::min(dots, 255)}));
        }
    }
}

void StarDecoder::endRaster()
{
    if (m_rasterRows.isEmpty() || m_rasterWidth == 0) {
        m_rasterRows.clear();
        return;
    }
    QByteArray data;
    data.reserve(qsizetype(m_rasterWidth) * m_rasterRows.size());
    for (const QByteArray &row : m_rasterRows)
        data += row + QByteArray(m_rasterWidth - row.size(), '\0');
    send(QByteArray(bytes({GS, 'v', '0', 0})) + twoBytes(m_rasterWidth) + twoBytes(int(m_rasterRows.size())) + data);
    m_rasterRows.clear();
    m_rasterWidth = 0;
}

// A band of bit image as ESC * m prints it: mode 1 a byte a column, each
// bit three dots tall; mode 33 three bytes a column.
void StarDecoder::sendBand(int mode, const QByteArray &data)
{
    const qsizetype columns = mode == 1 ? data.size() : data.size() / 3;
    // ESC * counts its columns in two bytes.
    if (columns == 0 || columns > 0xFFFF)
        return;
    send(QByteArray(bytes({ESC, '*', mode})) + twoBytes(int(columns)) + data.first(columns * (mode == 1 ? 1 : 3)));
}

// ESC b n1 n2 n3 n4 d … RS: the type, the text under it, the module and the
// height, as GS k prints them. Parameters out of range discard the data;
// data the type cannot hold is not printed either, and noted.
void StarDecoder::barcode(const unsigned char *d, qsizetype length)
{
    if (length < 7)
        return;
    const unsigned type = digit(d[2]);
    const unsigned text = digit(d[3]);
    const unsigned mode = digit(d[4]);
    const unsigned height = d[5];
    if (type > 8 || text < 1 || text > 4 || mode < 1 || mode > 9 || height == 0)
        return;
    const bool narrowWide = type == 4 || type == 5 || type == 8;
    if (!narrowWide && mode > 3)
        return;
    QByteArray data(reinterpret_cast<const char *>(d + 6), length - 6);
    if (data.endsWith(char(RS)))
        data.chop(1);
    // Star's types 0–8: UPC-E, UPC-A, EAN-8, EAN-13, CODE39, ITF, CODE128, CODE93, NW-7; their
    // GS k m; the characters each may have (the numeric ones digits only).
    static constexpr const char *names[] = {"UPC-E", "UPC-A", "EAN8", "EAN13", "CODE39", "ITF", "CODE128",
                                            "CODE93", "NW-7"};
    static constexpr int escPosType[] = {66, 65, 68, 67, 69, 70, 73, 72, 71};
    static constexpr int fewest[] = {11, 11, 7, 12, 1, 1, 1, 1, 1};
    static constexpr int most[] = {12, 12, 8, 13, 255, 255, 250, 255, 255};
    const auto allowed = [type](unsigned char c) {
        const bool isDigit = c >= '0' && c <= '9';
        switch (type) {
        case 4: return isDigit || (c >= 'A' && c <= 'Z') || (c != 0 && std::strchr(" $%+-./", c) != nullptr);
        case 6: case 7: return c < 0x80;
        case 8: return isDigit || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || (c != 0 && std::strchr("$+-./:", c) != nullptr);
        default: return isDigit;
        }
    };
    QString refused;
    if (data.size() < fewest[type] || data.size() > most[type]) {
        refused = QStringLiteral("simvol sayı yanlışdır (%1)").arg(data.size());
    } else {
        for (const char c : std::as_const(data)) {
            if (!allowed(static_cast<unsigned char>(c))) {
                refused = QStringLiteral("icazəsiz simvol 0x%1").arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0'));
                break;
            }
        }
    }
    if (!refused.isEmpty()) {
        flush();
        return m_printer.addNote(QStringLiteral("%1 — çəkilmədi (%2)").arg(QLatin1String(names[type]), refused));
    }
    // ITF pairs its digits: an odd count gets a leading 0, as Star's does.
    if (type == 5 && data.size() % 2 == 1)
        data.prepend('0');
    // A printer's CODE128 takes the data as it is: code set B, a { doubled.
    if (type == 6)
        data = "{B" + data.replace("{", "{{");
    // The narrow bar (or module) in dots.
    static constexpr int narrow[] = {2, 3, 4, 2, 3, 4, 2, 3, 4};
    const int module = narrowWide ? narrow[mode - 1] : int(mode) + 1;
    send(bytes({GS, 'h', int(height), GS, 'w', module, GS, 'H', (text == 2 || text == 4) ? 2 : 0, GS, 'k',
                escPosType[type], int(data.size())})
         + data);
}

void StarDecoder::printQr()
{
    if (m_qrData.isEmpty())
        return;
    send(bytes({GS, '(', 'k', 4, 0, 49, 65, 48 + m_qrModel, 0}));
    send(bytes({GS, '(', 'k', 3, 0, 49, 67, m_qrCell}));
    send(bytes({GS, '(', 'k', 3, 0, 49, 69, 48 + m_qrLevel}));
    send(QByteArray(bytes({GS, '(', 'k'})) + twoBytes(int(m_qrData.size()) + 3) + bytes({49, 80, 48}) + m_qrData);
    send(bytes({GS, '(', 'k', 3, 0, 49, 81, 48}));
}

TicketPtr StarDecoder::finish(const QByteArray &print)
{
    if (m_rasterMode)
        endRaster();
    flush(true);
    return m_printer.finish(print);
}
