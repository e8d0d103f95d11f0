#pragma once

#include "decode/print_decoder.h"
#include "model/models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// One print fed to its printer's decoder as bytes arrive: a command split
// between two chunks is taken when its last byte comes, so any split of a
// print gives the ticket of one pass over the whole. It keeps the print's
// bytes, which the basic decoding's lines share, until told to let them go;
// from then on only an unfinished command (at most a picture) is kept
// between chunks.
class PrintStream
{
public:
    // The decoder of the printer: the basic profile reads ESC/POS as
    // EscPosDecoder::decode does; a real printer (faithful) prints as its
    // emulation's command set says, starting from `codePage`, on paper
    // `paperMm` wide.
    explicit PrintStream(PrinterProfile profile = PrinterProfile::basic, const QString &codePage = QString(),
                         qint64 paperMm = 80, Emulation emulation = Emulation::escpos);
    PrintStream(const PrintStream &) = delete;
    PrintStream &operator=(const PrintStream &) = delete;

    // Called for each query as soon as its last byte is fed, before any later
    // byte is decoded, so that a connection can answer while the sender
    // waits. The ticket is the same with or without a handler.
    using QueryHandler = PrintDecoder::QueryHandler;
    void setQueryHandler(QueryHandler handler) { m_decoder->setQueryHandler(std::move(handler)); }

    void feed(QByteArrayView bytes);
    // The print's bytes are no longer kept (a caller over its memory budget).
    void dropBytes();
    // Every byte fed, while they are kept; empty once dropBytes() was called.
    QByteArray bytes() const { return m_keeping ? m_bytes : QByteArray(); }
    // The ticket of everything fed; call once, at the end of the print.
    TicketPtr finish();

    qint64 byteCount() const { return m_byteCount; }
    // The hex dump of the bytes fed so far.
    QString hexDump() const;
    // The first bytes fed, as many as the hex dump shows.
    QByteArray hexHead() const { return m_head; }

private:
    void walk(bool final);
    void forgetConsumed();

    std::unique_ptr<PrintDecoder> m_decoder;
    // The print's bytes while they are kept; afterwards only those not yet
    // consumed (a command still arriving).
    QByteArray m_bytes;
    qsizetype m_consumed = 0; // of m_bytes
    bool m_keeping = true;
    QByteArray m_head; // the first bytes, for the hex dump
    qint64 m_byteCount = 0;
};
