#include "decode/escpos_faithful.h"

#include "decode/escpos_decoder.h"
#include "decode/symbols.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char GS = 0x1D;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char HT = 0x09;
constexpr unsigned char FF = 0x0C;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ENQ = 0x05;
constexpr unsigned char DC4 = 0x14;

// What a picture may be: the basic decoder's limits for GS v 0, and for the
// graphics commands as much as one print may hold.
constexpr qsizetype maxRasterRowBytes = 512;
constexpr qsizetype maxRasterRows = 40000;
constexpr qsizetype maxCommandBytes = qsizetype(32) << 20;
// A NUL-terminated command that never ends is taken as ended here.
constexpr qsizetype maxTerminated = 256;
// The widest print area of a receipt printer, in dots (4-inch paper).
constexpr qsizetype maxLineDots = 832;

const QString drawerNote = QStringLiteral("Kassa qutusu impulsu");
const QString buzzerNote = QStringLiteral("Səs siqnalı");

// Parameters a printer takes as a digit or as the byte: '0'–'9' and 0–9.
unsigned digit(unsigned n)
{
    return n >= '0' && n <= '9' ? n - '0' : n;
}

// Rows of `width` dots scaled by whole factors.
QByteArray scaled(const QByteArray &rows, int width, int height, int sx, int sy)
{
    if (sx == 1 && sy == 1)
        return rows;
    const qsizetype inRow = (width + 7) / 8;
    const qsizetype outRow = (width * sx + 7) / 8;
    QByteArray out(outRow * height * sy, '\0');
    for (int y = 0; y < height; ++y) {
        char *target = out.data() + qsizetype(y) * sy * outRow;
        const char *source = rows.constData() + y * inRow;
        for (int x = 0; x < width; ++x) {
            if (!(source[x >> 3] & (0x80 >> (x & 7))))
                continue;
            for (int k = 0; k < sx; ++k) {
                const int tx = x * sx + k;
                target[tx >> 3] = char(target[tx >> 3] | (0x80 >> (tx & 7)));
            }
        }
        for (int k = 1; k < sy; ++k)
            std::memcpy(target + k * outRow, target, size_t(outRow));
    }
    return out;
}

// Columns of `bytesPerColumn` bytes, top dot in the high bit, as rows.
QByteArray columnsToRows(const unsigned char *columns, int width, int bytesPerColumn)
{
    const int height = bytesPerColumn * 8;
    const qsizetype rowBytes = (width + 7) / 8;
    QByteArray rows(rowBytes * height, '\0');
    for (int x = 0; x < width; ++x) {
        for (int b = 0; b < bytesPerColumn; ++b) {
            const unsigned char byte = columns[qsizetype(x) * bytesPerColumn + b];
            for (int bit = 0; bit < 8; ++bit) {
                if (byte & (0x80 >> bit)) {
                    const int y = b * 8 + bit;
                    rows[y * rowBytes + (x >> 3)] = char(rows[y * rowBytes + (x >> 3)] | (0x80 >> (x & 7)));
                }
            }
        }
    }
    return rows;
}

// GS k's symbologies in the order of their numbers: m for the NUL-ended
// form (0–6), m − 65 for the counted one (65–73).
enum BarType { upcA, upcE, ean13, ean8, code39, itf, codabar, code93, code128, barTypes };

// Whether a bar code's data may hold byte c.
bool barByteAllowed(unsigned type, unsigned char c)
{
    const bool digit = c >= '0' && c <= '9';
    // strchr() also finds the string's own NUL.
    const auto oneOf = [c](const char *set) { return c != 0 && std::strchr(set, c) != nullptr; };
    switch (type) {
    case code39:
        return digit || (c >= 'A' && c <= 'Z') || oneOf(" $%*+-./");
    case codabar:
        return digit || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || oneOf("$+-./:");
    case code93:
    case code128:
        return c < 0x80;
    default:
        return digit;
    }
}

// Whether a bar code may have `count` characters.
bool barCountAllowed(unsigned type, qsizetype count)
{
    switch (type) {
    case upcA: return count == 11 || count == 12;
    case upcE: return (count >= 6 && count <= 8) || count == 11 || count == 12;
    case ean13: return count == 12 || count == 13;
    case ean8: return count == 7 || count == 8;
    case itf: return count >= 2 && count % 2 == 0;
    case code128: return count >= 2;
    default: return count >= 1;
    }
}

} // namespace

FaithfulDecoder::FaithfulDecoder(const QString &codePage, qint64 paperMm)
    : m_defaultCodePage(CodePages::known(codePage) ? codePage : CodePages::powerOn),
      m_printDots(paperMm == 58 ? 384 : 576)
{
    selectCodePage(m_defaultCodePage);
}

unsigned FaithfulDecoder::at(qsizetype k) const
{
    const qsizetype i = m_pos + k;
    return i < m_size ? m_data[i] : 0u;
}

