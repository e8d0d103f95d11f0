#include "decode/escpos_decoder.h"

#include "decode/print_stream.h"
#include "model/hex_dump.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char GS = 0x1D;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char DLE = 0x10;
constexpr unsigned char EOT = 0x04;

constexpr qsizetype maxRasterRowBytes = 512;
constexpr qsizetype maxRasterRows = 40000;

// By the numbers of DecodedLine::alignText().
enum class Align : quint8 { left, center, right };

// Small: a ticket keeps one with each of its lines until it is made.
struct Style
{
    Align align = Align::left;
    bool bold = false;
    qint8 widthScale = 1;
    qint8 heightScale = 1;
    bool underline = false;
    bool inverted = false;
};

// The parse state of one ticket. It walks whatever bytes it is given and, unless
// it is told the input is complete, stops before a command whose parameters
// have not all arrived, so that feeding a stream in any chunks gives exactly
// the ticket of one pass over all of it.
class Decoder final : public PrintDecoder
{
public:
    // Walks bytes[0, size) and returns how many of them it consumed; the rest
    // must be given again, with what follows, on the next call. Past the end,
    // a command's missing parameters read as 0 once `final` is set.
    // `printOffset`: where data lies in the print the stream keeps, or -1
    // when it keeps none; a line whose text lies there whole is not copied.
    qsizetype walk(const unsigned char *data, qsizetype size, bool final, qsizetype printOffset) override
    {
        m_printOffset = printOffset;
        m_data = data;
        m_size = size;
        m_pos = 0;
        m_waitFor = 0;
        while (m_pos < m_size) {
            const unsigned char b = m_data[m_pos];
            if (b >= 0x20) {
                takeText();
            } else if (b == ESC || b == GS || b == FS) {
                const std::optional<PrinterQuery> asked = m_onQuery ? query() : std::nullopt;
                // Every command's length follows from its first 8 bytes; only
                // a picture needs its data too. A query is complete in three,
                // and its sender waits for the answer rather than sending more.
                const bool whole = m_size - m_pos >= 8;
                if (!final && !asked && (!whole || (b == GS && pictureIncomplete())))
                    break;
                if (asked)
                    m_onQuery(*asked);
                // The command and its first parameter, read once: most
                // commands of a text print are these three bytes.
                const unsigned c = whole ? m_data[m_pos + 1] : at(1);
                const unsigned n = whole ? m_data[m_pos + 2] : at(2);
                m_pos += b == ESC ? esc(c, n) : b == GS ? gs(c, n) : 2;
            } else {
                if (b == DLE && m_onQuery) {
                    const std::optional<PrinterQuery> asked = query();
                    const qsizetype left = m_size - m_pos;
                    if (!asked && !final && (left == 1 || (left == 2 && m_data[m_pos + 1] == EOT)))
                        break;
                    if (asked)
                        m_onQuery(*asked);
                }
                if (b == LF)
                    pushLine();
                ++m_pos;
            }
        }
        // A command's data that goes past the end is stepped over as it arrives.
        m_skip = std::max<qsizetype>(m_pos - m_size, 0);
        return std::min(m_pos, m_size);
    }

    void setQueryHandler(QueryHandler handler) override { m_onQuery = std::move(handler); }
    qsizetype &skip() override { return m_skip; }
    qsizetype waitFor() const override { return m_waitFor; }

    // The texts that lie in the print are copied to the ticket's own.
    void letGoOf(QByteArrayView print) override
    {
        for (PendingLine &line : m_lines) {
            if (!line.inPrint)
                continue;
            const qsizetype start = m_texts.size();
            m_texts.append(print.sliced(line.start, line.size));
            line.start = qint32(start);
            line.inPrint = false;
        }
    }

