#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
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
using QuilletEnums::PaperState;
using QuilletEnums::PrinterMode;
using QuilletEnums::PrinterProfile;
using QuilletEnums::PrinterType;

QString toText(PrinterType type);
QString toText(PrinterMode mode);
QString toText(AddressMode mode);
QString toText(PrinterProfile profile);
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

    bool sameStyle(const TextSpan &other) const
    {
        return bold == other.bold && underline == other.underline && inverted == other.inverted
               && widthScale == other.widthScale && heightScale == other.heightScale && font == other.font;
    }
    bool operator==(const TextSpan &) const = default;
};
// Made of Qt's implicitly shared values, like the two below: lists of them
// grow by moving their bytes rather than element by element.
Q_DECLARE_TYPEINFO(TextSpan, Q_RELOCATABLE_TYPE);

// One text line of a receipt with its style: the basic decoding takes the
// style in force when the line ended; the faithful one the style of its
// characters, and `spans` when that changes within the line.
//
// The text is kept in one of two forms. The basic decoding's characters are
// the print's own bytes taken as Latin-1, so its lines keep those bytes (a
// character each instead of two, and often the very bytes the journal keeps
// of the print); every other line keeps a QString. text() gives both alike.
class DecodedLine
{
public:
    DecodedLine(QString text, const QString &align, bool bold, int widthScale, int heightScale,
                bool underline, bool inverted)
        : m_text(std::move(text)), m_widthScale(qint8(widthScale)), m_heightScale(qint8(heightScale)),
          m_bold(bold), m_underline(underline), m_inverted(inverted), m_align(alignIndex(align))
    {
    }
    // A line whose text is the Latin-1 characters `latin1`.
    struct Latin1
    {
    };
    DecodedLine(Latin1, QByteArray latin1, const QString &align, bool bold, int widthScale, int heightScale,
                bool underline, bool inverted)
        : DecodedLine(Latin1{}, std::move(latin1), alignIndex(align), bold, widthScale, heightScale, underline,
                      inverted)
    {
    }
    // The same with the alignment by its number (see alignText()), for a
    // decoder that makes a line of each LF.
    DecodedLine(Latin1, QByteArray latin1, quint8 alignNumber, bool bold, int widthScale, int heightScale,
                bool underline, bool inverted)
        : m_latin1(std::move(latin1)), m_widthScale(qint8(widthScale)), m_heightScale(qint8(heightScale)),
          m_bold(bold), m_underline(underline), m_inverted(inverted), m_align(alignNumber < 3 ? alignNumber : 0),
          m_isLatin1(true)
    {
    }
    // A line of the faithful decoding: the first span's style stands for the
    // line; the spans are kept only when there is more than one.
    DecodedLine(QList<TextSpan> spans, const QString &align);
    DecodedLine(const TextSpan &span, const QString &align)
        : m_text(span.text), m_widthScale(qint8(span.widthScale)), m_heightScale(qint8(span.heightScale)),
          m_bold(span.bold), m_underline(span.underline), m_inverted(span.inverted), m_font(span.font),
          m_align(alignIndex(align))
    {
    }

    DecodedLine(const DecodedLine &other);
    DecodedLine(DecodedLine &&other) noexcept;
    DecodedLine &operator=(const DecodedLine &other);
    DecodedLine &operator=(DecodedLine &&other) noexcept;
    ~DecodedLine();

    QString text() const { return m_isLatin1 ? QString::fromLatin1(m_latin1) : m_text; }
    qsizetype textSize() const { return m_isLatin1 ? m_latin1.size() : m_text.size(); }
    // The text's own form: its Latin-1 bytes when textIsLatin1(), else its
    // UTF-16 characters. Both stay valid while the line does.
    bool textIsLatin1() const { return m_isLatin1; }
    QByteArrayView latin1Text() const { return m_isLatin1 ? QByteArrayView(m_latin1) : QByteArrayView(); }
    QStringView utf16Text() const { return m_isLatin1 ? QStringView() : QStringView(m_text); }
    // The allocation that holds the text (shared by other lines or by the
    // print's bytes, or its own), its size in bytes, or null for a text
    // that holds none (an empty one).
    const void *textBuffer() const
    {
        // data_ptr() only reads the pointer here; it is not const in Qt's
        // API. Inline: the journal asks it of every line of every entry.
        return m_isLatin1 ? static_cast<const void *>(const_cast<QByteArray &>(m_latin1).data_ptr().d_ptr())
                          : static_cast<const void *>(const_cast<QString &>(m_text).data_ptr().d_ptr());
    }
    qint64 textBufferBytes() const;
    // Whether the text lies in `bytes`' own buffer.
    bool textSharesBuffer(const QByteArray &bytes) const;
    // The same line with a text of its own, which holds no other buffer.
    DecodedLine detached() const;
    // For the decoder that made the line, before its ticket is shared: the
    // same characters, now in `latin1` (the line's text is Latin-1 already).
    void moveLatin1Text(QByteArray latin1)
    {
        Q_ASSERT(m_isLatin1 && latin1.size() == m_latin1.size());
        m_latin1 = std::move(latin1);
    }