qsizetype FaithfulDecoder::walk(const unsigned char *data, qsizetype size, bool final, qsizetype)
{
    m_data = data;
    m_size = size;
    m_pos = 0;
    m_waitFor = 0;
    while (m_pos < m_size) {
        const unsigned char b = m_data[m_pos];
        if (b >= 0x20) {
            takeText();
            continue;
        }
        if (b == ESC || b == GS || b == FS || b == DLE) {
            const Measure command = measure();
            const qsizetype left = m_size - m_pos;
            if (!final && (left < command.head || (command.whole && left < command.length))) {
                if (command.whole && left >= command.head)
                    m_waitFor = command.length;
                break;
            }
            execute();
            m_pos += command.length;
            continue;
        }
        if (m_enabled) {
            if (b == LF)
                printLine();
            else if (b == HT)
                tab();
            else if (b == FF && m_pageMode) {
                printLine();
                m_pageMode = false;
            }
        }
        ++m_pos;
    }
    // A command's data that goes past the end is stepped over as it arrives.
    m_skip = std::max<qsizetype>(m_pos - m_size, 0);
    return std::min(m_pos, m_size);
}

FaithfulDecoder::Measure FaithfulDecoder::measure() const
{
    switch (m_data[m_pos]) {
    case ESC: return measureEsc();
    case GS: return measureGs();
    case FS: return measureFs();
    default: return measureDle();
    }
}

FaithfulDecoder::Measure FaithfulDecoder::measureEsc() const
{
    const qsizetype left = m_size - m_pos;
    if (left < 2)
        return {2, 2, false};
    switch (at(1)) {
    case ' ': case '!': case '%': case '-': case '3': case '=': case '?': case 'E': case 'G': case 'J':
    case 'K': case 'M': case 'R': case 'T': case 'U': case 'V': case 'a': case 'd': case 'e': case 'r':
    case 't': case 'u': case '{':
        return {3, 3, false};
    case '$': case '\\': case 'c': case 'B':
        return {4, 4, false};
    case 'p':
        return {5, 5, false};
    case 'W':
        return {10, 10, false};
    case '(': {
        const qsizetype length = 5 + at(3) + 256 * at(4);
        return {5, length, false};
    }
    case '*': {
        const unsigned m = at(2);
        const qsizetype columns = at(3) + 256 * at(4);
        return {5, 5 + columns * (m == 0 || m == 1 ? 1 : 3), true};
    }
    case 'D': {
        // Tab stops, up to 32, ending with NUL.
        for (qsizetype k = 2; k < 2 + 33; ++k) {
            if (m_pos + k >= m_size)
                return {k + 1, k + 1, true};
            if (m_data[m_pos + k] == 0)
                return {k + 1, k + 1, true};
        }
        return {35, 35, true};
    }
    case '&': {
        // ESC & y c1 c2, then for each character its width x and y × x bytes.
        if (left < 5)
            return {5, 5, false};
        const unsigned y = at(2);
        const unsigned first = at(3);
        const unsigned last = at(4);
        qsizetype k = 5;
        for (unsigned c = first; c <= last && c >= first; ++c) {
            if (m_pos + k >= m_size)
                return {k + 1, k + 1, false};
            k += 1 + qsizetype(y) * at(k);
        }
        return {k, k, false};
    }
    case 'Z': {
        // QR code in the two-byte form of many printers: ESC Z v n k dL dH d1…dn.
        const qsizetype length = 7 + at(5) + 256 * at(6);
        return {7, length, true};
    }
    default:
        return {2, 2, false};
    }
}

FaithfulDecoder::Measure FaithfulDecoder::measureGs() const
{
    const qsizetype left = m_size - m_pos;
    if (left < 2)
        return {2, 2, false};
    switch (at(1)) {
    case '!': case 'B': case 'E': case 'H': case 'I': case 'T': case 'a': case 'b': case 'f': case 'h':
    case 'j': case 'r': case 'w': case '/': case 'Z':
        return {3, 3, false};
    case '$': case 'L': case 'P': case 'W': case '\\':
        return {4, 4, false};
    case '^': case 'z':
        return {5, 5, false};
    case 'g':
        return {6, 6, false};
    case 'V': {
        if (left < 3)
            return {3, 3, false};
        const unsigned m = at(2);
        const qsizetype length = (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) ? 4 : 3;
        return {length, length, false};
    }
    case '(': {
        const qsizetype length = 5 + at(3) + 256 * at(4);
        const unsigned fn = left >= 3 ? at(2) : 0;
        return {5, length, fn == 'k' || fn == 'L'};
    }
    case '8': {
        if (left < 7 || at(2) != 'L')
            return {7, left < 7 ? 7 : 3, false};
        const qint64 p = qint64(at(3)) | qint64(at(4)) << 8 | qint64(at(5)) << 16 | qint64(at(6)) << 24;
        const qsizetype length = qsizetype(std::min<qint64>(7 + p, maxCommandBytes + 8));
        return {7, length, length <= maxCommandBytes};
    }
    case '*': {
        const qsizetype length = 4 + qsizetype(at(2)) * at(3) * 8;
        return {4, length, false};
    }
    case 'k': {
        if (left < 3)
            return {3, 3, false};
        const unsigned m = at(2);
        if (m <= 6) {
            // The data ends at its NUL, or before the first byte the
            // symbology cannot hold: that byte and the rest are text.
            for (qsizetype k = 3; k < 3 + maxTerminated; ++k) {
                if (m_pos + k >= m_size)
                    return {k + 1, k + 1, true};
                if (m_data[m_pos + k] == 0)
                    return {k + 1, k + 1, true};
                if (!barByteAllowed(m, m_data[m_pos + k]))
                    return {k, k, true};
            }
            return {3 + maxTerminated, 3 + maxTerminated, true};
        }
        if (m >= 65 && m < 65 + barTypes) {
            if (left < 4)
                return {4, 4, false};
            // A count the symbology cannot have ends the command: its data is text.
            const qsizetype count = at(3);
            return barCountAllowed(m - 65, count) ? Measure{4, 4 + count, true} : Measure{4, 4, false};
        }
        if (m >= 65)
            return {4, 4 + qsizetype(at(3)), true};
        return {3, 3, false}; // no bar code of the reference: GS k m alone
    }
    case 'v': {
        const qsizetype rowBytes = at(4) + 256 * at(5);
        const qsizetype rows = at(6) + 256 * at(7);
        const bool taken = rowBytes <= maxRasterRowBytes && rows <= maxRasterRows;
        return {8, 8 + rowBytes * rows, taken};
    }
    default:
        return {2, 2, false};
    }
}

