#include "model/ticket_json.h"

#include "model/hex_dump.h"
#include "model/large_buffer.h"

#include <QDateTime>
#include <QtEndian>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using nlohmann::ordered_json;

ordered_json ticketToJson(const DecodedTicket &ticket)
{
    ordered_json lines = ordered_json::array();
    for (const DecodedLine &line : ticket.lines()) {
        ordered_json out = {{"text", line.text().toStdString()},
                            {"align", line.align().toStdString()},
                            {"bold", line.bold()},
                            {"widthScale", line.widthScale()},
                            {"heightScale", line.heightScale()},
                            {"underline", line.underline()},
                            {"inverted", line.inverted()}};
        // Only the faithful decoding sets these; the basic lines keep their shape.
        if (line.font() != 'A')
            out["font"] = std::string(1, line.font());
        if (!line.spans().isEmpty()) {
            ordered_json spans = ordered_json::array();
            for (const TextSpan &span : line.spans()) {
                spans.push_back({{"text", span.text.toStdString()},
                                 {"bold", span.bold},
                                 {"underline", span.underline},
                                 {"inverted", span.inverted},
                                 {"widthScale", span.widthScale},
                                 {"heightScale", span.heightScale},
                                 {"font", std::string(1, span.font)}});
            }
            out["spans"] = std::move(spans);
        }
        lines.push_back(std::move(out));
    }
    ordered_json notes = ordered_json::array();
    for (const QString &note : ticket.notes())
        notes.push_back(note.toStdString());
    ordered_json rasters = ordered_json::array();
    for (const RasterImage &raster : ticket.rasters()) {
        ordered_json out = {{"width", raster.width()},
                            {"height", raster.height()},
                            {"data", raster.data().toBase64().toStdString()}};
        if (raster.placed()) {
            out["line"] = raster.line();
            out["align"] = raster.align().toStdString();
        }
        rasters.push_back(std::move(out));
    }
    return {{"lines", std::move(lines)},
            {"cut", ticket.cut()},
            {"notes", std::move(notes)},
            {"rasters", std::move(rasters)}};
}

ordered_json printerToJson(const FakePrinter &printer)
{
    ordered_json out = {{"id", printer.id},
                        {"type", toText(printer.type).toStdString()},
                        {"label", printer.label.toStdString()},
                        {"paperMm", printer.paperMm},
                        {"host", printer.host.toStdString()},
                        {"port", printer.port},
                        {"target", printer.posTarget().toStdString()},
                        {"address", printer.address().toStdString()},
                        {"mode", toText(printer.mode).toStdString()},
                        {"ticketCount", printer.ticketCount}};
    // USB printers have no profile and no state of their own.
    if (printer.type == PrinterType::lan) {
        out["profile"] = toText(printer.profile).toStdString();
        out["paper"] = toText(printer.paper).toStdString();
        out["cover"] = toText(printer.cover).toStdString();
        out["drawer"] = toText(printer.drawer).toStdString();
        out["codePage"] = printer.codePage.toStdString();
        out["statusRequests"] = printer.statusRequests;
    }
    return out;
}

std::string isoTime(JobTime time)
{
    constexpr qint64 perSecond = 1000000;
    const qint64 micros = time.time_since_epoch().count();
    // Floor division, so times before 1970 keep a positive fraction.
    const qint64 seconds = micros / perSecond - (micros % perSecond < 0 ? 1 : 0);
    const qint64 fraction = micros - seconds * perSecond;
    // The local date, clock and offset of the last second asked for: prints
    // come many to a second, and each local conversion rereads the zone
    // file. A new TZ is seen at once, a new zone file by the next second.
    thread_local qint64 lastSeconds = std::numeric_limits<qint64>::min();
    thread_local std::string lastZone;
    thread_local std::string clock;
    thread_local std::string offsetText;
    const char *zoneVariable = std::getenv("TZ");
    const std::string_view zone = zoneVariable ? std::string_view(zoneVariable) : std::string_view("\0unset", 6);
    if (seconds != lastSeconds || zone != lastZone) {
        lastZone = zone;
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
        const int offset = local.offsetFromUtc();
        const int offsetMinutes = std::abs(offset) / 60;
        clock = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
        offsetText = QStringLiteral("%1%2:%3")
                         .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                         .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
                         .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'))
                         .toStdString();
        lastSeconds = seconds;
    }
    std::string out;
    out.reserve(clock.size() + 7 + offsetText.size());
    out += clock;
    out += '.';
    char digits[6];
    qint64 rest = fraction;
    for (int i = 5; i >= 0; --i, rest /= 10)
        digits[i] = char('0' + rest % 10);
    out.append(digits, 6);
    out += offsetText;
    return out;
}

