#include "model/models.h"
#include "model/hex_dump.h"

#include <algorithm>

QString toText(PrinterType type)
{
    switch (type) {
    case PrinterType::lan: return QStringLiteral("lan");
    case PrinterType::usb: return QStringLiteral("usb");
    }
    Q_UNREACHABLE();
}

QString toText(PrinterMode mode)
{
    switch (mode) {
    case PrinterMode::online: return QStringLiteral("online");
    case PrinterMode::offline: return QStringLiteral("offline");
    case PrinterMode::drop: return QStringLiteral("drop");
    case PrinterMode::slow: return QStringLiteral("slow");
    case PrinterMode::error: return QStringLiteral("error");
    }
    Q_UNREACHABLE();
}

QString toText(AddressMode mode)
{
    switch (mode) {
    case AddressMode::port: return QStringLiteral("port");
    case AddressMode::ip: return QStringLiteral("ip");
    }
    Q_UNREACHABLE();
}

QString toText(PrinterProfile profile)
{
    return profile == PrinterProfile::faithful ? QStringLiteral("faithful") : QStringLiteral("basic");
}

QString toText(Emulation emulation)
{
    switch (emulation) {
    case Emulation::escpos: return QStringLiteral("escpos");
    case Emulation::star: return QStringLiteral("star");
    case Emulation::starImpact: return QStringLiteral("starImpact");
    }
    Q_UNREACHABLE();
}

std::optional<Emulation> emulationNamed(QStringView text)
{
    for (Emulation emulation : {Emulation::escpos, Emulation::star, Emulation::starImpact}) {
        if (toText(emulation) == text)
            return emulation;
    }
    return std::nullopt;
}

QString toText(PaperState paper)
{
    switch (paper) {
    case PaperState::ok: return QStringLiteral("ok");
    case PaperState::nearEnd: return QStringLiteral("nearEnd");
    case PaperState::out: return QStringLiteral("out");
    }
    Q_UNREACHABLE();
}

QString toText(CoverState cover)
{
    return cover == CoverState::open ? QStringLiteral("open") : QStringLiteral("closed");
}

QString toText(DrawerState drawer)
{
    return drawer == DrawerState::open ? QStringLiteral("open") : QStringLiteral("closed");
}

namespace {

quint8 alignNumberOf(const QString &align)
{
    for (quint8 i = 1; i < 3; ++i) {
        if (align == DecodedLine::alignText(i))
            return i;
    }
    return 0;
}

} // namespace

DecodedLine::DecodedLine(const QString &text, const QString &align, bool bold, int widthScale, int heightScale,
                         bool underline, bool inverted)
    : DecodedLine(text.toUtf8(), 0, -1, alignNumberOf(align), bold, widthScale, heightScale, underline, inverted)
{
}

DecodedLine::DecodedLine(QByteArray buffer, qsizetype start, qsizetype size, int alignNumber, bool bold,
                         int widthScale, int heightScale, bool underline, bool inverted)
    : m_buffer(std::move(buffer)), m_start(qint32(start)), m_size(qint32(size < 0 ? m_buffer.size() : size)),
      m_widthScale(qint8(widthScale)), m_heightScale(qint8(heightScale)), m_bold(bold), m_underline(underline),
      m_inverted(inverted), m_align(quint8(alignNumber >= 0 && alignNumber < 3 ? alignNumber : 0))
{
}

DecodedLine::DecodedLine(const TextSpan &span, const QString &align, LinePlace place)
    : DecodedLine(span.text, align, span.bold, span.widthScale, span.heightScale, span.underline, span.inverted)
{
    m_font = span.font;
    m_colour = quint8(span.colour);
    m_spacing = quint8(std::clamp(span.spacing, 0, 255));
    m_rotated = span.rotated;
    m_upperline = span.upperline;
    m_feed = quint16(std::clamp(place.feed, 0, 65535));
    m_left = quint16(std::clamp(place.left, 0, 65535));
    m_area = quint16(std::clamp(place.area, 0, 65535));
    m_upsideDown = place.upsideDown;
}

DecodedLine::DecodedLine(QList<TextSpan> spans, const QString &align, LinePlace place)
    : DecodedLine(spans.isEmpty() ? TextSpan{} : spans.first(), align, place)
{
    if (spans.size() > 1) {
        QString text;
        for (const TextSpan &span : spans)
            text += span.text;
        m_buffer = text.toUtf8();
        m_size = qint32(m_buffer.size());
        auto *kept = new Spans;
        kept->list = std::move(spans);
        m_spans = QExplicitlySharedDataPointer<const Spans>(kept);
    }
}

const QList<TextSpan> &DecodedLine::spans() const
{
    static const QList<TextSpan> none;
    return m_spans ? m_spans->list : none;
}

bool DecodedLine::operator==(const DecodedLine &other) const
{
    return utf8Text() == other.utf8Text() && spans() == other.spans() && m_widthScale == other.m_widthScale
           && m_heightScale == other.m_heightScale && m_bold == other.m_bold && m_underline == other.m_underline
           && m_inverted == other.m_inverted && m_font == other.m_font && m_colour == other.m_colour
           && m_align == other.m_align && m_feed == other.m_feed && m_left == other.m_left
           && m_area == other.m_area && m_spacing == other.m_spacing && m_upsideDown == other.m_upsideDown
           && m_rotated == other.m_rotated && m_upperline == other.m_upperline;
}

const QString &DecodedLine::alignText(int index)
{
    static const QString texts[] = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    return texts[index >= 0 && index < 3 ? index : 0];
}

const TicketPtr &DecodedTicket::empty()
{
    static const TicketPtr ticket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{}, false, QStringList{}, QList<RasterImage>{});
    return ticket;
}

QString FakePrinter::address() const
{
    if (type == PrinterType::usb)
        return QStringLiteral("usb:fake:%1").arg(id);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString FakePrinter::posTarget() const
{
    if (type == PrinterType::usb)
        return address();
    return QStringLiteral("network:") + address();
}

QString PrintJob::hex() const
{
    return m_hexHead.isEmpty() ? QString() : ::hexDump(m_hexHead, m_byteCount);
}

QString PrintJob::firstLine() const
{
    for (const DecodedLine &line : m_ticket->lines()) {
        const QString text = line.text().trimmed();
        if (!text.isEmpty())
            return text;
    }
    if (m_note)
        return *m_note;
    return QStringLiteral("(boş çap)");
}