FaithfulDecoder::Measure FaithfulDecoder::measureFs() const
{
    const qsizetype left = m_size - m_pos;
    if (left < 2)
        return {2, 2, false};
    switch (at(1)) {
    case '!': case '-': case 'C': case 'W':
        return {3, 3, false};
    case 'S': case 'p':
        return {4, 4, false};
    case '2':
        return {4, 4 + 72, false};
    case '(': {
        const qsizetype length = 5 + at(3) + 256 * at(4);
        return {5, length, left >= 3 && at(2) == 'C'};
    }
    case 'g': {
        if (left < 3)
            return {3, 3, false};
        if (at(2) == 1)
            return {10, 10 + at(8) + 256 * at(9), false};
        return {10, 10, false};
    }
    case 'q': {
        // FS q n, then n pictures of xL xH yL yH and x × y × 8 bytes.
        if (left < 3)
            return {3, 3, false};
        qsizetype k = 3;
        for (unsigned image = 0; image < at(2); ++image) {
            if (m_pos + k + 4 > m_size)
                return {k + 4, k + 4, false};
            k += 4 + (at(k) + 256 * qsizetype(at(k + 1))) * (at(k + 2) + 256 * qsizetype(at(k + 3))) * 8;
        }
        return {k, k, false};
    }
    default:
        return {2, 2, false};
    }
}

FaithfulDecoder::Measure FaithfulDecoder::measureDle() const
{
    const qsizetype left = m_size - m_pos;
    if (left < 2)
        return {2, 1, false};
    switch (at(1)) {
    case EOT:
    case ENQ:
        return {3, 3, false};
    case DC4: {
        if (left < 3)
            return {3, 3, false};
        switch (at(2)) {
        case 1: // pulse: DLE DC4 1 m t
        case 2: // power off: DLE DC4 2 1 8
            return {5, 5, false};
        case 7: // transmit a status: DLE DC4 7 m
            return {4, 4, false};
        case 8: // clear the buffers: DLE DC4 8 1 3 20 1 6 2 8
            return {10, 10, false};
        default:
            return {3, 3, false};
        }
    }
    default:
        // A DLE that starts no command is a control byte of its own.
        return {1, 1, false};
    }
}

void FaithfulDecoder::execute()
{
    switch (m_data[m_pos]) {
    case ESC: return esc();
    case GS: return gs();
    case FS: return fs();
    default: return dle();
    }
}

void FaithfulDecoder::noteUnknown(const QString &name)
{
    if (!m_unknownNoted.contains(name)) {
        m_unknownNoted.insert(name);
        addNote(QStringLiteral("Naməlum əmr ötürüldü: ") + name);
    }
}