std::string dumpJson(const ordered_json &value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

#ifdef __SSE2__
// Of sixteen bytes, a bit for each that is plain ASCII needing no escape in
// a JSON string (0x20 to 0x7F but '"' and '\\'), compared as signed: a byte
// from 0x80 up is below the space.
unsigned plainBytes(__m128i bytes)
{
    const __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    return unsigned(_mm_movemask_epi8(_mm_andnot_si128(special, _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)))));
}

// Sixteen characters as bytes, with saturation: every character past 0x7F
// becomes a byte from 0x80 up or 0, neither of them plain.
__m128i packedChars(const char16_t *text)
{
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 8)));
}
#endif

// Copies the longest start of `text` that is plain ASCII needing no escape
// (0x20 to 0x7F but '"' and '\\') into `out` as bytes; returns its length.
// Sixteen characters at a time where the processor has SSE2 (every x86-64),
// the last ones of a text of sixteen or more in a look that overlaps the
// last one; `out` has room for `size` bytes, and bytes past the length may
// be written.
qsizetype copyPlainAscii(const char16_t *text, qsizetype size, char *out)
{
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = packedChars(text + i);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), bytes);
        if (const unsigned plain = plainBytes(bytes); plain != 0xFFFF)
            return i + std::countr_one(plain);
    }
    if (size >= 16 && i < size) {
        const qsizetype from = size - 16;
        const __m128i bytes = packedChars(text + from);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + from), bytes);
        return from + std::countr_one(plainBytes(bytes));
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            break;
        out[i] = char(c);
    }
    return i;
}

// The same for Latin-1 bytes: how long a start of `text` is plain ASCII
// needing no escape (the bytes below 0x80 from the space on, but '"' and
// '\\'), sixteen at a time with SSE2.
qsizetype plainLatin1Length(const char *text, qsizetype size)
{
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16) {
        const unsigned plain = plainBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)));
        if (plain != 0xFFFF)
            return i + std::countr_one(plain);
    }
    if (size >= 16 && i < size) {
        const qsizetype from = size - 16;
        return from + std::countr_one(plainBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + from))));
    }
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            break;
    }
    return i;
}

// Writes JSON the way nlohmann's compact dump does (UTF-8 kept as it is,
// control characters as \u00xx in lower case, nothing else escaped).
class JsonWriter
{
public:
    explicit JsonWriter(size_t expected)
    {
        m_out.reserve(expected);
        adviseLargeBuffer(m_out.data(), m_out.capacity());
    }
    // Hands the text on in pieces of about `piece` bytes instead of keeping
    // it whole: a large entry's line then never exists in one string.
    // The first pieces are smaller: a reader gets the line's first bytes
    // once they are made, not after a whole piece, and a pipe wakes its
    // reader only when a write is done.
    JsonWriter(const JsonPieces &emit, size_t piece)
        : m_emit(&emit), m_piece(piece), m_limit(std::min(piece, firstPiece))
    {
        m_out.reserve(piece + piece / 2);
    }

    std::string take() { return std::move(m_out); }

    // What is left, handed on; false when a piece was refused.
    bool finish()
    {
        if (m_emit && m_ok && !m_out.empty())
            m_ok = (*m_emit)(m_out);
        m_out.clear();
        return m_ok;
    }

