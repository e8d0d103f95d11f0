#include "decode/print_stream.h"

#include "decode/escpos_decoder.h"
#include "decode/escpos_faithful.h"
#include "decode/star_decoder.h"
#include "model/hex_dump.h"

namespace {

// The one place a printer's decoder is chosen.
std::unique_ptr<PrintDecoder> decoderFor(PrinterProfile profile, const QString &codePage, qint64 paperMm,
                                         Emulation emulation)
{
    if (profile == PrinterProfile::basic)
        return EscPosDecoder::create();
    if (speaksStar(emulation))
        return std::make_unique<StarDecoder>(codePage, paperMm, emulation);
    return std::make_unique<FaithfulDecoder>(codePage, paperMm);
}

} // namespace

PrintStream::PrintStream(PrinterProfile profile, const QString &codePage, qint64 paperMm, Emulation emulation)
    : m_decoder(decoderFor(profile, codePage, paperMm, emulation))
{
}

void PrintStream::feed(QByteArrayView bytes)
{
    m_byteCount += bytes.size();
    if (m_head.size() < hexDumpBytes)
        m_head.append(bytes.first(std::min(bytes.size(), hexDumpBytes - m_head.size())));
    // A picture that waits for its data gets room for all of it at once,
    // rather than a copy of what came at each doubling.
    const qsizetype waiting = m_bytes.size() - m_consumed;
    const qsizetype waitFor = m_decoder->waitFor();
    if (waitFor > waiting && m_bytes.capacity() < m_consumed + waitFor)
        m_bytes.reserve(m_consumed + waitFor);
    m_bytes.append(bytes);
    qsizetype &skip = m_decoder->skip();
    const qsizetype skipped = std::min(skip, m_bytes.size() - m_consumed);
    skip -= skipped;
    m_consumed += skipped;
    if (m_consumed < m_bytes.size())
        walk(false);
    else
        forgetConsumed();
}

void PrintStream::walk(bool final)
{
    const auto *data = reinterpret_cast<const unsigned char *>(m_bytes.constData()) + m_consumed;
    const qsizetype size = m_bytes.size() - m_consumed;
    m_consumed += m_decoder->walk(data, size, final, m_keeping ? m_consumed : -1);
    forgetConsumed();
}

void PrintStream::forgetConsumed()
{
    if (!m_keeping) {
        m_bytes.remove(0, m_consumed);
        m_consumed = 0;
    }
}

void PrintStream::dropBytes()
{
    if (!m_keeping)
        return;
    m_decoder->letGoOf(m_bytes);
    m_keeping = false;
    forgetConsumed();
    m_bytes.squeeze();
}

TicketPtr PrintStream::finish()
{
    walk(true);
    // The print keeps no room it will not fill.
    m_bytes.squeeze();
    const QByteArray print = m_keeping ? m_bytes : QByteArray();
    return m_decoder->finish(print);
}

QString PrintStream::hexDump() const
{
    return EscPosDecoder::hexDump(m_head, m_byteCount);
}