void FaithfulDecoder::esc()
{
    const unsigned c = at(1);
    const unsigned n = at(2);
    // While ESC = has the printer deselected it hears nothing but ESC = itself.
    if (!m_enabled && c != '=')
        return;
    Style style = m_style;
    switch (c) {
    case '!':
        style.font = (n & 0x01) ? 'B' : 'A';
        style.bold = n & 0x08;
        style.heightScale = (n & 0x10) ? 2 : 1;
        style.widthScale = (n & 0x20) ? 2 : 1;
        style.underline = n & 0x80;
        return setStyle(style);
    case '-':
        style.underline = digit(n) == 1 || digit(n) == 2;
        return setStyle(style);
    case 'E':
    case 'G': // double-strike prints as bold does
        style.bold = n & 0x01;
        return setStyle(style);
    case 'M':
        style.font = (digit(n) == 1 || digit(n) == 2) ? 'B' : 'A';
        return setStyle(style);
    case 'r':
        // The second colour of a two-colour (black and red) printer.
        style.colour = digit(n) == 1 ? 2 : 1;
        return setStyle(style);
    case 'B':
        return addNote(buzzerNote);
    case '@':
        setStyle(Style{});
        m_align = Align::left;
        m_tabs.clear();
        m_international = 0;
        selectCodePage(m_defaultCodePage);
        m_barHeight = 162;
        m_barModule = 3;
        m_hri = 0;
        m_lineSpacing = defaultLineSpacing;
        m_leftMargin = 0;
        m_areaWidth = 0;
        m_upsideDown = false;
        return;
    case 'a': {
        const unsigned value = digit(n);
        m_align = value == 1 ? Align::center : value == 2 ? Align::right : Align::left;
        return;
    }
    case 'd':
        return feedLines(int(n));
    case 'J':
        // Prints the line and feeds exactly n dots; alone, n dots of blank paper.
        if (n == 0 && m_spans.isEmpty() && m_raw.empty() && !m_pictureInLine)
            return;
        return printLine(int(n));
    case '2':
        m_lineSpacing = defaultLineSpacing;
        return;
    case '3':
        m_lineSpacing = int(n);
        return;
    case 'D': {
        m_tabs.clear();
        for (qsizetype k = 2; m_pos + k < m_size && m_data[m_pos + k] != 0 && k < 34; ++k) {
            const int column = m_data[m_pos + k];
            if (m_tabs.isEmpty() || column > m_tabs.last())
                m_tabs.append(column);
        }
        return;
    }
    case 't': {
        const QString name = CodePages::forEscT(int(n));
        if (name.isNull())
            noteUnknown(QStringLiteral("ESC t %1 (kod səhifəsi)").arg(n));
        else
            selectCodePage(name);
        return;
    }
    case 'R':
        closeSpan();
        if (CodePages::applyInternational(m_table, int(n))) {
            m_international = int(n);
            updateAscii();
        } else
            noteUnknown(QStringLiteral("ESC R %1 (beynəlxalq dəst)").arg(n));
        return;
    case '=':
        m_enabled = n & 0x01;
        return;
    case 'p':
        if ((n == 0 || n == 1 || n == '0' || n == '1') && m_pos + 5 <= m_size) {
            addNote(drawerNote);
            if (m_onQuery)
                m_onQuery(PrinterQuery{PrinterQuery::Kind::drawerKick, static_cast<unsigned char>(n)});
        }
        return;
    case '*':
        return bitImage();
    case 'L':
        m_pageMode = true;
        return;
    case 'S':
        m_pageMode = false;
        return;
    case FF:
        if (m_pageMode)
            printLine();
        return;
    case 'i':
    case 'm':
        m_cut = true;
        return;
    case 'Z': {
        const qsizetype length = at(5) + 256 * at(6);
        const qsizetype available = std::clamp<qsizetype>(m_size - m_pos - 7, 0, length);
        m_qrData = QByteArray(reinterpret_cast<const char *>(m_data + m_pos + 7), available);
        const unsigned level = at(3);
        m_qrLevel = level == 'H' || level == 3 ? 'H' : level == 'Q' || level == 2 ? 'Q'
                    : level == 'M' || level == 1 ? 'M' : 'L';
        m_qrModule = std::clamp(int(at(4)), 1, 16);
        m_qrVersion = int(n);
        const unsigned char print[] = {49, 81, 48};
        qrCommand(print, 3);
        m_qrVersion = 0;
        return;
    }
    case '$':
        // An absolute position in dots from the line's start, as spaces.
        return moveTo(qsizetype(n) + 256 * qsizetype(at(3)));
    case '\\': {
        const int relative = qint16(quint16(n | at(3) << 8));
        if (relative > 0)
            moveTo(m_dots + relative);
        return;
    }
    case '(':
        // ESC ( A: the buzzer of a kitchen printer.
        if (n == 'A')
            addNote(buzzerNote);
        return;
    case ' ':
        // Right-side character spacing: n white dots after each character.
        style.spacing = int(n);
        return setStyle(style);
    case '{':
        m_upsideDown = n & 0x01;
        return;
    case 'V':
        style.rotated = digit(n) == 1;
        return setStyle(style);
    case '%': case '?': case 'K': case 'T': case 'U': case 'c':
    case 'e': case 'u': case 'W': case '&': case '<': case 'v':
        return; // spacing, user characters, peripherals: nothing to draw
    default:
        return noteUnknown(QStringLiteral("ESC %1").arg(QChar(c >= 0x20 && c < 0x7F ? c : u'?')));
    }
}

void FaithfulDecoder::gs()
{
    const unsigned c = at(1);
    const unsigned n = at(2);
    if (!m_enabled)
        return;
    Style style = m_style;
    switch (c) {
    case '!':
        style.widthScale = int((n >> 4) & 0x07) + 1;
        style.heightScale = int(n & 0x07) + 1;
        return setStyle(style);
    case 'B':
        style.inverted = n & 0x01;
        return setStyle(style);
    case 'V':
        m_cut = true;
        return;
    case 'h':
        m_barHeight = n == 0 ? 1 : int(n);
        return;
    case 'w':
        m_barModule = std::clamp(int(n), 1, 6);
        return;
    case 'H':
        m_hri = int(digit(n) & 0x03);
        return;
    case 'k':
        return barcode();
    case 'v':
        return rasterImage();
    case 'r':
    case 'I':
    case 'a':
        // A request cut short by the end of the print asks nothing.
        if (m_onQuery && m_pos + 3 <= m_size) {
            const auto kind = c == 'r' ? PrinterQuery::Kind::transmitStatus
                              : c == 'I' ? PrinterQuery::Kind::printerId : PrinterQuery::Kind::autoStatusBack;
            m_onQuery(PrinterQuery{kind, static_cast<unsigned char>(n)});
        }
        return;
    case '(': {
        const qsizetype length = at(3) + 256 * at(4);
        const qsizetype available = std::clamp<qsizetype>(m_size - m_pos - 5, 0, length);
        const unsigned char *d = m_data + m_pos + 5;
        if (n == 'k')
            return qrCommand(d, available);
        if (n == 'L')
            return graphics(d, available);
        return;
    }
    case '8':
        if (n == 'L') {
            // One too large to keep is stepped over, whatever part of it has
            // arrived: reading that part would make the print depend on how
            // it was split.
            const qint64 length = qint64(at(3)) | qint64(at(4)) << 8 | qint64(at(5)) << 16 | qint64(at(6)) << 24;
            if (7 + length <= maxCommandBytes)
                graphics(m_data + m_pos + 7, qsizetype(std::clamp<qint64>(m_size - m_pos - 7, 0, length)));
        }
        return;
    case 'L':
        m_leftMargin = int(n + 256 * at(3));
        return;
    case 'W':
        m_areaWidth = int(n + 256 * at(3));
        return;
    case 'E': case 'T': case 'b': case 'f': case 'j': case '/': case '$': case 'P':
    case '\\': case '^': case 'z': case 'g': case '*': case ':': case 'Z':
        return;
    default:
        return noteUnknown(QStringLiteral("GS %1").arg(QChar(c >= 0x20 && c < 0x7F ? c : u'?')));
    }
}

