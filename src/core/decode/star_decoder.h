#pragma once

#include "decode/escpos_faithful.h"
#include "decode/print_decoder.h"

#include <QByteArray>

// The decoding of a real Star printer (Star Line Mode and StarPRNT, which
// share these commands). Each Star command is measured at its true length
// and, once all of it has arrived, handed to a real printer's ESC/POS
// decoder as the ESC/POS command that prints the same, so that both
// command sets lay out the paper alike; what ESC/POS has no command for
// (code page numbers, notes, CAN) goes to that decoder directly. Status
// requests and the drawer are reported as they arrive.
class StarDecoder final : public PrintDecoder
{
public:
    // `Emulation::starImpact`: a two-colour impact printer, which prints
    // highlighted text red.
    explicit StarDecoder(const QString &codePage = CodePages::powerOn, qint64 paperMm = 80,
                         Emulation emulation = Emulation::star);

    void setQueryHandler(QueryHandler handler) override { m_onQuery = std::move(handler); }
    qsizetype walk(const unsigned char *data, qsizetype size, bool final, qsizetype printOffset) override;
    qsizetype &skip() override { return m_skip; }
    qsizetype waitFor() const override { return m_waitFor; }
    TicketPtr finish(const QByteArray &print) override;

    // Star's default line feed: 4 mm, 32 dots.
    static constexpr int defaultLineFeed = 32;

private:
    // `length` bytes in all, known once `head` have arrived; `whole` when the
    // data is used (a picture, a symbol) rather than stepped over.
    struct Measure
    {
        qsizetype head = 1;
        qsizetype length = 1;
        bool whole = false;
    };
    Measure measure(const unsigned char *d, qsizetype left, bool final) const;
    Measure measureRaster(const unsigned char *d, qsizetype left, bool final) const;
    void take(const unsigned char *d, qsizetype length);
    void takeEsc(const unsigned char *d, qsizetype length);
    void takeEscGs(const unsigned char *d, qsizetype length);
    void takeRaster(const unsigned char *d, qsizetype length);
    void control(unsigned char b);

    // ESC/POS for the printer, taken in order with what the printer got
    // directly: flush() hands over what is pending first.
    void send(QByteArrayView escpos);
    void flush(bool final = false);
    void noteUnknown(const QString &name);
    void reset();

    void setSize();
    void sendBand(int mode, const QByteArray &data);
    void barcode(const unsigned char *d, qsizetype length);
    void printQr();
    void endRaster();
    void query(PrinterQuery::Kind kind, unsigned char n);

    FaithfulDecoder m_printer;
    QByteArray m_out; // ESC/POS not yet taken by m_printer
    QueryHandler m_onQuery;
    qsizetype m_skip = 0;
    qsizetype m_waitFor = 0;
    bool m_redHighlight = false;
    bool m_twoColour = false; // ESC RS C 1: two-colour paper
    bool m_red = false;       // ESC RS c 1 in that mode

    int m_width = 1; // character expansion, 1 to 6
    int m_height = 1;
    int m_rightSpace = 0; // dots after each character (pitch)
    int m_leftMargin = 0; // in columns
    // QR code settings (ESC GS y S) and the data stored for ESC GS y P.
    int m_qrModel = 2;
    int m_qrLevel = 0;
    int m_qrCell = 3;
    QByteArray m_qrData;
    // Raster mode (ESC * r A … ESC * r B): rows gathered into one picture.
    bool m_rasterMode = false;
    int m_rasterWidth = 0; // bytes
    QList<QByteArray> m_rasterRows;
};