    TicketPtr finish(const QByteArray &print) override
    {
        if (!m_buffer.empty())
            pushLine();
        if (m_droppedLines > 0)
            m_notes.append(QStringLiteral("... (+%1 sətir daha)").arg(m_droppedLines));
        if (m_droppedNotes > 0)
            m_notes.append(QStringLiteral("... (+%1 qeyd daha)").arg(m_droppedNotes));
        // The lines get their texts' buffer once it is whole: a copy taken
        // while it still grew would be copied again at the next line.
        m_texts.squeeze();
        QList<DecodedLine> lines;
        lines.reserve(qsizetype(m_lines.size()));
        for (const PendingLine &line : m_lines)
            lines.emplace_back(line.inPrint ? print : m_texts, line.start, line.size, int(line.style.align),
                               line.style.bold,
                               line.style.widthScale, line.style.heightScale, line.style.underline,
                               line.style.inverted);
        m_lines = {};
        return std::make_shared<const DecodedTicket>(std::move(lines), m_cut, std::move(m_notes),
                                                     std::move(m_rasters));
    }

private:
    // The byte k places after the current command's first byte; 0 past the end.
    unsigned at(qsizetype k) const
    {
        const qsizetype i = m_pos + k;
        return i < m_size ? m_data[i] : 0u;
    }

    // The query at the current position, once all three of its bytes are there.
    std::optional<PrinterQuery> query() const
    {
        if (m_size - m_pos < 3)
            return std::nullopt;
        const unsigned char b = m_data[m_pos];
        const unsigned char c = m_data[m_pos + 1];
        const unsigned char n = m_data[m_pos + 2];
        if (b == DLE && c == EOT)
            return PrinterQuery{PrinterQuery::Kind::realTimeStatus, n};
        if (b == GS && c == 'r')
            return PrinterQuery{PrinterQuery::Kind::transmitStatus, n};
        if (b == GS && c == 'I')
            return PrinterQuery{PrinterQuery::Kind::printerId, n};
        return std::nullopt;
    }