void FaithfulDecoder::fs()
{
    const unsigned c = at(1);
    const unsigned n = at(2);
    if (!m_enabled)
        return;
    switch (c) {
    case 'p':
        return addNote(QStringLiteral("NV şəkil %1 (printerin yaddaşından)").arg(n));
    case '(':
        // FS ( C fn 48: the character encoding, one byte or UTF-8.
        if (n == 'C' && at(5) == 48) {
            closeSpan();
            const unsigned m = digit(at(6));
            m_utf8 = m == 2;
        }
        return;
    case '!': case '-': case 'C': case 'W': case 'S': case '2': case 'g': case 'q': case '&': case '.':
        return; // Kanji modes and user memory: nothing this decoder draws
    default:
        return noteUnknown(QStringLiteral("FS %1").arg(QChar(c >= 0x20 && c < 0x7F ? c : u'?')));
    }
}

void FaithfulDecoder::dle()
{
    const unsigned c = at(1);
    if (c == EOT) {
        if (m_onQuery && m_pos + 3 <= m_size)
            m_onQuery(PrinterQuery{PrinterQuery::Kind::realTimeStatus, static_cast<unsigned char>(at(2))});
    } else if (c == DC4 && at(2) == 1 && m_pos + 5 <= m_size) {
        const unsigned pin = at(3);
        const unsigned time = at(4);
        if (pin <= 1 && time >= 1 && time <= 8) {
            addNote(drawerNote);
            if (m_onQuery)
                m_onQuery(PrinterQuery{PrinterQuery::Kind::realTimePulse, static_cast<unsigned char>(pin)});
        }
    }
}

void FaithfulDecoder::takeText()
{
    const qsizetype start = m_pos;
    while (m_pos < m_size && m_data[m_pos] >= 0x20)
        ++m_pos;
    if (!m_enabled)
        return;
    startLine();
    if (!m_raw.empty() && !m_rawStyle.sameStyle(m_style))
        closeSpan(); // after a tab's plain space
    if (m_raw.empty())
        m_rawStyle = m_style;
    m_raw.append(reinterpret_cast<const char *>(m_data + start), size_t(m_pos - start));
    qsizetype characters = m_pos - start;
    if (m_utf8)
        characters = std::count_if(m_data + start, m_data + m_pos, [](unsigned char c) { return (c & 0xC0) != 0x80; });
    m_column += characters;
    m_dots += characters * advance();
    flushBand();
}

void FaithfulDecoder::startLine()
{
    if (m_lineAlign)
        return;
    m_lineAlign = m_align;
    m_lineLeft = m_leftMargin;
    m_lineArea = m_areaWidth;
    m_lineUpsideDown = m_upsideDown;
}

void FaithfulDecoder::setStyle(const Style &style)
{
    if (style.sameStyle(m_style))
        return;
    closeSpan();
    m_style = style;
}

void FaithfulDecoder::closeSpan()
{
    if (m_raw.empty())
        return;
    TextSpan span = m_rawStyle;
    if (m_utf8) {
        span.text = QString::fromUtf8(m_raw.data(), qsizetype(m_raw.size()));
    } else if (m_asciiAsIs && std::all_of(m_raw.begin(), m_raw.end(), [](char c) { return (c & 0x80) == 0; })) {
        span.text = QString::fromLatin1(m_raw.data(), qsizetype(m_raw.size()));
    } else {
        span.text = QString(qsizetype(m_raw.size()), Qt::Uninitialized);
        QChar *out = span.text.data();
        for (const char byte : m_raw)
            *out++ = QChar(m_table[static_cast<unsigned char>(byte)]);
    }
    m_raw.clear();
    if (!m_spans.isEmpty() && m_spans.last().sameStyle(span))
        m_spans.last().text += span.text;
    else
        m_spans.append(std::move(span));
}

void FaithfulDecoder::printLine(int feed)
{
    closeSpan();
    const Align align = m_lineAlign.value_or(m_align);
    if (feed < 0)
        feed = m_lineSpacing;
    if (m_spans.isEmpty() && m_pictureInLine) {
        // The line feed that prints a picture's band adds no line of its own;
        // a feed longer than the band leaves white paper under it.
        if (m_band) {
            const int gap = feed - m_band->lastBand;
            if (gap > 0) {
                m_band->rows += QByteArray(qsizetype(gap) * ((m_band->width + 7) / 8), '\0');
                m_band->height += gap;
            }
        }
        m_pictureInLine = false;
    } else {
        if (m_spans.isEmpty()) {
            // A blank line in the style in force.
            m_spans.append(m_style);
        }
        flushBand();
        pushLine(m_spans, align, feed);
        m_pictureInLine = false;
    }
    m_spans.clear();
    m_lineAlign.reset();
    m_column = 0;
    m_dots = 0;
}