    // False once a piece was refused: the rest need not be made.
    bool ok() const { return m_ok; }

    // Between values: a full piece goes on.
    void emitFull()
    {
        if (m_emit && m_out.size() >= m_limit) {
            if (m_ok)
                m_ok = (*m_emit)(m_out);
            m_out.clear();
            m_limit = std::min(m_limit * 2, m_piece);
        }
    }

    JsonWriter &raw(std::string_view text)
    {
        m_out.append(text);
        return *this;
    }
    JsonWriter &key(std::string_view name)
    {
        m_out += '"';
        m_out.append(name);
        m_out.append("\":", 2);
        return *this;
    }
    JsonWriter &number(qint64 value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_out.append(digits, size_t(end - digits));
        return *this;
    }
    JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }
    JsonWriter &string(const QString &text)
    {
        m_out += '"';
        escaped(QStringView(text));
        m_out += '"';
        return *this;
    }
    // A line's object without spans: `head`, its text, then `tail`, which
    // begins with the string's closing quote. Plain ASCII, the usual text,
    // is written straight into the output; anything else goes the general way.
    void line(std::string_view head, QStringView text, const std::string &tail)
    {
        const size_t start = m_out.size();
        const qsizetype size = text.size();
        m_out.resize(start + head.size() + size_t(size) + tail.size());
        char *out = m_out.data() + start;
        std::memcpy(out, head.data(), head.size());
        out += head.size();
        const qsizetype i = copyPlainAscii(text.utf16(), size, out);
        if (i < size) {
            m_out.resize(start + head.size() + size_t(i));
            escaped(text.sliced(i));
            m_out.append(tail);
            return;
        }
        std::memcpy(out + size, tail.data(), tail.size());
    }

    // The same for a line whose text is Latin-1 bytes: plain ASCII is
    // appended as it is, without a copy of its own.
    void line(std::string_view head, QByteArrayView latin1, const std::string &tail)
    {
        const qsizetype plain = plainLatin1Length(latin1.data(), latin1.size());
        m_out.append(head);
        m_out.append(latin1.data(), size_t(plain));
        if (plain < latin1.size())
            escaped(latin1.sliced(plain));
        m_out.append(tail);
    }

    // Inside a string: Latin-1 bytes as UTF-8, escaped, a stretch of plain
    // ASCII at a time.
    void escaped(QByteArrayView latin1)
    {
        const char *p = latin1.data();
        const char *end = p + latin1.size();
        while (p < end) {
            const qsizetype taken = plainLatin1Length(p, std::min<qsizetype>(end - p, 4096));
            m_out.append(p, size_t(taken));
            p += taken;
            // What stops a stretch: a byte to escape or one of two in UTF-8.
            for (int n = 0; p < end && n < 64; ++n) {
                const auto c = static_cast<unsigned char>(*p);
                if (c >= 0x80) {
                    const char utf8[2] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
                    m_out.append(utf8, 2);
                } else if (c < 0x20 || c == '"' || c == '\\') {
                    escape(c);
                } else {
                    break;
                }
                ++p;
            }
            emitFull();
        }
    }

    // Inside a string: the text's UTF-8, escaped. Receipts are mostly plain
    // ASCII, which goes in a stretch at a time with no conversion of its own.
    // From the first other character on, the text is converted as QString
    // converts it (a lone surrogate included), in pieces when it goes on in
    // pieces, never cut between the halves of a pair, which encode together.
    void escaped(QStringView text)
    {
        const char16_t *p = text.utf16();
        const char16_t *end = p + text.size();
        char plain[512];
        while (p < end) {
            const char16_t *stop = p + std::min<qsizetype>(end - p, qsizetype(sizeof plain));
            const qsizetype taken = copyPlainAscii(p, stop - p, plain);
            p += taken;
            m_out.append(plain, size_t(taken));
            emitFull();
            if (p == end)
                return;
            if (*p < 0x80) {
                if (p < stop)
                    escape(static_cast<unsigned char>(*p++));
                continue;
            }
            break;
        }
        // A character takes at most 6 bytes (a control one, escaped): a
        // piece never grows past twice its size.
        const QStringView rest(p, end);
        const qsizetype piece = m_emit ? qsizetype(m_piece / 8) : rest.size();
        for (qsizetype at = 0; at < rest.size();) {
            qsizetype size = std::min(rest.size() - at, piece);
            if (at + size < rest.size() && rest[at + size - 1].isHighSurrogate())
                --size;
            const QByteArray utf8 = rest.sliced(at, size).toUtf8();
            escaped(std::string_view(utf8.constData(), size_t(utf8.size())));
            emitFull();
            at += size;
        }
    }
    JsonWriter &string(std::string_view text)
    {
        m_out += '"';
        escaped(text);
        m_out += '"';
        return *this;
    }
    // A print's hex dump, written as JSON text straight from the bytes it shows.
    JsonWriter &hexDump(const QByteArray &head, qint64 totalSize)
    {
        m_out += '"';
        if (!head.isEmpty())
            appendHexDumpJson(head, totalSize, m_out);
        m_out += '"';
        return *this;
    }
    // Base64 never needs escaping: it is encoded straight into the text.
    JsonWriter &base64(const QByteArray &bytes)
    {
        m_out += '"';
        const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
        const size_t size = size_t(bytes.size());
        // In pieces of whole groups of three bytes when the text goes on in
        // pieces: after the first small ones, pieces of a picture are larger
        // than those of text, which a large picture writes a little faster.
        size_t done = 0;
        do {
            const size_t limit = m_limit < m_piece ? m_limit : std::max(m_piece, base64Piece);
            const size_t part = std::min(m_emit ? limit / 4 * 3 : size, size - done);
            base64Part(in + done, part);
            done += part;
            emitFull();
        } while (done < size && m_ok);
        m_out += '"';
        return *this;
    }

