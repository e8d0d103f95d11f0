#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QExplicitlySharedDataPointer>
#include <QObject>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>

// The enumerations live in a meta-object namespace so that properties and
// QML can use them; the using-declarations keep their plain names.
namespace QuilletEnums {
Q_NAMESPACE
enum class PrinterType { lan, usb };
Q_ENUM_NS(PrinterType)
enum class PrinterMode { online, offline, drop, slow, error };
Q_ENUM_NS(PrinterMode)
enum class AddressMode { port, ip };
Q_ENUM_NS(AddressMode)
// How a LAN printer meets its POS: `basic` only reads and never writes back;
// `faithful` answers status requests and has paper, a cover and a drawer.
enum class PrinterProfile { basic, faithful };
Q_ENUM_NS(PrinterProfile)
// The command set a real printer speaks: ESC/POS, or Star's (Star Line Mode
// and StarPRNT); `starImpact` is a Star dot impact printer with a two-colour
// ribbon (the SP700 kitchen printers), whose highlight prints red.
enum class Emulation { escpos, star, starImpact };
Q_ENUM_NS(Emulation)
enum class PaperState { ok, nearEnd, out };
Q_ENUM_NS(PaperState)
enum class CoverState { closed, open };
Q_ENUM_NS(CoverState)
enum class DrawerState { closed, open };
Q_ENUM_NS(DrawerState)
} // namespace QuilletEnums

using QuilletEnums::AddressMode;
using QuilletEnums::CoverState;
using QuilletEnums::DrawerState;
using QuilletEnums::Emulation;
using QuilletEnums::PaperState;
using QuilletEnums::PrinterMode;
using QuilletEnums::PrinterProfile;
using QuilletEnums::PrinterType;

QString toText(PrinterType type);
QString toText(PrinterMode mode);
QString toText(AddressMode mode);
QString toText(PrinterProfile profile);
QString toText(Emulation emulation);
inline bool speaksStar(Emulation emulation) { return emulation != Emulation::escpos; }
// The emulation written as toText() writes it, or none.
std::optional<Emulation> emulationNamed(QStringView text);
QString toText(PaperState paper);
QString toText(CoverState cover);
QString toText(DrawerState drawer);

// A run of characters of one style within a line.
struct TextSpan
{
    QString text;
    bool bold = false;
    bool underline = false;
    bool inverted = false;
    int widthScale = 1;
    int heightScale = 1;
    char font = 'A'; // 'A' (12 × 24 dots) or 'B' (9 × 17 dots)
    // 1 the first colour (black), 2 the second (red, on two-colour printers).
    int colour = 1;
    // ESC SP n: white dots after each character, before width scaling.
    int spacing = 0;
    // ESC V: each character's cell turned 90° clockwise on the paper, so
    // its height runs across the line and its width along the paper.
    bool rotated = false;
    // Star's ESC _: a line of 2 dots over each character.
    bool upperline = false;

    bool sameStyle(const TextSpan &other) const
    {
        return bold == other.bold && underline == other.underline && inverted == other.inverted
               && widthScale == other.widthScale && heightScale == other.heightScale && font == other.font
               && colour == other.colour && spacing == other.spacing && rotated == other.rotated
               && upperline == other.upperline;
    }
    bool operator==(const TextSpan &) const = default;
};

// Where a line of a real printer stands, in dots: how far the paper moves
// from its top to the next line's (the line spacing in force, or ESC J's
// feed; a line with text moves at least its own height), its left margin
// (GS L) and the width of its print area (GS W; 0: the paper's), and
// whether it is printed upside-down (ESC {: turned 180° on the paper).
struct LinePlace
{
    int feed = 0;
    int left = 0;
    int area = 0;
    bool upsideDown = false;
};