void FaithfulDecoder::pushLine(const QList<TextSpan> &spans, Align align, int feed)
{
    if (m_lines.size() >= EscPosDecoder::maxLines) {
        ++m_droppedLines;
        return;
    }
    if (feed < 0)
        feed = m_lineSpacing;
    const LinePlace place{feed, m_lineAlign ? m_lineLeft : m_leftMargin, m_lineAlign ? m_lineArea : m_areaWidth,
                          m_lineAlign ? m_lineUpsideDown : m_upsideDown};
    // Most lines are of one style: no list of spans to keep.
    if (spans.size() == 1)
        m_lines.emplace_back(spans.first(), alignText(align), place);
    else
        m_lines.emplace_back(spans, alignText(align), place);
}

const QString &FaithfulDecoder::alignText(Align align) const
{
    return DecodedLine::alignText(static_cast<int>(align));
}

void FaithfulDecoder::feedLines(int count)
{
    // ESC d n prints the line and feeds n lines: the line itself is the first.
    if (count == 0) {
        if (!m_spans.isEmpty() || !m_raw.empty())
            printLine();
        return;
    }
    for (int i = 0; i < count; ++i)
        printLine();
}

void FaithfulDecoder::tab()
{
    // To the next stop: every 8 columns unless ESC D set others.
    qsizetype next = -1;
    if (m_tabs.isEmpty()) {
        next = (m_column / 8 + 1) * 8;
    } else {
        for (const int stop : m_tabs) {
            if (stop > m_column) {
                next = stop;
                break;
            }
        }
    }
    if (next < 0 || next * advance() > maxLineDots)
        return;
    startLine();
    // The space a tab skips is neither underlined, overlined nor reversed.
    Style gap = m_style;
    gap.underline = false;
    gap.upperline = false;
    gap.inverted = false;
    if (!m_raw.empty() && !m_rawStyle.sameStyle(gap))
        closeSpan();
    if (m_raw.empty())
        m_rawStyle = gap;
    m_raw.append(size_t(next - m_column), ' ');
    m_dots += (next - m_column) * advance();
    m_column = next;
}

qsizetype FaithfulDecoder::advance() const
{
    // A turned cell spans the line with its height.
    if (m_style.rotated)
        return qsizetype(m_style.font == 'B' ? 17 : 24) * m_style.heightScale;
    return qsizetype((m_style.font == 'B' ? 9 : 12) + m_style.spacing) * m_style.widthScale;
}

void FaithfulDecoder::moveTo(qsizetype dots)
{
    // A position past the widest print area is ignored, as a printer does.
    if (dots > maxLineDots)
        return;
    // Spaces of the current style up to the position; a printer can also
    // go back, which a line of text cannot show.
    const qsizetype spaces = (dots - m_dots) / advance();
    if (spaces <= 0)
        return;
    startLine();
    if (!m_raw.empty() && !m_rawStyle.sameStyle(m_style))
        closeSpan();
    if (m_raw.empty())
        m_rawStyle = m_style;
    m_raw.append(size_t(spaces), ' ');
    m_column += spaces;
    m_dots += spaces * advance();
}

bool FaithfulDecoder::useCodePage(const QString &name)
{
    if (!CodePages::known(name))
        return false;
    selectCodePage(name);
    return true;
}

void FaithfulDecoder::setUpperline(bool on)
{
    Style style = m_style;
    style.upperline = on;
    setStyle(style);
}

void FaithfulDecoder::cancelLine()
{
    m_raw.clear();
    m_spans.clear();
    m_column = 0;
    m_dots = 0;
    m_lineAlign.reset();
}

void FaithfulDecoder::selectCodePage(const QString &name)
{
    closeSpan();
    m_codePage = name;
    m_utf8 = name == CodePages::utf8;
    if (const CodePages::Table *table = CodePages::table(name)) {
        m_table = *table;
    } else if (!m_utf8) {
        for (int byte = 0; byte < 256; ++byte)
            m_table[size_t(byte)] = char16_t(byte);
    }
    // The international set stays chosen across tables.
    if (!m_utf8)
        CodePages::applyInternational(m_table, m_international);
    updateAscii();
}

void FaithfulDecoder::updateAscii()
{
    m_asciiAsIs = true;
    for (int byte = 0x20; byte < 0x80; ++byte)
        m_asciiAsIs = m_asciiAsIs && m_table[size_t(byte)] == char16_t(byte);
}

void FaithfulDecoder::addPicture(int width, int height, QByteArray rows)
{
    if (width <= 0 || height <= 0)
        return;
    flushBand();
    closeSpan();
    m_rasters.append(RasterImage(width, height, std::move(rows), int(m_lines.size() + m_droppedLines),
                                 alignText(m_align)));
}

