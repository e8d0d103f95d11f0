#include "decode/escpos_decoder.h"

#include "decode/escpos_faithful.h"
#include "model/hex_dump.h"
#include "model/large_buffer.h"
#include "decode/line_texts.h"
#include "decode/text_scan.h"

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
enum class Align { left, center, right };

struct Style
{
    Align align = Align::left;
    bool bold = false;
    int widthScale = 1;
    int heightScale = 1;
    bool underline = false;
    bool inverted = false;
};

// The parse state of one ticket. It walks whatever bytes it is given and, unless
// it is told the input is complete, stops before a command whose parameters
// have not all arrived, so that feeding a stream in any chunks gives exactly
// the ticket of one pass over all of it.
class Decoder
{
public:
    // Walks bytes[0, size) and returns how many of them it consumed; the rest
    // must be given again, with what follows, on the next call. Past the end,
    // a command's missing parameters read as 0 once `final` is set.
    qsizetype walk(const unsigned char *data, qsizetype size, bool final)
    {
        m_data = data;
        m_size = size;
        m_pos = 0;
        m_waitFor = 0;
        while (m_pos < m_size) {
            const unsigned char b = m_data[m_pos];
            if (b >= 0x20) {
                takeText();
            } else if (b == ESC || b == GS || b == FS) {
                const std::optional<EscPosQuery> asked = m_onQuery ? query() : std::nullopt;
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
                    const std::optional<EscPosQuery> asked = query();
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
        m_walked += std::min(m_pos, m_size);
        return std::min(m_pos, m_size);
    }

    void setQueryHandler(EscPosStream::QueryHandler handler) { m_onQuery = std::move(handler); }

    // Bytes of a command's data still to step over, before anything is parsed.
    qsizetype &skip() { return m_skip; }
    // How large the unconsumed rest grows before walk() can go on: a picture
    // that waits for its data; 0 otherwise.
    qsizetype waitFor() const { return m_waitFor; }

    // The kept bytes the next walk lies in (see EscPosStream::feed), or null.
    // The caller's array may have moved since the last walk: texts that lie
    // in it move along.
    void setKeptBase(const char *base)
    {
        m_keptBase = base;
        if (base && m_keptTexts > 0 && base != m_keptTextsBase)
            forKeptTexts(base, [](DecodedLine &line, const char *text) {
                line.moveLatin1Text(QByteArray::fromRawData(text, line.textSize()));
            });
    }

    // Texts that lie in the kept bytes get their own now: the same bytes
    // (`shared` holds them, and the journal keeps them with the print), or
    // copies when the bytes are let go.
    void takeTexts(QByteArrayView kept, const QByteArray *shared)
    {
        if (m_keptTexts == 0)
            return;
        QArrayData *buffer = shared ? const_cast<QByteArray *>(shared)->data_ptr().d_ptr() : nullptr;
        // One reference for each text at once: one atomic step per line
        // would cost more than the rest of its work.
        if (buffer)
            buffer->ref_.fetchAndAddRelaxed(int(m_keptTexts));
        forKeptTexts(kept.data(), [&](DecodedLine &line, const char *text) {
            const qsizetype size = line.textSize();
            QByteArray own = buffer ? QByteArray(QByteArray::DataPointer(static_cast<QTypedArrayData<char> *>(buffer),
                                                                         const_cast<char *>(text), size))
                                    : m_texts.latin1(text, size, 0);
            line.moveLatin1Text(std::move(own));
        });
        m_keptTexts = 0;
        m_keptTextsBase = nullptr;
    }

    // Pictures that lie in the kept bytes get their data now: the same
    // bytes when the picture is most of them (the usual picture print), a
    // copy otherwise, so that a small picture does not hold a large print.
    void takePictures(QByteArrayView kept, const QByteArray *shared)
    {
        for (const KeptPicture &picture : m_keptPictures) {
            const RasterImage &image = m_rasters[picture.index];
            QByteArray data = shared && 2 * picture.size >= kept.size()
                                  ? sharedSlice(*shared, picture.offset, picture.size)
                                  : largeCopy(kept.data() + picture.offset, picture.size);
            m_rasters[picture.index] = RasterImage(image.width(), image.height(), std::move(data));
        }
        m_keptPictures.clear();
    }

    TicketPtr finish()
    {
        // A print fed with kept bytes ends with them.
        Q_ASSERT(m_keptPictures.empty() && m_keptTexts == 0);
        if (!m_buffer.empty())
            pushLine();
        if (m_droppedLines > 0)
            m_notes.append(QStringLiteral("... (+%1 sətir daha)").arg(m_droppedLines));
        if (m_droppedNotes > 0)
            m_notes.append(QStringLiteral("... (+%1 qeyd daha)").arg(m_droppedNotes));
        m_texts.clear();
        // Room foreseen and not taken goes back, where it lies: the ticket
        // holds what it counts.
        if (m_linesRoom - m_lines.size > std::max<qsizetype>(m_lines.size / 16, 64))
            m_lines->reallocate(m_lines.size, QArrayData::KeepSize);
        m_linesRoom = 0;
        return std::make_shared<const DecodedTicket>(QList<DecodedLine>(std::exchange(m_lines, {})), m_cut,
                                                     std::move(m_notes), std::move(m_rasters));
    }

private:
    // The byte k places after the current command's first byte; 0 past the end.
    unsigned at(qsizetype k) const
    {
        const qsizetype i = m_pos + k;
        return i < m_size ? m_data[i] : 0u;
    }

    // The query at the current position, once all three of its bytes are there.
    std::optional<EscPosQuery> query() const
    {
        if (m_size - m_pos < 3)
            return std::nullopt;
        const unsigned char b = m_data[m_pos];
        const unsigned char c = m_data[m_pos + 1];
        const unsigned char n = m_data[m_pos + 2];
        if (b == DLE && c == EOT)
            return EscPosQuery{EscPosQuery::Kind::realTimeStatus, n};
        if (b == GS && c == 'r')
            return EscPosQuery{EscPosQuery::Kind::transmitStatus, n};
        if (b == GS && c == 'I')
            return EscPosQuery{EscPosQuery::Kind::printerId, n};
        return std::nullopt;
    }

    // Printable bytes come in runs; collecting a run at once keeps text-heavy
    // streams cheap.
    void takeText()
    {
        const qsizetype start = m_pos;
        m_pos = printableRunEnd(m_data + m_pos, m_data + m_size) - m_data;
        const auto *run = reinterpret_cast<const char *>(m_data + start);
        // A whole line in one run (the usual case) goes straight from the
        // input into its text, without the collecting buffer.
        if (m_buffer.empty() && m_pos < m_size && m_data[m_pos] == LF) {
            pushLine(run, m_pos - start, m_keptBase != nullptr);
            ++m_pos;
            return;
        }
        m_buffer.append(run, m_pos - start);
    }

    void pushLine() { pushLine(m_buffer.data(), qsizetype(m_buffer.size())); }

    // A text that lies in the kept bytes is not copied: until the print ends
    // the line points at it there (see takeTexts).
    void pushLine(const char *text, qsizetype size, bool inKept = false)
    {
        if (m_lines.size >= EscPosDecoder::maxLines) {
            ++m_droppedLines;
            m_buffer.clear();
            return;
        }
        QByteArray latin1;
        if (inKept && size > 0) {
            // Later ones lie where the first did: setKeptBase moves them all along.
            if (m_keptTexts == 0) {
                m_firstKeptText = m_lines.size;
                m_keptTextsBase = m_keptBase;
            }
            ++m_keptTexts;
            latin1 = QByteArray::fromRawData(text, size);
        } else {
            latin1 = m_texts.latin1(text, size, m_size - m_pos);
        }
        // Made where it stays: a text print is mostly this, line after line.
        if (m_lines.size == m_linesRoom)
            growLines();
        new (m_lines.end()) DecodedLine(DecodedLine::Latin1{}, std::move(latin1), quint8(m_style.align), m_style.bold,
                                        m_style.widthScale, m_style.heightScale, m_style.underline, m_style.inverted);
        ++m_lines.size;
        m_buffer.clear();
    }

    // Room for more lines. Past a few, the bytes at hand that are still to be
    // walked likely hold as many lines per byte as those walked: the list
    // gets room for them all, and half as many again, at once (a large print
    // read whole, or most of it waiting in the socket), or twice its lines,
    // whichever is more. Growing by doubling alone copies the list into a new
    // block each time, and the blocks it leaves behind stay with the process:
    // together as large as the list. Room no line takes is never written and
    // costs no memory; finish() gives it back.
    void growLines()
    {
        constexpr qsizetype fewLines = 256;
        const qsizetype lines = m_lines.size;
        const qint64 walked = m_walked + m_pos;
        if (lines < fewLines || walked <= 0) {
            m_lines.detachAndGrow(QArrayData::GrowsAtEnd, 1, nullptr, nullptr);
        } else {
            const qint64 foreseen = qint64(lines) * (m_walked + m_size) / walked * 3 / 2;
            const qint64 room =
                std::min<qint64>(EscPosDecoder::maxLines, std::max<qint64>(2 * qint64(lines), foreseen));
            m_lines->reallocate(qsizetype(std::max<qint64>(room, lines + 1)), QArrayData::KeepSize);
        }
        m_linesRoom = m_lines.constAllocatedCapacity();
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
            m_style.widthScale = int(n >> 4) + 1;
            m_style.heightScale = int(n & 0x0F) + 1;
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
        if (m_keptBase) {
            // Its bytes stay where they are until the print ends.
            m_keptPictures.push_back({m_rasters.size(), picture - m_keptBase, bytes});
            m_rasters.emplace_back(int(rowBytes * 8), int(bytes / rowBytes), QByteArray());
        } else {
            m_rasters.emplace_back(int(rowBytes * 8), int(bytes / rowBytes), largeCopy(picture, bytes));
        }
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

    struct KeptPicture
    {
        qsizetype index;  // in m_rasters
        qsizetype offset; // in the kept bytes
        qsizetype size;
    };

    EscPosStream::QueryHandler m_onQuery;
    // Lines whose texts still lie in the kept bytes: from m_firstKeptText on,
    // those without a buffer of their own, as they lay at m_keptTextsBase.
    template<typename Visit>
    void forKeptTexts(const char *base, Visit visit)
    {
        for (qsizetype i = m_firstKeptText; i < m_lines.size; ++i) {
            DecodedLine &line = m_lines.data()[i];
            if (!line.textIsLatin1() || line.textBuffer() || line.textSize() == 0)
                continue;
            const quintptr offset = quintptr(line.latin1Text().data()) - quintptr(m_keptTextsBase);
            visit(line, base + offset);
        }
        m_keptTextsBase = base;
    }

    const char *m_keptBase = nullptr;
    std::vector<KeptPicture> m_keptPictures;
    qsizetype m_keptTexts = 0;
    qsizetype m_firstKeptText = 0;
    const char *m_keptTextsBase = nullptr;
    const unsigned char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qsizetype m_skip = 0;
    qsizetype m_waitFor = 0;
    Style m_style;
    std::string m_buffer; // Latin-1 bytes of the line being collected; clear() keeps capacity
    LineTexts m_texts;
    // A list's own storage, which a QList is made from at the end: unlike
    // QList it can be given room in place (realloc), larger or smaller.
    QArrayDataPointer<DecodedLine> m_lines;
    qsizetype m_linesRoom = 0; // the lines m_lines has room for: it only grows at its end
    qint64 m_walked = 0; // bytes consumed by the walks so far
    QStringList m_notes;
    QList<RasterImage> m_rasters;
    qint64 m_droppedLines = 0;
    qint64 m_droppedNotes = 0;
    bool m_cut = false;
};

} // namespace

struct EscPosStream::State
{
    State(PrinterProfile profile, const QString &codePage)
    {
        if (profile == PrinterProfile::faithful)
            faithful = std::make_unique<FaithfulDecoder>(codePage);
    }

    // One of the two decoders walks the print.
    Decoder decoder;
    std::unique_ptr<FaithfulDecoder> faithful;
    std::string rest; // bytes walked but not consumed: a command still arriving
    // The same rest where it lies in the caller's kept bytes, instead of
    // `rest`; -1 when there is none there.
    qsizetype keptRest = -1;
    QByteArray head;  // the first bytes, for the hex dump
    qint64 byteCount = 0;

    qsizetype walk(const unsigned char *data, qsizetype size, bool final)
    {
        return faithful ? faithful->walk(data, size, final) : decoder.walk(data, size, final);
    }
    qsizetype &skip() { return faithful ? faithful->skip() : decoder.skip(); }
    qsizetype waitFor() const { return faithful ? faithful->waitFor() : decoder.waitFor(); }

    // Appends to `rest`. A picture that waits for its data is given its whole
    // size at once, so that its bytes are copied in once rather than again at
    // every doubling; that is address space only, and pages are used as the
    // data arrives. A header alone, which announces up to 20 MB, reserves
    // nothing: the room is made when its first data comes.
    void keep(QByteArrayView bytes)
    {
        const size_t needed = rest.size() + size_t(bytes.size());
        if (needed > rest.capacity()) {
            const size_t picture = size_t(waitFor());
            rest.reserve(rest.empty() ? needed : std::max(needed, picture));
            adviseLargeBuffer(rest.data(), rest.capacity());
        }
        rest.append(bytes.data(), size_t(bytes.size()));
    }
};

EscPosStream::EscPosStream(PrinterProfile profile, const QString &codePage)
    : d(std::make_unique<State>(profile, codePage))
{
}

EscPosStream::~EscPosStream() = default;

void EscPosStream::setQueryHandler(QueryHandler handler)
{
    if (d->faithful)
        d->faithful->setQueryHandler(std::move(handler));
    else
        d->decoder.setQueryHandler(std::move(handler));
}

void EscPosStream::feed(QByteArrayView bytes)
{
    feed(bytes, nullptr);
}

void EscPosStream::feed(QByteArrayView bytes, const QByteArray &kept)
{
    feed(bytes, &kept);
}

void EscPosStream::feed(QByteArrayView bytes, const QByteArray *kept)
{
    d->byteCount += bytes.size();
    if (d->head.size() < hexDumpBytes)
        d->head.append(bytes.first(std::min(bytes.size(), hexDumpBytes - d->head.size())));
    qsizetype &skip = d->skip();
    const qsizetype skipped = std::min(skip, bytes.size());
    skip -= skipped;
    bytes = bytes.sliced(skipped);
    if (bytes.isEmpty())
        return;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    if (kept && d->rest.empty()) {
        // The rest and the new bytes lie together at the end of the kept
        // ones: walked there, never copied; a picture is left where it is.
        const qsizetype start = d->keptRest >= 0 ? d->keptRest : bytes.data() - kept->constData();
        const qsizetype size = kept->size() - start;
        if (!d->faithful)
            d->decoder.setKeptBase(kept->constData());
        const qsizetype used =
            d->walk(reinterpret_cast<const unsigned char *>(kept->constData() + start), size, false);
        d->decoder.setKeptBase(nullptr);
        d->keptRest = used < size ? start + used : -1;
        return;
    }
    if (d->rest.empty()) {
        // Most chunks are walked where they lie; only an unfinished command is copied.
        const qsizetype used = d->walk(data, bytes.size(), false);
        d->keep(bytes.sliced(used));
        return;
    }
    d->keep(bytes);
    const qsizetype used =
        d->walk(reinterpret_cast<const unsigned char *>(d->rest.data()), qsizetype(d->rest.size()), false);
    d->rest.erase(0, size_t(used));
}

void EscPosStream::dropKept(QByteArrayView kept)
{
    if (d->keptRest >= 0) {
        d->keep(kept.sliced(d->keptRest));
        d->keptRest = -1;
    }
    if (!d->faithful) {
        d->decoder.takePictures(kept, nullptr);
        d->decoder.takeTexts(kept, nullptr);
    }
}

TicketPtr EscPosStream::finish()
{
    return finish(nullptr);
}

TicketPtr EscPosStream::finish(const QByteArray &kept)
{
    return finish(&kept);
}

TicketPtr EscPosStream::finish(const QByteArray *kept)
{
    if (kept && d->keptRest >= 0) {
        if (!d->faithful)
            d->decoder.setKeptBase(kept->constData());
        d->walk(reinterpret_cast<const unsigned char *>(kept->constData() + d->keptRest),
                kept->size() - d->keptRest, true);
        d->decoder.setKeptBase(nullptr);
        d->keptRest = -1;
    } else {
        d->walk(reinterpret_cast<const unsigned char *>(d->rest.data()), qsizetype(d->rest.size()), true);
    }
    d->rest = std::string();
    if (kept && !d->faithful) {
        d->decoder.takePictures(*kept, kept);
        // Bytes the array does not own (raw data) cannot be shared.
        d->decoder.takeTexts(*kept, const_cast<QByteArray &>(*kept).data_ptr().d_ptr() ? kept : nullptr);
    }
    return d->faithful ? d->faithful->finish() : d->decoder.finish();
}

qint64 EscPosStream::byteCount() const
{
    return d->byteCount;
}

qint64 EscPosStream::announcedBytes() const
{
    const qint64 rest = d->keptRest >= 0 ? d->byteCount - d->keptRest : qint64(d->rest.size());
    return std::max<qint64>(0, qint64(d->waitFor()) - rest) + d->skip();
}

QString EscPosStream::hexDump() const
{
    return EscPosDecoder::hexDump(d->head, d->byteCount);
}

QByteArray EscPosStream::hexHead() const
{
    return d->head;
}

TicketPtr EscPosDecoder::decode(QByteArrayView bytes)
{
    EscPosStream stream;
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