// One text line of a receipt with its style: the basic decoding takes the
// style in force when the line ended; the faithful one the style of its
// characters, and `spans` when that changes within the line.
//
// The text is UTF-8 in a buffer that the lines of one ticket share, each
// line its own stretch of it: a ticket may have 65 536 lines, and one
// allocation for all their texts keeps a large print's memory near its size.
class DecodedLine
{
public:
    DecodedLine(const QString &text, const QString &align, bool bold, int widthScale, int heightScale,
                bool underline, bool inverted);
    // A line whose text is `size` bytes at `start` in the UTF-8 `buffer`;
    // `alignNumber` as alignText() numbers them.
    DecodedLine(QByteArray buffer, qsizetype start, qsizetype size, int alignNumber, bool bold, int widthScale,
                int heightScale, bool underline, bool inverted);
    // A line of the faithful decoding: the first span's style stands for the
    // line; the spans are kept only when there is more than one.
    DecodedLine(QList<TextSpan> spans, const QString &align, LinePlace place = {});
    DecodedLine(const TextSpan &span, const QString &align, LinePlace place = {});

    QString text() const { return QString::fromUtf8(utf8Text()); }
    QByteArrayView utf8Text() const { return QByteArrayView(m_buffer.constData() + m_start, m_size); }
    // The buffer the text lies in, shared with the other lines of its ticket.
    const QByteArray &textBuffer() const { return m_buffer; }

    // "left", "center" or "right".
    const QString &align() const { return alignText(m_align); }
    // The same texts by number (0 left, 1 center, 2 right).
    static const QString &alignText(int index);
    // The line's alignment by that number.
    int alignNumber() const { return m_align; }
    bool bold() const { return m_bold; }
    int widthScale() const { return m_widthScale; }
    int heightScale() const { return m_heightScale; }
    bool underline() const { return m_underline; }
    bool inverted() const { return m_inverted; }
    char font() const { return m_font; }
    int colour() const { return m_colour; }
    // All 0 for the basic decoding, whose lines stand one under the other
    // across the paper.
    int feed() const { return m_feed; }
    int left() const { return m_left; }
    int area() const { return m_area; }
    int spacing() const { return m_spacing; }
    bool upsideDown() const { return m_upsideDown; }
    bool rotated() const { return m_rotated; }
    bool upperline() const { return m_upperline; }
    // Empty unless the style changes within the line.
    const QList<TextSpan> &spans() const;
    bool hasSpans() const { return bool(m_spans); }
    // The whole line as one span of the line's own style.
    TextSpan style() const
    {
        return TextSpan{text(),  m_bold,   m_underline, m_inverted, m_widthScale,
                        m_heightScale, m_font, m_colour,    m_spacing, m_rotated, m_upperline};
    }

    bool operator==(const DecodedLine &other) const;

private:
    QByteArray m_buffer;
    qint32 m_start = 0;
    qint32 m_size = 0;
    // Few lines have spans: they are kept apart, so that every other line
    // is smaller.
    struct Spans : QSharedData
    {
        QList<TextSpan> list;
    };
    QExplicitlySharedDataPointer<const Spans> m_spans;
    qint8 m_widthScale;
    qint8 m_heightScale;
    bool m_bold;
    bool m_underline;
    bool m_inverted;
    char m_font = 'A';
    quint8 m_colour = 1;
    quint8 m_align; // as alignText() numbers them
    quint16 m_feed = 0;
    quint16 m_left = 0;
    quint16 m_area = 0;
    quint8 m_spacing = 0;
    bool m_upsideDown = false;
    bool m_rotated = false;
    bool m_upperline = false;
};

// A 1-bit picture: rows of ceil(width / 8) bytes, most significant bit leftmost,
// a set bit is a black dot.
class RasterImage
{
public:
    RasterImage(int width, int height, QByteArray data)
        : m_width(width), m_height(height), m_data(std::move(data))
    {
    }
    // A picture of the faithful decoding: printed before line `line` (the
    // number of lines before it), aligned as the justification said.
    RasterImage(int width, int height, QByteArray data, int line, QString align)
        : m_width(width), m_height(height), m_line(line), m_data(std::move(data)), m_align(std::move(align))
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QByteArray &data() const { return m_data; }
    // -1 when the decoding did not place it (the basic one): the picture
    // then stands above the text.
    int line() const { return m_line; }
    bool placed() const { return m_line >= 0; }
    const QString &align() const { return m_align; }