// ESC * m nL nH: one band of a bit image, 8 or 24 dots tall, printed by the
// line feed that follows. Bands that follow one another with nothing but
// their line feeds between make one picture.
void FaithfulDecoder::bitImage()
{
    const unsigned m = at(2);
    const int columns = int(at(3) + 256 * at(4));
    const bool eight = m == 0 || m == 1;
    const int bytesPerColumn = eight ? 1 : 3;
    if (columns == 0 || m_pos + 5 + qsizetype(columns) * bytesPerColumn > m_size)
        return;
    // Single density doubles each dot across; the 8-dot modes stand three dots tall a dot.
    const int sx = (m == 0 || m == 32) ? 2 : 1;
    const int sy = eight ? 3 : 1;
    const QByteArray rows = columnsToRows(m_data + m_pos + 5, columns, bytesPerColumn);
    const int width = columns * sx;
    const int height = bytesPerColumn * 8 * sy;
    QByteArray dots = scaled(rows, columns, bytesPerColumn * 8, sx, sy);
    if (m_band && m_band->width == width && m_spans.isEmpty() && m_raw.empty()) {
        // Appended where it lies, so a logo of many bands costs its size once.
        m_band->rows += dots;
        m_band->height += height;
        m_band->lastBand = height;
    } else {
        flushBand();
        closeSpan();
        m_band = Band{width, height, std::move(dots), int(m_lines.size() + m_droppedLines), alignText(m_align),
                      height};
    }
    m_pictureInLine = true;
}

void FaithfulDecoder::flushBand()
{
    if (!m_band)
        return;
    m_rasters.append(RasterImage(m_band->width, m_band->height, std::move(m_band->rows), m_band->line, m_band->align));
    m_band.reset();
}

// GS v 0 m: a raster picture; m doubles it across (1), down (2) or both (3).
void FaithfulDecoder::rasterImage()
{
    const unsigned m = at(3) & 0x03;
    const qsizetype rowBytes = at(4) + 256 * at(5);
    const qsizetype rows = at(6) + 256 * at(7);
    if (at(2) != 0 && at(2) != '0')
        return;
    if (rowBytes < 1 || rows < 1 || rowBytes > maxRasterRowBytes || rows > maxRasterRows
        || m_pos + 8 + rowBytes * rows > m_size)
        return;
    const int width = int(rowBytes * 8);
    const QByteArray data(reinterpret_cast<const char *>(m_data + m_pos + 8), rowBytes * rows);
    const int sx = (m & 1) ? 2 : 1;
    const int sy = (m & 2) ? 2 : 1;
    addPicture(width * sx, int(rows) * sy, scaled(data, width, int(rows), sx, sy));
}

// GS ( L / GS 8 L: m fn …; store a picture in the print buffer (raster or
// column form), print it, or print one kept in the printer.
void FaithfulDecoder::graphics(const unsigned char *d, qsizetype size)
{
    if (size < 2)
        return;
    const unsigned fn = d[1];
    if (fn == 50 || fn == 2) {
        if (m_storedGraphics) {
            addPicture(m_storedGraphics->width(), m_storedGraphics->height(), m_storedGraphics->data());
            m_storedGraphics.reset();
                }
        return;
    }
    if (fn == 69 || fn == 83) {
        const QString key = size >= 4 ? QString::fromLatin1(reinterpret_cast<const char *>(d + 2), 2) : QString();
        addNote(QStringLiteral("Yaddaşdakı qrafika %1 (printerin yaddaşından)").arg(key));
        return;
    }
    if ((fn != 112 && fn != 113) || size < 10)
        return;
    const int sx = std::clamp(int(d[3]), 1, 2);
    const int sy = std::clamp(int(d[4]), 1, 2);
    const int width = int(d[6] + 256 * d[7]);
    const int height = int(d[8] + 256 * d[9]);
    if (width < 1 || height < 1 || width > int(maxRasterRowBytes) * 8 || height > maxRasterRows)
        return;
    QByteArray rows;
    if (fn == 112) {
        const qsizetype rowBytes = (width + 7) / 8;
        if (size < 10 + rowBytes * height)
            return;
        rows = QByteArray(reinterpret_cast<const char *>(d + 10), rowBytes * height);
    } else {
        const int bytesPerColumn = (height + 7) / 8;
        if (size < 10 + qsizetype(width) * bytesPerColumn)
            return;
        rows = columnsToRows(d + 10, width, bytesPerColumn);
        rows.truncate(qsizetype((width + 7) / 8) * height);
    }
    m_storedGraphics = RasterImage(width * sx, height * sy, scaled(rows, width, height, sx, sy));
}

// GS ( k cn fn …: the QR code's model, module size, error level, data, print.
void FaithfulDecoder::qrCommand(const unsigned char *d, qsizetype size)
{
    if (size < 2)
        return;
    const unsigned cn = d[0];
    const unsigned fn = d[1];
    if (cn != 49) {
        // PDF417 and the other symbols: their data in a note when printed.
        if (fn == 80 && size >= 3)
            m_qrData = QByteArray(reinterpret_cast<const char *>(d + 3), size - 3);
        if (fn == 81)
            addNote(QStringLiteral("2D kod (%1): %2").arg(cn == 48 ? QStringLiteral("PDF417") : QString::number(cn),
                                                          QString::fromUtf8(m_qrData)));
        return;
    }
    switch (fn) {
    case 67:
        if (size >= 3)
            m_qrModule = std::clamp(int(d[2]), 1, 16);
        return;
    case 69:
        if (size >= 3) {
            const unsigned level = digit(d[2]);
            m_qrLevel = level == 3 ? 'H' : level == 2 ? 'Q' : level == 1 ? 'M' : 'L';
        }
        return;
    case 80:
        m_qrData = size >= 3 ? QByteArray(reinterpret_cast<const char *>(d + 3), size - 3) : QByteArray();
        return;
    case 81: {
        const QString text = QString::fromUtf8(m_qrData);
        const Symbols::Drawn drawn = Symbols::qrCode(m_qrData, m_qrModule, m_qrLevel, m_qrVersion);
        if (!drawn.error.isEmpty()) {
            addNote(QStringLiteral("QR: %1 — çəkilmədi (%2)").arg(text, drawn.error));
            return;
        }
        addPicture(drawn.width, drawn.height, drawn.rows);
            addNote(QStringLiteral("QR: ") + text);
        return;
    }
    default:
        return;
    }
}

