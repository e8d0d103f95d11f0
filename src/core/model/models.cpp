#include "model/models.h"
#include "model/hex_dump.h"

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

DecodedLine::DecodedLine(QList<TextSpan> spans, const QString &align) : m_align(alignIndex(align))
{
    const TextSpan first = spans.isEmpty() ? TextSpan{} : spans.first();
    for (const TextSpan &span : spans)
        m_text += span.text;
    m_bold = first.bold;
    m_underline = first.underline;
    m_inverted = first.inverted;
    m_widthScale = qint8(first.widthScale);
    m_heightScale = qint8(first.heightScale);
    m_font = first.font;
    if (spans.size() > 1)
        m_spans = std::move(spans);
}

const QString *DecodedLine::alignTexts()
{
    static const QString texts[] = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    return texts;
}

quint8 DecodedLine::alignIndex(const QString &align)
{
    const QString *texts = alignTexts();
    for (quint8 i = 0; i < 3; ++i) {
        if (align.constData() == texts[i].constData())
            return i;
    }
    for (quint8 i = 1; i < 3; ++i) {
        if (align == texts[i])
            return i;
    }
    return 0;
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