private:
    void base64Part(const unsigned char *in, size_t size)
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // The two characters of every 12 bits, so that six bytes become
        // eight characters in four lookups and one store.
        static const auto pairs = [] {
            std::array<quint16, 4096> table{};
            for (unsigned v = 0; v < 4096; ++v)
                table[v] = quint16(quint8(alphabet[v >> 6]) | quint8(alphabet[v & 63]) << 8);
            return table;
        }();
        const size_t start = m_out.size();
        m_out.resize(start + (size + 2) / 3 * 4);
        char *out = m_out.data() + start;
        size_t i = 0;
        // Eight bytes are read for six, so the last two must lie inside.
        for (; i + 8 <= size; i += 6) {
            quint64 word;
            std::memcpy(&word, in + i, sizeof word);
            word = qFromBigEndian(word); // in[i] in the top byte
            const auto first = unsigned(word >> 40) & 0xFFFFFF;
            const auto second = unsigned(word >> 16) & 0xFFFFFF;
            const quint64 chars = quint64(pairs[first >> 12]) | quint64(pairs[first & 0xFFF]) << 16
                                  | quint64(pairs[second >> 12]) << 32 | quint64(pairs[second & 0xFFF]) << 48;
            const quint64 stored = qToLittleEndian(chars);
            std::memcpy(out, &stored, sizeof stored);
            out += 8;
        }
        for (; i + 3 <= size; i += 3) {
            const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
            *out++ = alphabet[v >> 18];
            *out++ = alphabet[(v >> 12) & 63];
            *out++ = alphabet[(v >> 6) & 63];
            *out++ = alphabet[v & 63];
        }
        if (i < size) {
            const unsigned v = unsigned(in[i]) << 16 | (i + 1 < size ? unsigned(in[i + 1]) << 8 : 0u);
            *out++ = alphabet[v >> 18];
            *out++ = alphabet[(v >> 12) & 63];
            *out++ = i + 1 < size ? alphabet[(v >> 6) & 63] : '=';
            *out++ = '=';
        }
    }

    void escaped(std::string_view text)
    {
        const char *p = text.data();
        const char *end = p + text.size();
        while (p < end) {
            // The longest stretch that needs no escaping goes in at once.
            const char *plain = p;
            while (plain < end && !needsEscape(static_cast<unsigned char>(*plain)))
                ++plain;
            m_out.append(p, size_t(plain - p));
            if (plain == end)
                break;
            escape(static_cast<unsigned char>(*plain));
            p = plain + 1;
        }
    }

    static bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }
    void escape(unsigned char c)
    {
        switch (c) {
        case '"': m_out.append("\\\"", 2); return;
        case '\\': m_out.append("\\\\", 2); return;
        case '\b': m_out.append("\\b", 2); return;
        case '\f': m_out.append("\\f", 2); return;
        case '\n': m_out.append("\\n", 2); return;
        case '\r': m_out.append("\\r", 2); return;
        case '\t': m_out.append("\\t", 2); return;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            m_out.append(code, 6);
        }
        }
    }

    std::string m_out;
    const JsonPieces *m_emit = nullptr;
    static constexpr size_t firstPiece = size_t(16) << 10;
    static constexpr size_t base64Piece = size_t(256) << 10;
    size_t m_piece = 0;
    size_t m_limit = 0; // the size of the next piece: from firstPiece up to m_piece
    bool m_ok = true;
};