// GS k m …: a bar code, with the text under (or over) it as GS H says.
// Data a printer cannot print (a byte or a count outside the symbology's
// range, a symbol wider than the paper) only feeds the paper: a note says so.
void FaithfulDecoder::barcode()
{
    using Kind = Symbols::BarKind;
    const unsigned m = at(2);
    if (m > 6 && m < 65)
        return noteUnknown(QStringLiteral("GS k %1").arg(m));
    const bool counted = m >= 65;
    const unsigned type = counted ? m - 65 : m;
    const qsizetype start = m_pos + (counted ? 4 : 3);
    qsizetype length = 0;
    QString refused;
    if (counted) {
        length = at(3);
        if (type < barTypes && !barCountAllowed(type, length)) {
            refused = QStringLiteral("simvol sayı yanlışdır (%1)").arg(length);
            length = 0;
        }
    } else {
        while (start + length < m_size && m_data[start + length] != 0 && length < maxTerminated
               && barByteAllowed(type, m_data[start + length]))
            ++length;
        const qsizetype end = start + length;
        if (end < m_size && m_data[end] != 0 && length < maxTerminated)
            refused = QStringLiteral("icazəsiz simvol 0x%1").arg(m_data[end], 2, 16, QChar(u'0'));
        else if (!barCountAllowed(type, length))
            refused = QStringLiteral("simvol sayı yanlışdır (%1)").arg(length);
    }
    length = std::clamp<qsizetype>(m_size - start, 0, length);
    const QByteArray data(reinterpret_cast<const char *>(m_data + start), length);
    static constexpr Kind kinds[] = {Kind::upcA,   Kind::upcE,    Kind::ean13,  Kind::ean8,   Kind::code39,
                                     Kind::itf,    Kind::codabar, Kind::code93, Kind::code128,
                                     Kind::code128}; // 74: GS1-128, Zint's own choice of sets
    if (type >= std::size(kinds)) {
        addNote(QStringLiteral("Barkod (növ %1): %2").arg(m).arg(QString::fromLatin1(data)));
        return;
    }
    const Kind kind = kinds[type];
    const bool exact128 = type == code128;
    if (refused.isEmpty() && counted && type < barTypes) {
        for (const char c : data) {
            if (!barByteAllowed(type, static_cast<unsigned char>(c))) {
                refused = QStringLiteral("icazəsiz simvol 0x%1")
                              .arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0'));
                break;
            }
        }
    }
    const Symbols::Drawn drawn = !refused.isEmpty()   ? Symbols::Drawn{}
                                 : exact128 ? Symbols::code128(data, m_barModule, m_barHeight)
                                            : Symbols::barcode(kind, data, m_barModule, m_barHeight);
    const QString shown = exact128 && !drawn.text.isEmpty() ? drawn.text : QString::fromLatin1(data);
    if (refused.isEmpty())
        refused = drawn.error;
    if (refused.isEmpty() && drawn.width > m_printDots)
        refused = QStringLiteral("çap sahəsindən enlidir: %1 > %2 nöqtə").arg(drawn.width).arg(m_printDots);
    if (!refused.isEmpty()) {
        const QString what =
            shown.isEmpty() ? Symbols::nameOf(kind) : Symbols::nameOf(kind) + QStringLiteral(": ") + shown;
        addNote(QStringLiteral("%1 — çəkilmədi (%2)").arg(what, refused));
        return;
    }
    const QString readable = drawn.text.isEmpty() ? shown : drawn.text;
    const auto hriLine = [&] {
        closeSpan();
        TextSpan span;
        span.text = readable;
        pushLine(QList<TextSpan>{span}, m_align);
    };
    if (m_hri & 1)
        hriLine();
    addPicture(drawn.width, drawn.height, drawn.rows);
    if (m_hri & 2)
        hriLine();
    addNote(Symbols::nameOf(kind) + QStringLiteral(": ") + shown);
}

void FaithfulDecoder::addNote(QString note)
{
    if (m_notes.size() >= EscPosDecoder::maxNotes)
        ++m_droppedNotes;
    else
        m_notes.append(std::move(note));
}

TicketPtr FaithfulDecoder::finish(const QByteArray &)
{
    flushBand();
    closeSpan();
    if (!m_spans.isEmpty())
        printLine();
    if (m_droppedLines > 0)
        m_notes.append(QStringLiteral("... (+%1 sətir daha)").arg(m_droppedLines));
    if (m_droppedNotes > 0)
        m_notes.append(QStringLiteral("... (+%1 qeyd daha)").arg(m_droppedNotes));
    return std::make_shared<const DecodedTicket>(std::move(m_lines), m_cut, std::move(m_notes), std::move(m_rasters),
                                                 true);
}