    bool operator==(const RasterImage &) const = default;

private:
    int m_width;
    int m_height;
    int m_line = -1;
    QByteArray m_data;
    QString m_align;
};

// A decoded receipt. Tickets are immutable once made and travel as
// TicketPtr, so the journal and every view share one copy.
class DecodedTicket
{
public:
    // `asPrinted`: a real printer's decoding (the faithful one), whose notes
    // say what happened to the print but stand on no paper.
    DecodedTicket(QList<DecodedLine> lines, bool cut, QStringList notes, QList<RasterImage> rasters,
                  bool asPrinted = false)
        : m_lines(std::move(lines)), m_notes(std::move(notes)), m_rasters(std::move(rasters)),
          m_cut(cut), m_asPrinted(asPrinted)
    {
    }

    const QList<DecodedLine> &lines() const { return m_lines; }
    bool cut() const { return m_cut; }
    const QStringList &notes() const { return m_notes; }
    const QList<RasterImage> &rasters() const { return m_rasters; }
    bool hasRaster() const { return !m_rasters.isEmpty(); }
    bool asPrinted() const { return m_asPrinted; }
    // Nothing that a printer would put on paper or note: no line, cut, note or picture.
    bool isBlank() const { return m_lines.isEmpty() && !m_cut && m_notes.isEmpty() && m_rasters.isEmpty(); }

    // The one shared ticket with no lines, no cut, no notes and no pictures.
    static const std::shared_ptr<const DecodedTicket> &empty();

private:
    QList<DecodedLine> m_lines;
    QStringList m_notes;
    QList<RasterImage> m_rasters;
    bool m_cut;
    bool m_asPrinted;
};

using TicketPtr = std::shared_ptr<const DecodedTicket>;

// One emulated printer. The hub owns it and changes everything but id, type
// and paperMm through its operations.
struct FakePrinter
{
    qint64 id = 0;
    PrinterType type = PrinterType::lan;
    QString label;
    qint64 paperMm = 80;
    QString host = QStringLiteral("127.0.0.1");
    qint64 port = 0;
    PrinterMode mode = PrinterMode::online;
    bool listening = false; // a LAN printer's listener is open
    qint64 ticketCount = 0;
    // LAN printers only. The state is kept for a basic printer too, but only
    // a faithful one reports it and acts on it.
    PrinterProfile profile = PrinterProfile::basic;
    // What a faithful printer speaks; a basic one always reads ESC/POS.
    Emulation emulation = Emulation::escpos;
    PaperState paper = PaperState::ok;
    CoverState cover = CoverState::closed;
    DrawerState drawer = DrawerState::closed;
    // The code page a faithful printer starts each print with, as ESC t would
    // select it; a POS often sends none.
    QString codePage = QStringLiteral("PC437");
    qint64 statusRequests = 0; // status requests a faithful printer answered
    // Why the listener could not be opened, while the printer is in error.
    QString listenError;
    // Connections a slow printer holds in their delay before it reads them.
    int slowWaiting = 0;
    // What a faithful printer receives while off-line by its state and
    // prints once it is ready again; past it the printer stops reading.
    qint64 receiveBuffer = defaultReceiveBuffer;
    qint64 heldBytes = 0; // of prints waiting in that buffer now
    // A Star printer's ETB counter, 0 to 31: the ETB commands printed since
    // it started or a CAN or ESC RS E cleared it.
    int etbCount = 0;
    static constexpr qint64 defaultReceiveBuffer = 4096;
    static constexpr qint64 maxReceiveBuffer = qint64(1) << 20;