// The members of a line's object that follow its text, up to its spans.
void writeLineStyle(JsonWriter &out, const DecodedLine &line)
{
    out.raw(",").key("align").string(line.align());
    out.raw(",").key("bold").boolean(line.bold());
    out.raw(",").key("widthScale").number(line.widthScale());
    out.raw(",").key("heightScale").number(line.heightScale());
    out.raw(",").key("underline").boolean(line.underline());
    out.raw(",").key("inverted").boolean(line.inverted());
    // Only the faithful decoding sets it; the basic lines keep their shape.
    if (const char font = line.font(); font != 'A')
        out.raw(",").key("font").string(std::string_view(&font, 1));
}

// What follows a line's text in its object when it has no spans, from the
// string's closing quote on: the same for every line of one style. A receipt
// uses a few styles, often in turn, so the last ones are kept (enough for
// every mix a POS sends in turn), each with its key; the keys lie apart, so
// that looking for one reads a few cache lines, and the last one found is
// asked first, as lines of one style mostly come together. A style's tail
// never changes, so they are kept from one entry to the next (per thread, as
// lines are made on more than one): most prints then make none.
class LineTails
{
public:
    const std::string &of(const DecodedLine &line)
    {
        const quint32 key = quint32(line.bold()) | quint32(line.underline()) << 1 | quint32(line.inverted()) << 2
                            | quint32(line.alignNumber()) << 3
                            | quint32(quint8(line.widthScale())) << 8 | quint32(quint8(line.heightScale())) << 16
                            | quint32(quint8(line.font())) << 24;
        // The slots in use: those made so far, from the first.
        const size_t made = std::min(m_next, slots);
        if (made > 0 && m_keys[m_last] == key)
            return m_texts[m_last];
        for (size_t i = 0; i < made; ++i) {
            if (m_keys[i] == key) {
                m_last = i;
                return m_texts[i];
            }
        }
        m_last = m_next++ % slots;
        m_keys[m_last] = key;
        m_texts[m_last] = make(line);
        return m_texts[m_last];
    }

private:
    static std::string make(const DecodedLine &line)
    {
        JsonWriter out(160);
        out.raw("\"");
        writeLineStyle(out, line);
        out.raw("}");
        return out.take();
    }

    static constexpr size_t slots = 32;
    std::array<quint32, slots> m_keys{};
    std::array<std::string, slots> m_texts;
    size_t m_next = 0; // tails made so far
    size_t m_last = 0;
};