    void takeText()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_size && m_data[m_pos] >= 0x20)
            ++m_pos;
        const auto *run = reinterpret_cast<const char *>(m_data + start);
        // A whole line in one run (the usual case) goes straight from the
        // input into its text, without the collecting buffer; when it is
        // ASCII (which is its own UTF-8) and the print is kept, the line's
        // text is the print's own bytes.
        if (m_buffer.empty() && m_pos < m_size && m_data[m_pos] == LF) {
            const bool ascii = std::all_of(run, run + (m_pos - start),
                                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (ascii && m_printOffset >= 0 && qsizetype(m_lines.size()) < EscPosDecoder::maxLines)
                m_lines.append({qint32(m_printOffset + start), qint32(m_pos - start), m_style, true});
            else
                pushLine(run, m_pos - start);
            ++m_pos;
            return;
        }
        m_buffer.append(run, size_t(m_pos - start));
    }

    void pushLine() { pushLine(m_buffer.data(), qsizetype(m_buffer.size())); }

    // The Latin-1 characters become UTF-8 at the end of the ticket's texts.
    void pushLine(const char *text, qsizetype size)
    {
        if (qsizetype(m_lines.size()) >= EscPosDecoder::maxLines) {
            ++m_droppedLines;
            m_buffer.clear();
            return;
        }
        const qsizetype start = m_texts.size();
        m_texts.resize(start + 2 * size);
        char *out = m_texts.data() + start;
        for (qsizetype i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                *out++ = char(c);
            } else {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        m_texts.resize(out - m_texts.constData());
        m_lines.append({qint32(start), qint32(m_texts.size() - start), m_style, false});
        m_buffer.clear();
    }

    // Returns the number of bytes the ESC command occupies; `c` is the byte
    // after ESC, `n` the one after it.
    qsizetype esc(unsigned c, unsigned n)
    {
        switch (c) {
        case '!':
            m_style.bold = n & 0x08;
            m_style.widthScale = (n & 0x20) ? 2 : 1;
            m_style.heightScale = (n & 0x10) ? 2 : 1;
            return 3;
        case '*': {
            const qsizetype dots = at(3) + 256 * at(4);
            return 5 + dots * (n <= 1 ? 1 : 3);
        }
        case '-':
            m_style.underline = n != 0;
            return 3;
        case '2':
            return 2;
        case '@':
            m_style = Style{};
            return 2;
        case 'E':
            m_style.bold = n != 0;
            return 3;
        case 'J':
            pushLine();
            return 3;
        case 'a':
            m_style.align = n == 1 ? Align::center : n == 2 ? Align::right : Align::left;
            return 3;
        case 'd':
            if (!m_buffer.empty())
                pushLine();
            for (unsigned i = 0; i < n; ++i)
                pushLine();
            return 3;
        case '3':
        case 'R':
        case 't':
        case '{':
            return 3;
        default:
            return 2;
        }
    }

    // Returns the number of bytes the GS command occupies, as esc().
    qsizetype gs(unsigned c, unsigned n)
    {
        switch (c) {
        case '!':
            m_style.widthScale = qint8((n >> 4) + 1);
            m_style.heightScale = qint8((n & 0x0F) + 1);
            return 3;
        case '(': {
            const qsizetype length = at(3) + 256 * at(4);
            addNote(QStringLiteral("QR/Barkod bloku (~%1 bayt)").arg(length));
            return 5 + length;
        }
        case 'B':
            m_style.inverted = n != 0;
            return 3;
        case 'V':
            m_cut = true;
            return (n == 0x41 || n == 0x42) ? 4 : 3;
        case 'k':
            addNote(QStringLiteral("Barkod"));
            return 3;
        case 'v':
            return raster();
        case 'H':
        case 'f':
        case 'h':
        case 'r':
        case 'w':
            return 3;
        default:
            return 2;
        }
    }

    // GS v 0 m xL xH yL yH, then xL+256*xH bytes per row for yL+256*yH rows.
    // A picture that is empty, too large or cut short is not taken: only GS v
    // is stepped over and the rest reads as ordinary input.
    qsizetype raster()
    {
        const qsizetype bytes = pictureBytes();
        if (bytes == 0 || m_pos + 8 + bytes > m_size)
            return 2;
        const qsizetype rowBytes = at(4) + 256 * at(5);
        const auto *picture = reinterpret_cast<const char *>(m_data + m_pos + 8);
        m_rasters.emplace_back(int(rowBytes * 8), int(bytes / rowBytes), QByteArray(picture, bytes));
        return 8 + bytes;
    }

    // The data size of the GS v 0 picture at m_pos, or 0 when the command is
    // none or its picture is empty or too large.
    qsizetype pictureBytes() const
    {
        if (m_data[m_pos] != GS || at(1) != 'v' || at(2) != 0x30)
            return 0;
        const qsizetype rowBytes = at(4) + 256 * at(5);
        const qsizetype rows = at(6) + 256 * at(7);
        if (rowBytes < 1 || rows < 1 || rowBytes > maxRasterRowBytes || rows > maxRasterRows)
            return 0;
        return rowBytes * rows;
    }

    // A GS v 0 picture of acceptable size whose data has not all arrived.
    bool pictureIncomplete()
    {
        const qsizetype bytes = pictureBytes();
        if (bytes == 0 || m_pos + 8 + bytes <= m_size)
            return false;
        m_waitFor = 8 + bytes;
        return true;
    }

    void addNote(QString note)
    {
        if (m_notes.size() >= EscPosDecoder::maxNotes)
            ++m_droppedNotes;
        else
            m_notes.append(std::move(note));
    }

    struct PendingLine
    {
        qint32 start; // in m_texts, or in the print
        qint32 size;
        Style style;
        bool inPrint;
    };

    QueryHandler m_onQuery;
    const unsigned char *m_data = nullptr;
    qsizetype m_printOffset = -1;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qsizetype m_skip = 0;
    qsizetype m_waitFor = 0;
    Style m_style;
    std::string m_buffer; // Latin-1 bytes of the line being collected; clear() keeps capacity
    QByteArray m_texts;   // the UTF-8 texts of all lines, one after another
    // Plain data in a QList, which grows in place where it can (realloc):
    // a large print's list is not copied at each doubling.
    QList<PendingLine> m_lines;
    QStringList m_notes;
    QList<RasterImage> m_rasters;
    qint64 m_droppedLines = 0;
    qint64 m_droppedNotes = 0;
    bool m_cut = false;
};

} // namespace

std::unique_ptr<PrintDecoder> EscPosDecoder::create()
{
    return std::make_unique<Decoder>();
}

TicketPtr EscPosDecoder::decode(QByteArrayView bytes)
{
    PrintStream stream;
    stream.feed(bytes);
    return stream.finish();
}

QString EscPosDecoder::hexDump(QByteArrayView bytes)
{
    return hexDump(bytes, bytes.size());
}

QString EscPosDecoder::hexDump(QByteArrayView head, qint64 totalSize)
{
    return ::hexDump(head, totalSize);
}
