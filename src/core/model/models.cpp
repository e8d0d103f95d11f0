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

DecodedLine::DecodedLine(QList<TextSpan> spans, const QString &align) : m_text(), m_align(alignIndex(align))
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
        m_spans = std::make_unique<const QList<TextSpan>>(std::move(spans));
}

DecodedLine::DecodedLine(const DecodedLine &other)
    : m_spans(other.m_spans ? std::make_unique<const QList<TextSpan>>(*other.m_spans) : nullptr),
      m_widthScale(other.m_widthScale), m_heightScale(other.m_heightScale),
      m_bold(other.m_bold), m_underline(other.m_underline), m_inverted(other.m_inverted), m_font(other.m_font),
      m_align(other.m_align), m_isLatin1(other.m_isLatin1)
{
    if (m_isLatin1)
        new (&m_latin1) QByteArray(other.m_latin1);
    else
        new (&m_text) QString(other.m_text);
}

DecodedLine::DecodedLine(DecodedLine &&other) noexcept
    : m_spans(std::move(other.m_spans)), m_widthScale(other.m_widthScale), m_heightScale(other.m_heightScale),
      m_bold(other.m_bold), m_underline(other.m_underline), m_inverted(other.m_inverted), m_font(other.m_font),
      m_align(other.m_align), m_isLatin1(other.m_isLatin1)
{
    if (m_isLatin1)
        new (&m_latin1) QByteArray(std::move(other.m_latin1));
    else
        new (&m_text) QString(std::move(other.m_text));
}

DecodedLine &DecodedLine::operator=(const DecodedLine &other)
{
    if (this != &other) {
        DecodedLine copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DecodedLine &DecodedLine::operator=(DecodedLine &&other) noexcept
{
    if (this != &other) {
        this->~DecodedLine();
        new (this) DecodedLine(std::move(other));
    }
    return *this;
}

DecodedLine::~DecodedLine()
{
    if (m_isLatin1)
        m_latin1.~QByteArray();
    else
        m_text.~QString();
}

void DecodedLine::releaseTexts(QList<DecodedLine> &lines)
{
    // A list shared with a copy keeps its lines for that copy; one that is
    // not is not copied by data().
    if (lines.isEmpty() || !lines.isDetached())
        return;
    QTypedArrayData<char> *run = nullptr;
    int held = 0;
    const auto giveBack = [&] {
        if (held > 0 && run->ref_.fetchAndSubOrdered(held) == held)
            QTypedArrayData<char>::deallocate(run);
    };
    for (DecodedLine *line = lines.data(), *end = line + lines.size(); line != end; ++line) {
        if (!line->m_isLatin1)
            continue;
        QByteArray::DataPointer &text = line->m_latin1.data_ptr();
        if (!text.d)
            continue;
        if (text.d != run) {
            giveBack();
            run = text.d;
            held = 0;
        }
        ++held;
        // Its reference is counted in `held`: the text is a mere view of the
        // characters now, which its destructor leaves alone.
        text.d = nullptr;
    }
    giveBack();
}

qint64 DecodedLine::textBufferBytes() const
{
    // Qt's header of 16 bytes, the whole buffer's characters (a text may be
    // a part of it) and the terminating null.
    const auto *buffer = static_cast<const QArrayData *>(textBuffer());
    if (!buffer)
        return 0;
    const qint64 chars = buffer->constAllocatedCapacity() + 1;
    return 16 + chars * (m_isLatin1 ? 1 : qint64(sizeof(QChar)));
}

bool DecodedLine::textSharesBuffer(const QByteArray &bytes) const
{
    const void *buffer = textBuffer();
    return m_isLatin1 && buffer && buffer == const_cast<QByteArray &>(bytes).data_ptr().d_ptr();
}

DecodedLine DecodedLine::detached() const
{
    DecodedLine line(*this);
    if (m_isLatin1)
        line.m_latin1 = QByteArray(m_latin1.constData(), m_latin1.size());
    return line;
}

bool DecodedLine::operator==(const DecodedLine &other) const
{
    const bool sameText = m_isLatin1 && other.m_isLatin1 ? m_latin1 == other.m_latin1 : text() == other.text();
    return sameText && spans() == other.spans() && m_widthScale == other.m_widthScale
           && m_heightScale == other.m_heightScale && m_bold == other.m_bold && m_underline == other.m_underline
           && m_inverted == other.m_inverted && m_font == other.m_font && m_align == other.m_align;
}

// Empty: no allocation, so it is ready before any code runs.
const QList<TextSpan> DecodedLine::noSpans;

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