void writeTicket(JsonWriter &out, const DecodedTicket &ticket)
{
    out.raw("{").key("lines").raw("[");
    bool first = true;
    thread_local LineTails tails;
    for (const DecodedLine &line : ticket.lines()) {
        if (!line.hasSpans()) {
            const std::string_view head = first ? std::string_view("{\"text\":\"") : std::string_view(",{\"text\":\"");
            if (line.textIsLatin1())
                out.line(head, line.latin1Text(), tails.of(line));
            else
                out.line(head, line.utf16Text(), tails.of(line));
            first = false;
            out.emitFull();
            if (!out.ok())
                break;
            continue;
        }
        out.raw(first ? "{" : ",{");
        first = false;
        out.key("text").string(line.text());
        writeLineStyle(out, line);
        if (!line.spans().isEmpty()) {
            out.raw(",").key("spans").raw("[");
            bool firstSpan = true;
            for (const TextSpan &span : line.spans()) {
                out.raw(firstSpan ? "{" : ",{");
                firstSpan = false;
                out.key("text").string(span.text);
                out.raw(",").key("bold").boolean(span.bold);
                out.raw(",").key("underline").boolean(span.underline);
                out.raw(",").key("inverted").boolean(span.inverted);
                out.raw(",").key("widthScale").number(span.widthScale);
                out.raw(",").key("heightScale").number(span.heightScale);
                out.raw(",").key("font").string(std::string_view(&span.font, 1));
                out.raw("}");
            }
            out.raw("]");
        }
        out.raw("}");
        out.emitFull();
    }
    out.raw("],").key("cut").boolean(ticket.cut());
    out.raw(",").key("notes").raw("[");
    first = true;
    for (const QString &note : ticket.notes()) {
        if (!first)
            out.raw(",");
        first = false;
        out.string(note);
    }
    out.raw("],").key("rasters").raw("[");
    first = true;
    for (const RasterImage &raster : ticket.rasters()) {
        out.raw(first ? "{" : ",{");
        first = false;
        out.key("width").number(raster.width());
        out.raw(",").key("height").number(raster.height());
        out.raw(",").key("data").base64(raster.data());
        if (raster.placed()) {
            out.raw(",").key("line").number(raster.line());
            out.raw(",").key("align").string(raster.align());
        }
        out.raw("}");
    }
    out.raw("]}");
}

} // namespace

size_t jobJsonSize(const PrintJob &job, bool withRaw)
{
    // Texts counted a byte a character, as receipts are mostly ASCII; the
    // first line is in the entry twice.
    const DecodedTicket &ticket = *job.ticket();
    // A row of the hex dump takes 75 characters for its 16 bytes, and more
    // for quotes and backslashes.
    const size_t hexRows = (size_t(std::min(job.hexHead().size(), hexDumpBytes)) + 15) / 16;
    size_t expected = 400 + 80 * hexRows + 110 * size_t(ticket.lines().size());
    for (const DecodedLine &line : ticket.lines())
        expected += size_t(line.textSize());
    if (!ticket.lines().isEmpty())
        expected += size_t(ticket.lines().first().textSize());
    for (const QString &note : ticket.notes())
        expected += size_t(note.size()) + 4;
    for (const RasterImage &raster : ticket.rasters())
        expected += size_t(raster.data().size() + 2) / 3 * 4 + 64;
    if (withRaw)
        expected += size_t(job.raw().size() + 2) / 3 * 4 + 10;
    return expected;
}

namespace {

// The same entry when every value is the same and every text and array is
// the very same shared buffer: while one copy is held, no other entry can
// have a buffer at that address, so equal addresses mean equal contents.
bool sameEntry(const PrintJob &a, const PrintJob &b)
{
    const auto sameText = [](const QString &x, const QString &y) {
        return x.size() == y.size() && x.constData() == y.constData();
    };
    return a.seq() == b.seq() && a.time() == b.time() && a.printerId() == b.printerId()
           && a.printerType() == b.printerType() && a.ok() == b.ok() && a.byteCount() == b.byteCount()
           && a.ticket() == b.ticket() && sameText(a.printerLabel(), b.printerLabel())
           && a.note().has_value() == b.note().has_value() && (!a.note() || sameText(*a.note(), *b.note()))
           && a.hexHead().size() == b.hexHead().size() && a.hexHead().constData() == b.hexHead().constData()
           && a.raw().size() == b.raw().size()
           && a.raw().constData() == b.raw().constData();
}

std::string buildJobJson(const PrintJob &job, bool withRaw);

} // namespace