    // A faithful printer out of paper or with its cover open takes
    // connections and answers status but prints nothing.
    bool faithful() const { return type == PrinterType::lan && profile == PrinterProfile::faithful; }
    bool offlineByState() const { return paper == PaperState::out || cover == CoverState::open; }

    // "127.0.0.1:9101" for LAN, "usb:fake:3" for USB.
    QString address() const;
    // What a POS is configured with: "network:127.0.0.1:9101" or "usb:fake:3".
    QString posTarget() const;
};

// Local wall-clock time with microsecond resolution.
using JobTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// One journal entry; immutable once made. It copies the printer's id, label
// and type so that it outlives the printer.
class PrintJob
{
public:
    // `hexHead`: the first bytes of the print, those its hex dump shows (a
    // LAN print's); empty for a print without a dump.
    PrintJob(JobTime time, qint64 printerId, QString printerLabel, PrinterType printerType, bool ok,
             std::optional<QString> note, qint64 byteCount, TicketPtr ticket, QByteArray hexHead)
        : m_time(time), m_printerId(printerId), m_printerLabel(std::move(printerLabel)),
          m_note(std::move(note)), m_ticket(std::move(ticket)), m_hexHead(std::move(hexHead)),
          m_byteCount(byteCount), m_printerType(printerType), m_ok(ok)
    {
    }

    // Numbers the journal's entries from 1 for the life of the hub; never
    // reused, so it survives clearing and the journal's limits. 0 until recorded.
    qint64 seq() const { return m_seq; }
    JobTime time() const { return m_time; }
    qint64 printerId() const { return m_printerId; }
    const QString &printerLabel() const { return m_printerLabel; }
    PrinterType printerType() const { return m_printerType; }
    bool ok() const { return m_ok; }
    const std::optional<QString> &note() const { return m_note; }
    qint64 byteCount() const { return m_byteCount; }
    const TicketPtr &ticket() const { return m_ticket; }
    // The hex dump, made when asked for from the bytes it shows: an entry
    // keeps those, not the dump's text, which is about nine times their size.
    QString hex() const;
    const QByteArray &hexHead() const { return m_hexHead; }
    // The bytes as they came: a LAN print's ESC/POS bytes, a bridge print's
    // request body; empty for prints without bytes (a test or drawer request,
    // a dropped connection) and for a print whose bytes could not be kept.
    const QByteArray &raw() const { return m_raw; }
    // Whether raw() holds all byteCount() bytes of the print.
    bool rawKept() const { return m_raw.size() == m_byteCount; }

    // The first non-blank line, trimmed; else the note; else "(boş çap)".
    QString firstLine() const;

    // The entry as the journal keeps it: numbered, and with the ticket it holds.
    PrintJob recorded(qint64 seq, TicketPtr ticket, QByteArray raw) &&
    {
        m_seq = seq;
        m_ticket = std::move(ticket);
        m_raw = std::move(raw);
        return std::move(*this);
    }

private:
    qint64 m_seq = 0;
    JobTime m_time;
    qint64 m_printerId;
    QString m_printerLabel;
    std::optional<QString> m_note;
    TicketPtr m_ticket;
    QByteArray m_hexHead;
    QByteArray m_raw;
    qint64 m_byteCount;
    PrinterType m_printerType;
    bool m_ok;
};

// A printer found by the LAN scan ("lan") or the system listing ("usb", "system").
class DiscoveredPrinter
{
public:
    DiscoveredPrinter(QString kind, QString name, QString detail, std::optional<QString> driver)
        : m_kind(std::move(kind)), m_name(std::move(name)), m_detail(std::move(detail)),
          m_driver(std::move(driver))
    {
    }

    const QString &kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    const QString &detail() const { return m_detail; }
    const std::optional<QString> &driver() const { return m_driver; }

    bool operator==(const DiscoveredPrinter &) const = default;

private:
    QString m_kind;
    QString m_name;
    QString m_detail;
    std::optional<QString> m_driver;
};