    // "left", "center" or "right".
    const QString &align() const { return alignTexts()[m_align]; }
    // The same texts by number (0 left, 1 center, 2 right): a decoder that
    // passes these is spared comparing them.
    static const QString &alignText(int index) { return alignTexts()[index]; }
    // The line's alignment by that number.
    int alignNumber() const { return m_align; }
    bool bold() const { return m_bold; }
    int widthScale() const { return m_widthScale; }
    int heightScale() const { return m_heightScale; }
    bool underline() const { return m_underline; }
    bool inverted() const { return m_inverted; }
    char font() const { return m_font; }
    // Empty unless the style changes within the line.
    const QList<TextSpan> &spans() const { return m_spans ? *m_spans : noSpans; }
    bool hasSpans() const { return bool(m_spans); }
    // The whole line as one span of the line's own style.
    TextSpan style() const
    {
        return TextSpan{text(), m_bold, m_underline, m_inverted, m_widthScale, m_heightScale, m_font};
    }

    // Lines are equal when they read the same, whichever form their text has.
    bool operator==(const DecodedLine &other) const;

    // For the owner of `lines` that is about to let them go, when no other
    // list shares them: texts that lie in one buffer, as a decoder's lines
    // one after another do, give their references back in one atomic step
    // instead of one each, which was most of the time a large text print
    // took to go. The lines may then only be destroyed.
    static void releaseTexts(QList<DecodedLine> &lines);

private:
    // A ticket has many lines: the alignment is one of three and the scales
    // go to 8, so a line keeps them in a byte each.
    static const QString *alignTexts();
    static quint8 alignIndex(const QString &align);
    static const QList<TextSpan> noSpans;

    // One of the two, as m_isLatin1 says.
    union {
        QString m_text;
        QByteArray m_latin1;
    };
    // Few lines have spans: those that do keep them apart, so that every
    // other line is a pointer smaller (a ticket may have 100 000 lines).
    std::unique_ptr<const QList<TextSpan>> m_spans;
    qint8 m_widthScale;
    qint8 m_heightScale;
    bool m_bold;
    bool m_underline;
    bool m_inverted;
    char m_font = 'A';
    quint8 m_align; // in alignTexts()
    bool m_isLatin1 = false;
};
// Both forms of the text are relocatable, and so the union is.
Q_DECLARE_TYPEINFO(DecodedLine, Q_RELOCATABLE_TYPE);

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
Q_DECLARE_TYPEINFO(RasterImage, Q_RELOCATABLE_TYPE);

// A decoded receipt. Tickets are immutable once made and travel as
// TicketPtr, so the journal and every view share one copy.
class DecodedTicket
{
public:
    DecodedTicket(QList<DecodedLine> lines, bool cut, QStringList notes, QList<RasterImage> rasters)
        : m_lines(std::move(lines)), m_notes(std::move(notes)), m_rasters(std::move(rasters)),
          m_cut(cut)
    {
    }
    DecodedTicket(const DecodedTicket &) = default;
    DecodedTicket(DecodedTicket &&) = default;
    DecodedTicket &operator=(const DecodedTicket &) = default;
    DecodedTicket &operator=(DecodedTicket &&) = default;
    ~DecodedTicket() { DecodedLine::releaseTexts(m_lines); }

    const QList<DecodedLine> &lines() const { return m_lines; }
    bool cut() const { return m_cut; }
    const QStringList &notes() const { return m_notes; }
    const QList<RasterImage> &rasters() const { return m_rasters; }
    bool hasRaster() const { return !m_rasters.isEmpty(); }
    // Nothing that a printer would put on paper or note: no line, cut, note or picture.
    bool isBlank() const { return m_lines.isEmpty() && !m_cut && m_notes.isEmpty() && m_rasters.isEmpty(); }

    // The one shared ticket with no lines, no cut, no notes and no pictures.
    static const std::shared_ptr<const DecodedTicket> &empty();

private:
    QList<DecodedLine> m_lines;
    QStringList m_notes;
    QList<RasterImage> m_rasters;
    bool m_cut;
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