std::string jobJson(const PrintJob &job, bool withRaw)
{
    // An entry's JSON is asked for by its consumers one after the other (the
    // event stream, then the headless line): the last short one is kept, so
    // it is made once. Per thread, as lines are also made on the writer's.
    constexpr size_t keptLimit = size_t(64) << 10;
    thread_local std::optional<PrintJob> lastJob;
    thread_local bool lastWithRaw = false;
    thread_local std::string lastText;
    if (lastJob && lastWithRaw == withRaw && sameEntry(*lastJob, job))
        return lastText;
    std::string text = buildJobJson(job, withRaw);
    if (text.size() <= keptLimit) {
        lastJob = job;
        lastWithRaw = withRaw;
        lastText = text;
    } else {
        lastJob.reset();
        lastText = std::string();
    }
    return text;
}

namespace {

void writeJob(JsonWriter &out, const PrintJob &job, bool withRaw)
{
    const DecodedTicket &ticket = *job.ticket();
    out.raw("{").key("seq").number(job.seq());
    out.raw(",").key("time").string(isoTime(job.time()));
    out.raw(",").key("printerId").number(job.printerId());
    out.raw(",").key("printerLabel").string(job.printerLabel());
    out.raw(",").key("printerType").string(toText(job.printerType()));
    out.raw(",").key("ok").boolean(job.ok());
    out.raw(",").key("note");
    if (job.note())
        out.string(*job.note());
    else
        out.raw("null");
    out.raw(",").key("byteCount").number(job.byteCount());
    out.raw(",").key("firstLine").string(job.firstLine());
    out.raw(",").key("ticket");
    writeTicket(out, ticket);
    out.raw(",").key("hex").hexDump(job.hexHead(), job.byteCount());
    if (withRaw)
        out.raw(",").key("raw").base64(job.raw());
    out.raw("}");
}

std::string buildJobJson(const PrintJob &job, bool withRaw)
{
    const size_t expected = jobJsonSize(job, withRaw);
    JsonWriter out(expected + expected / 8);
    writeJob(out, job, withRaw);
    return out.take();
}

} // namespace

bool writeJobJson(const PrintJob &job, bool withRaw, const JsonPieces &emit)
{
    constexpr size_t piece = size_t(64) << 10;
    JsonWriter out(emit, piece);
    writeJob(out, job, withRaw);
    return out.finish();
}

std::string printerJson(const FakePrinter &printer)
{
    JsonWriter out(512 + size_t(printer.label.size()));
    out.raw("{").key("id").number(printer.id);
    out.raw(",").key("type").string(toText(printer.type));
    out.raw(",").key("label").string(printer.label);
    out.raw(",").key("paperMm").number(printer.paperMm);
    out.raw(",").key("host").string(printer.host);
    out.raw(",").key("port").number(printer.port);
    out.raw(",").key("target").string(printer.posTarget());
    out.raw(",").key("address").string(printer.address());
    out.raw(",").key("mode").string(toText(printer.mode));
    out.raw(",").key("ticketCount").number(printer.ticketCount);
    // USB printers have no profile and no state of their own.
    if (printer.type == PrinterType::lan) {
        out.raw(",").key("profile").string(toText(printer.profile));
        out.raw(",").key("paper").string(toText(printer.paper));
        out.raw(",").key("cover").string(toText(printer.cover));
        out.raw(",").key("drawer").string(toText(printer.drawer));
        out.raw(",").key("codePage").string(printer.codePage);
        out.raw(",").key("statusRequests").number(printer.statusRequests);
    }
    out.raw("}");
    return out.take();
}
