#pragma once

#include "decode/code_pages.h"
#include "decode/print_decoder.h"

#include <QSet>

#include <memory>
#include <optional>
#include <string>

// The decoding of a real printer: every command of the public ESC/POS
// command reference taken at its true length, parameters read as a printer
// reads them, styles per character, code pages, pictures and symbols where
// they stand in the print. It walks bytes like the basic decoder: a command
// is taken once all of it has arrived, so any split of a print decodes alike.
class FaithfulDecoder final : public PrintDecoder
{
public:
    // `codePage` is what the printer starts with (a name of CodePages::names());
    // its paper is `paperMm` wide (58 or 80).
    explicit FaithfulDecoder(const QString &codePage = CodePages::powerOn, qint64 paperMm = 80);

    // Its lines keep texts of their own: the print's bytes are not needed.
    qsizetype walk(const unsigned char *data, qsizetype size, bool final, qsizetype printOffset) override;
    void setQueryHandler(QueryHandler handler) override { m_onQuery = std::move(handler); }
    qsizetype &skip() override { return m_skip; }
    qsizetype waitFor() const override { return m_waitFor; }
    TicketPtr finish(const QByteArray &print) override;

    // For a command set that prints through this one (Star's): what has no
    // ESC/POS command of its own.
    void addNote(QString note);
    // Noted once per name: "Naməlum əmr ötürüldü: NAME".
    void noteUnknown(const QString &name);
    // A table of CodePages::names(); false for any other name.
    bool useCodePage(const QString &name);
    // The line under way is thrown away, as a Star printer's CAN does.
    void cancelLine();
    // Star's upperline, which ESC/POS has no command for.
    void setUpperline(bool on);

private:
    // The style in force: a span's style, its text left empty.
    using Style = TextSpan;
    enum class Align { left, center, right };

    // What the command at the current position needs: `head` bytes to know
    // its length, `length` bytes in all; `whole` when its data is used (a
    // picture, a symbol, tab stops) rather than stepped over.
    struct Measure
    {
        qsizetype head = 2;
        qsizetype length = 2;
        bool whole = false;
    };

    unsigned at(qsizetype k) const;
    Measure measure() const;
    Measure measureEsc() const;
    Measure measureGs() const;
    Measure measureFs() const;
    Measure measureDle() const;
    void execute();
    void esc();
    void gs();
    void fs();
    void dle();

    void takeText();
    void setStyle(const Style &style);
    void closeSpan();
    // Prints the line under way; the paper then moves `feed` dots from its
    // top (-1: the line spacing in force).
    void printLine(int feed = -1);
    void feedLines(int count);
    void tab();
    void moveTo(qsizetype dots);
    qsizetype advance() const; // the dots one character of the current style takes

    void selectCodePage(const QString &name);
    void addPicture(int width, int height, QByteArray rows);
    void bitImage();
    void rasterImage();
    void graphics(const unsigned char *d, qsizetype size);
    void qrCommand(const unsigned char *d, qsizetype size);
    void barcode();
    void pushLine(const QList<TextSpan> &spans, Align align, int feed = -1);
    void updateAscii();
    const QString &alignText(Align align) const;

    QueryHandler m_onQuery;
    const unsigned char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qsizetype m_skip = 0;
    qsizetype m_waitFor = 0;

    Style m_style;
    Align m_align = Align::left;
    std::optional<Align> m_lineAlign; // the justification when the line's first character came
    // GS L and GS W, in dots (0 width: the paper's); like the justification
    // they hold from the line's first character.
    int m_leftMargin = 0;
    int m_areaWidth = 0;
    int m_lineLeft = 0;
    int m_lineArea = 0;
    bool m_upsideDown = false; // ESC {, also from the line's first character
    bool m_lineUpsideDown = false;
    void startLine();
    QString m_defaultCodePage;
    QString m_codePage;
    int m_international = 0; // ESC R n
    CodePages::Table m_table{};
    bool m_utf8 = false;
    bool m_asciiAsIs = true; // the table leaves 0x20–0x7F as ASCII
    bool m_enabled = true; // ESC = n, bit 0
    bool m_pageMode = false;
    QList<int> m_tabs;     // columns; empty: every 8
    std::string m_raw;     // bytes of the span under way
    Style m_rawStyle;
    QList<TextSpan> m_spans; // the line under way
    qsizetype m_column = 0;
    qsizetype m_dots = 0; // where the next character stands, from the line's start
    bool m_pictureInLine = false;
    // The bit-image bands of a picture still growing: appended as they come
    // and made a picture when something else is printed.
    struct Band
    {
        int width = 0;
        int height = 0;
        QByteArray rows;
        int line = 0;
        QString align;
        int lastBand = 0; // the height of the band printed last
    };
    std::optional<Band> m_band;
    void flushBand();

    qsizetype m_printDots = 576; // the print area's width
    // ESC 2 / ESC 3 n: the dots from one line's top to the next one's.
    static constexpr int defaultLineSpacing = 30;
    int m_lineSpacing = defaultLineSpacing;
    int m_barHeight = 162;
    int m_barModule = 3;
    int m_hri = 0;
    int m_qrModule = 3;
    char m_qrLevel = 'L';
    int m_qrVersion = 0; // ESC Z's; GS ( k chooses by the data
    QByteArray m_qrData;
    std::optional<RasterImage> m_storedGraphics;

    QList<DecodedLine> m_lines;
    QStringList m_notes;
    QList<RasterImage> m_rasters;
    QSet<QString> m_unknownNoted;
    qint64 m_droppedLines = 0;
    qint64 m_droppedNotes = 0;
    bool m_cut = false;
};
