// The receipt renderer: the printer's column grid, scales, alignment,
// pictures, notes and the cut mark, checked on the dots it draws.

#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "render/receipt_renderer.h"
#include "hub/sample_ticket.h"
#include "escpos_bytes.h"
#include "scanner.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

DecodedLine line(const QString &text, const QString &align = QStringLiteral("left"), int widthScale = 1,
                 int heightScale = 1, bool underline = false, bool inverted = false)
{
    return DecodedLine(text, align, false, widthScale, heightScale, underline, inverted);
}

DecodedTicket ticketOf(QList<DecodedLine> lines, bool cut = false, QStringList notes = {},
                       QList<RasterImage> rasters = {})
{
    return DecodedTicket(std::move(lines), cut, std::move(notes), std::move(rasters));
}

// The columns of dots [from, to) in rows [top, bottom) that hold any ink.
bool inked(const QImage &image, int left, int right, int top, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = left; x < right; ++x) {
            if (row[x] < 128)
                return true;
        }
    }
    return false;
}

// The first and last column with ink in a band of rows, or {-1, -1}.
std::pair<int, int> inkSpan(const QImage &image, int top, int bottom)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (inked(image, x, x + 1, top, bottom)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// A real printer's printout of `print`.
QImage faithfulPrintout(const QByteArray &print)
{
    PrintStream stream(PrinterProfile::faithful);
    stream.feed(print);
    return ReceiptRenderer().render(*stream.finish());
}

} // namespace

class TestReceiptRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grid_data();
    void grid();
    void alignment_data();
    void alignment();
    void styles();
    void pictureDotForDot();
    void pictureStretchedAndTrueSize();
    void notesAndCut();
    void emptyTicket();
    void tallPrintoutsAreCutOff_data();
    void tallPrintoutsAreCutOff();
    void lettersOfTheLanguageDraw();
    void sampleTicketText();
    void pngIsThePrintout();
    void faithfulSpansAndFonts();
    void faithfulPicturesInPlace();
    void faithfulReverseAndTabs_data();
    void secondColourIsRed();
    void faithfulLineSpacing_data();
    void faithfulLineSpacing();
    void faithfulPrintArea_data();
    void faithfulPrintArea();
    void faithfulUpsideDown();
    void faithfulRotated();
    void faithfulReverseAndTabs();
    void printedSymbolsScan_data();
    void printedSymbolsScan();
};

// How many rows of 24 dots a line takes: the grid wraps at its column limit.
void TestReceiptRenderer::grid_data()
{
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("widthScale");
    QTest::addColumn<int>("heightScale");
    QTest::addColumn<int>("height");
    QTest::newRow("48 on 80 mm") << 80 << 48 << 1 << 1 << 24;
    QTest::newRow("49 on 80 mm") << 80 << 49 << 1 << 1 << 48;
    QTest::newRow("32 on 58 mm") << 58 << 32 << 1 << 1 << 24;
    QTest::newRow("33 on 58 mm") << 58 << 33 << 1 << 1 << 48;
    QTest::newRow("24 double width on 80 mm") << 80 << 24 << 2 << 1 << 24;
    QTest::newRow("25 double width on 80 mm") << 80 << 25 << 2 << 1 << 48;
    QTest::newRow("double height") << 80 << 10 << 1 << 2 << 48;
    QTest::newRow("16 by 16 draws as 8 by 8: four a row on 58 mm") << 58 << 5 << 16 << 16 << 2 * 8 * 24;
    QTest::newRow("empty line") << 80 << 0 << 1 << 1 << 24;
}

void TestReceiptRenderer::grid()
{
    QFETCH(int, paperMm);
    QFETCH(int, characters);
    QFETCH(int, widthScale);
    QFETCH(int, heightScale);
    QFETCH(int, height);
    const ReceiptRenderer renderer(ReceiptGeometry::forPaper(paperMm));
    const DecodedTicket ticket =
        ticketOf({line(QString(characters, u'X'), QStringLiteral("left"), widthScale, heightScale)});
    const QImage image = renderer.render(ticket);
    QCOMPARE(image.width(), paperMm == 58 ? 384 : 576);
    QCOMPARE(image.height(), height);
    QCOMPARE(renderer.size(ticket), image.size());
    // A full row of single-width cells reaches the paper's last cell, and no further.
    if (characters > 0 && widthScale == 1 && heightScale == 1) {
        const int cells = std::min(characters, image.width() / 12);
        const auto [first, last] = inkSpan(image, 0, 24);
        QVERIFY(first >= 0 && first < 12);
        QVERIFY2(last >= (cells - 1) * 12 && last < cells * 12, qPrintable(QString::number(last)));
    }
}

void TestReceiptRenderer::alignment_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<int>("firstCell");
    QTest::newRow("left") << QStringLiteral("left") << 0;
    QTest::newRow("center") << QStringLiteral("center") << 22;
    QTest::newRow("right") << QStringLiteral("right") << 44;
    QTest::newRow("anything else") << QStringLiteral("justify") << 0;
}

// A four-character line, aligned within the whole 48 columns.
void TestReceiptRenderer::alignment()
{
    QFETCH(QString, align);
    QFETCH(int, firstCell);
    const QImage image = ReceiptRenderer().render(ticketOf({line(QStringLiteral("HHHH"), align)}));
    const auto [first, last] = inkSpan(image, 0, 24);
    QCOMPARE(first / 12, firstCell);
    QCOMPARE(last / 12, firstCell + 3);
    QCOMPARE(ReceiptRenderer().text(ticketOf({line(QStringLiteral("HHHH"), align)})),
             QStringList{QString(firstCell, u' ') + QStringLiteral("HHHH")});
}

void TestReceiptRenderer::styles()
{
    const ReceiptRenderer renderer;
    // Double width: each character spans two cells, so four fill eight.
    const QImage wide = renderer.render(ticketOf({line(QStringLiteral("HHHH"), QStringLiteral("left"), 2)}));
    QCOMPARE(inkSpan(wide, 0, 24).second / 12, 7);
    QCOMPARE(renderer.text(ticketOf({line(QStringLiteral("AB"), QStringLiteral("left"), 2)})),
             QStringList{QStringLiteral("A B ")});
    // Underline: a line of ink along the bottom of the cells in use, only there.
    const QImage underlined =
        renderer.render(ticketOf({line(QStringLiteral("ab"), QStringLiteral("left"), 1, 1, true)}));
    QVERIFY(inked(underlined, 0, 24, 22, 24));
    QVERIFY(!inked(underlined, 24, 576, 0, 24));
    // Inverted: a band of ink across the paper, the text white within it.
    const QImage inverted =
        renderer.render(ticketOf({line(QString(), QStringLiteral("left"), 1, 1, false, true)}));
    QCOMPARE(inverted.height(), 24);
    for (int x : {0, 300, 575})
        QCOMPARE(inverted.pixelColor(x, 12).red(), 0);
    const QImage invertedText =
        renderer.render(ticketOf({line(QStringLiteral("HH"), QStringLiteral("left"), 1, 1, false, true)}));
    bool white = false;
    for (int x = 0; x < 24 && !white; ++x) {
        for (int y = 0; y < 24 && !white; ++y)
            white = invertedText.pixelColor(x, y).red() > 128;
    }
    QVERIFY(white);
    // Scales past 8 draw as 8.
    QCOMPARE(renderer.size(ticketOf({line(QStringLiteral("x"), QStringLiteral("left"), 16, 16)})).height(), 8 * 24);
}

// A picture exactly as wide as the paper comes out dot for dot, above the text.
void TestReceiptRenderer::pictureDotForDot()
{
    QByteArray dots(72 * 3, '\0');
    for (int i = 0; i < 72; ++i)
        dots[i] = char(0xAA); // row 0: every other dot
    dots[72 + 71] = 0x01;     // row 1: the last dot only
    const DecodedTicket ticket = ticketOf({line(QStringLiteral("x"))}, false, {}, {RasterImage(576, 3, dots)});
    const QImage image = ReceiptRenderer().render(ticket);
    QCOMPARE(image.size(), QSize(576, 3 + 24));
    for (int x = 0; x < 576; ++x) {
        QCOMPARE(image.pixelColor(x, 0).red(), x % 2 == 0 ? 0 : 255);
        QCOMPARE(image.pixelColor(x, 1).red(), x == 575 ? 0 : 255);
        QCOMPARE(image.pixelColor(x, 2).red(), 255);
    }
}

void TestReceiptRenderer::pictureStretchedAndTrueSize()
{
    // 192 dots wide, 40 high: stretched to 576 it stands 120 dots high, in
    // greys; at its own size it keeps 192 x 40 at the left.
    const RasterImage picture(192, 40, QByteArray(24 * 40, char(0xFF)));
    const DecodedTicket ticket = ticketOf({}, false, {}, {picture});
    QCOMPARE(ReceiptRenderer().size(ticket), QSize(576, 120));
    ReceiptGeometry own;
    own.pictures = ReceiptGeometry::Pictures::trueSize;
    const QImage exact = ReceiptRenderer(own).render(ticket);
    QCOMPARE(exact.size(), QSize(576, 40));
    QCOMPARE(exact.pixelColor(191, 39).red(), 0);
    QCOMPARE(exact.pixelColor(192, 0).red(), 255);
    // A thin tall picture is held to what a screen shows of it, a wide flat
    // one kept high enough to see.
    const RasterImage tall(8, 40000, QByteArray(40000, char(0x80)));
    QCOMPARE(ReceiptRenderer(ReceiptGeometry::forPaper(58)).size(ticketOf({}, false, {}, {tall})),
             QSize(384, 6000 * 384 / 204));
    const RasterImage flat(4096, 1, QByteArray(512, char(0xFF)));
    QCOMPARE(ReceiptRenderer().pictureRects(ticketOf({line(QStringLiteral("x"))}, false, {}, {flat, picture})),
             (QList<QRect>{QRect(0, 0, 576, 21), QRect(0, 21, 576, 120)}));
}

void TestReceiptRenderer::notesAndCut()
{
    const DecodedTicket ticket = ticketOf({line(QStringLiteral("a"))}, true, {QStringLiteral("Barkod")});
    const QImage image = ReceiptRenderer().render(ticket);
    // The line, the framed note, the cut mark.
    QCOMPARE(image.height(), 24 + (24 + 4) + 24);
    QCOMPARE(image.pixelColor(0, 24).red(), 0);  // the frame's corner
    QCOMPARE(image.pixelColor(575, 40).red(), 0); // its right side
    QVERIFY(inked(image, 200, 376, 24, 52));       // the note's text, centred
    const auto [first, last] = inkSpan(image, 52, 76);
    QVERIFY(first > 0 && last < 575);
    QCOMPARE((first + last) / 2 / 12, 23); // the cut mark, centred
    QCOMPARE(ReceiptRenderer().text(ticket).last().trimmed(), QStringLiteral("- - - - - ✂ - - - - -"));
    ReceiptGeometry window;
    window.notes = false;
    QCOMPARE(ReceiptRenderer(window).size(ticket).height(), 48);
    window.cutMark = false;
    QCOMPARE(ReceiptRenderer(window).size(ticket).height(), 24);

    // A real printer's notes are about the print: its paper has none.
    const DecodedTicket printed({line(QStringLiteral("a"))}, true, {QStringLiteral("QR: https://a.az")}, {}, true);
    QCOMPARE(ReceiptRenderer().size(printed).height(), 24 + 24);
    QCOMPARE(ReceiptRenderer().text(printed).size(), 2);
    PrintStream stream(PrinterProfile::faithful);
    stream.feed(QByteArray("a\n\x1b\x01", 4)); // an unknown command: a note
    const TicketPtr decoded = stream.finish();
    QCOMPARE(decoded->notes().size(), 1);
    QCOMPARE(ReceiptRenderer().size(*decoded).height(), 30); // one line at the default spacing
}

void TestReceiptRenderer::emptyTicket()
{
    const QImage image = ReceiptRenderer().render(*DecodedTicket::empty());
    QCOMPARE(image.size(), QSize(576, 24));
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QVERIFY(!inked(image, 0, 576, 0, 24));
    QVERIFY(ReceiptRenderer().text(*DecodedTicket::empty()).isEmpty());
}

// A printout taller than about 12 m of paper stops at the bound with a mark
// that says the rest was cut off, whatever makes it tall: a text of
// megabytes without a line feed, many short lines, many pictures. A
// printout within the bound is whole and has no mark.
void TestReceiptRenderer::tallPrintoutsAreCutOff_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<PrinterProfile>("profile");
    QTest::addColumn<bool>("cut");
    QByteArray lines;
    for (int i = 0; i < 40000; ++i)
        lines += "Item " + QByteArray::number(i) + "\n";
    QByteArray pictures;
    for (int i = 0; i < 30; ++i)
        pictures += QByteArray("\x1dv0\x00\x10\x00\x00\x10", 8) + QByteArray(16 * 4096, '\x5a');
    QTest::newRow("2 MB without a line feed") << QByteArray(2 << 20, 'x') << PrinterProfile::basic << true;
    QTest::newRow("40,000 short lines") << lines << PrinterProfile::basic << true;
    QTest::newRow("40,000 short lines, faithful") << lines << PrinterProfile::faithful << true;
    QTest::newRow("30 tall pictures") << pictures << PrinterProfile::basic << true;
    QByteArray barcodes;
    for (int i = 0; i < 12000; ++i)
        barcodes += "\x1dk\x02";
    QTest::newRow("12,000 notes") << barcodes << PrinterProfile::basic << true;
    QTest::newRow("3,000 lines") << lines.left(30000) << PrinterProfile::basic << false;
}

void TestReceiptRenderer::tallPrintoutsAreCutOff()
{
    QFETCH(QByteArray, print);
    QFETCH(PrinterProfile, profile);
    QFETCH(bool, cut);
    PrintStream stream(profile);
    stream.feed(print);
    const TicketPtr ticket = stream.finish();
    const ReceiptRenderer renderer;
    const QImage image = renderer.render(*ticket);
    QVERIFY(!image.isNull());
    QVERIFY2(image.height() <= ReceiptRenderer::maxHeight + 10 * ReceiptRenderer::cellHeight,
             qPrintable(QString::number(image.height())));
    const QStringList rows = renderer.text(*ticket);
    const bool marked = !rows.isEmpty() && rows.last().contains(u"qalanı kəsildi");
    QCOMPARE(marked, cut);
    QVERIFY(!receiptPng(*ticket, 58).isEmpty());
}

// Azerbaijani letters and box drawing come from the shipped face: each
// draws ink in its own cell.
void TestReceiptRenderer::lettersOfTheLanguageDraw()
{
    const QString letters = QStringLiteral("əğışçöüƏĞİŞÇÖÜ─│┌┐└┘├┤═║");
    const QImage image = ReceiptRenderer().render(ticketOf({line(letters)}));
    for (int i = 0; i < letters.size(); ++i)
        QVERIFY2(inked(image, i * 12, i * 12 + 12, 0, 24), qPrintable(letters.mid(i, 1)));
}

// The tool's own test ticket fits the 58 mm grid: no line wraps.
void TestReceiptRenderer::sampleTicketText()
{
    const TicketPtr ticket = EscPosDecoder::decode(sampleTicketBytes(3, QTime(12, 0, 0)));
    for (const int paper : {80, 58}) {
        const ReceiptRenderer renderer(ReceiptGeometry::forPaper(paper));
        // A wide character stands over its columns, as "D I V I R A".
        QStringList expected;
        for (const DecodedLine &decoded : ticket->lines()) {
            QString row;
            for (const QChar c : decoded.text())
                row += c + QString(std::min(decoded.widthScale(), 8) - 1, u' ');
            expected.append(row);
        }
        QStringList shown = renderer.text(*ticket);
        QVERIFY(ticket->cut());
        shown.removeLast(); // the cut mark
        QCOMPARE(shown.size(), expected.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i].trimmed(), expected[i].trimmed());
        // For a reviewer to look at.
        QDir().mkpath(QStringLiteral(QUILLET_SCREENSHOT_DIR));
        QVERIFY(renderer.render(*ticket).save(QStringLiteral(QUILLET_SCREENSHOT_DIR "/render-sample-%1mm.png").arg(paper)));
    }
}

// The PNG is the printout: paper-wide, grey, the same bytes every time.
void TestReceiptRenderer::pngIsThePrintout()
{
    const TicketPtr ticket = EscPosDecoder::decode(sampleTicketBytes(3, QTime(12, 0, 0)));
    for (const int paper : {80, 58}) {
        const QByteArray png = receiptPng(*ticket, paper);
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(receiptPng(*ticket, paper), png);
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.width(), paper == 58 ? 384 : 576);
        QCOMPARE(image.convertToFormat(QImage::Format_Grayscale8),
                 ReceiptRenderer(ReceiptGeometry::forPaper(paper)).render(*ticket));
    }
}

// A faithful line whose style changes: each run in its own cells, the row as
// tall as its tallest run, an inverted run black only under itself; font B
// in cells of 9 × 17.
void TestReceiptRenderer::faithfulSpansAndFonts()
{
    TextSpan small;
    small.text = QStringLiteral("ab");
    TextSpan big = small;
    big.text = QStringLiteral("C");
    big.widthScale = 2;
    big.heightScale = 2;
    big.inverted = true;
    const DecodedTicket mixed = ticketOf({DecodedLine(QList<TextSpan>{small, big}, QStringLiteral("left"))});
    const ReceiptRenderer renderer;
    QCOMPARE(renderer.text(mixed), QStringList{QStringLiteral("abC ")});
    QCOMPARE(renderer.size(mixed), QSize(576, 48));
    const QImage image = renderer.render(mixed);
    // The inverted run's box is black at its corner; beyond it the paper is white.
    QVERIFY(image.pixelColor(24 + 1, 47).value() < 128);
    QVERIFY(!inked(image, 24 + 24, 576, 0, 48));
    // The small run stands on the row's bottom: nothing of it in the top half.
    QVERIFY(!inked(image, 0, 24, 0, 24));
    QVERIFY(inked(image, 0, 24, 24, 48));

    TextSpan fontB;
    fontB.text = QString(70, u'x');
    fontB.font = 'B';
    const DecodedTicket narrow = ticketOf({DecodedLine(fontB, QStringLiteral("left"))});
    // 64 characters of font B on 80 mm, then the rest on a second row of 17 dots.
    QCOMPARE(renderer.size(narrow), QSize(576, 2 * 17));
    QCOMPARE(ReceiptRenderer(ReceiptGeometry::forPaper(58)).size(narrow), QSize(384, 2 * 17));
    const QImage b = renderer.render(narrow);
    QVERIFY(inked(b, 63 * 9, 64 * 9, 0, 17));
    QVERIFY(!inked(b, 64 * 9, 576, 0, 17));
}

// Pictures the faithful decoding placed stand before their line, at one
// pixel a dot, where the justification put them.
void TestReceiptRenderer::faithfulPicturesInPlace()
{
    const QByteArray dots(2 * 16, '\xff');
    const DecodedTicket ticket = ticketOf({line(QStringLiteral("Top")), line(QStringLiteral("Bottom"))}, false, {},
                                          {RasterImage(16, 16, dots, 1, QStringLiteral("center")),
                                           RasterImage(16, 8, QByteArray(16, '\xff'), 2, QStringLiteral("right"))});
    const ReceiptShape shape = ReceiptRenderer().shape(ticket);
    QCOMPARE(shape.pictures, (QList<QRect>{QRect(280, 24, 16, 16), QRect(560, 24 + 16 + 24, 16, 8)}));
    QCOMPARE(shape.size.height(), 24 + 16 + 24 + 8);
    const QImage image = ReceiptRenderer().render(ticket);
    QVERIFY(inked(image, 280, 296, 24, 40));
    QVERIFY(!inked(image, 0, 280, 24, 40));
    QVERIFY(inked(image, 560, 576, 64, 72));
}

// A real printer reverses and underlines the cells of the characters sent,
// not the rest of the paper's width, nor the space a tab skips.
void TestReceiptRenderer::faithfulReverseAndTabs_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<int>("inkFrom"); // dots of the row's bottom dot row that are black
    QTest::addColumn<int>("inkTo");
    QTest::addColumn<int>("gapFrom"); // and white
    QTest::addColumn<int>("gapTo");
    QTest::newRow("reversed line") << bytes({GS, 'B', 1}) + "AB" + bytes({GS, 'B', 0}) + "\n" << 0 << 24 << 24 << 576;
    QTest::newRow("reversed, centred") << bytes({ESC, 'a', 1, GS, 'B', 1}) + "AB\n" << 276 << 300 << 0 << 276;
    QTest::newRow("reversed tab") << bytes({GS, 'B', 1}) + "A\tB\n" << 96 << 108 << 12 << 96;
    QTest::newRow("underlined tab") << bytes({ESC, '-', 1}) + "A\tB\n" << 96 << 108 << 12 << 96;
}

void TestReceiptRenderer::faithfulReverseAndTabs()
{
    QFETCH(QByteArray, print);
    QFETCH(int, inkFrom);
    QFETCH(int, inkTo);
    QFETCH(int, gapFrom);
    QFETCH(int, gapTo);
    const QImage image = faithfulPrintout(print);
    QCOMPARE(image.height(), 30); // the line, then the rest of the default 30-dot spacing
    const uchar *bottom = image.constScanLine(23);
    for (int x = inkFrom; x < inkTo; ++x)
        QVERIFY2(bottom[x] < 128, qPrintable(QString::number(x)));
    QVERIFY(!inked(image, gapFrom, gapTo, 0, 24));
    // The first character's cell has its ink (reversed: its box; underlined: its line).
    QVERIFY(bottom[0] < 128 || gapFrom == 0);
}

// Text in a two-colour printer's second colour is red on the printout and in
// its PNG; a printout without it stays grey.
void TestReceiptRenderer::secondColourIsRed()
{
    PrintStream stream(PrinterProfile::faithful);
    stream.feed(bytes({ESC, 'r', 1}) + "AB" + bytes({ESC, 'r', 0}) + "CD\n" + bytes({ESC, 'r', 1, GS, 'B', 1}) + "E\n");
    const TicketPtr ticket = stream.finish();
    const QImage image = ReceiptRenderer().render(*ticket);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    // Every dot of "AB" red (its edges lighter), every dot of "CD" grey to black.
    int red = 0, black = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white)
                continue;
            if (x < 24) {
                QVERIFY2(c.green() == c.blue() && c.red() > c.green(), qPrintable(c.name())); // a tint of red
                red += c.green() < 100;
            } else {
                QVERIFY2(c.red() == c.green() && c.green() == c.blue(), qPrintable(c.name()));
                black += c.red() < 100;
            }
        }
    }
    QVERIFY(red > 20);
    QVERIFY(black > 20);
    // A reversed run of the second colour: a red box with the letter white in it.
    const QColor box = image.pixelColor(1, 24 + 23);
    QVERIFY(box.red() > 150 && box.green() < 100);
    QVERIFY(!inked(ReceiptRenderer().render(*ticket).convertToFormat(QImage::Format_Grayscale8), 13, 576, 24, 48));
    const QImage png = QImage::fromData(receiptPng(*ticket, 80), "PNG");
    QVERIFY(!png.isGrayscale());
    QCOMPARE(png.pixelColor(1, 24 + 23), box);

    PrintStream plain(PrinterProfile::faithful);
    plain.feed("CD\n");
    QCOMPARE(ReceiptRenderer().render(*plain.finish()).format(), QImage::Format_Grayscale8);
}

// A real printer's lines stand as far apart as its line spacing says
// (ESC 2 / ESC 3 n, at least a line's height), ESC J n feeds exactly n dots
// and ESC d n n lines; "A" then "B", and where B's ink begins.
void TestReceiptRenderer::faithfulLineSpacing_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<int>("bTop");
    QTest::addColumn<int>("height");
    QTest::newRow("default 30 dots") << QByteArray("A\nB\n") << 30 << 60;
    QTest::newRow("ESC 3 120") << bytes({ESC, '3', 120}) + "A\nB\n" << 120 << 240;
    QTest::newRow("ESC 3 0: a line's height") << bytes({ESC, '3', 0}) + "A\nB\n" << 24 << 48;
    QTest::newRow("ESC 2 after ESC 3") << bytes({ESC, '3', 80, ESC, '2'}) + "A\nB\n" << 30 << 60;
    QTest::newRow("ESC @ resets it") << bytes({ESC, '3', 80, ESC, '@'}) + "A\nB\n" << 30 << 60;
    QTest::newRow("ESC J 50 alone") << "A\n" + bytes({ESC, 'J', 50}) + "B\n" << 80 << 110;
    QTest::newRow("ESC J 100 prints the line") << "A" + bytes({ESC, 'J', 100}) + "B\n" << 100 << 130;
    QTest::newRow("ESC J 10 under a line's height") << "A" + bytes({ESC, 'J', 10}) + "B\n" << 24 << 54;
    QTest::newRow("ESC d 3") << "A" + bytes({ESC, 'd', 3}) + "B\n" << 90 << 120;
    QTest::newRow("double height at ESC 3 30") << bytes({GS, '!', 0x01}) + "A\n" + bytes({GS, '!', 0}) + "B\n" << 48
                                                << 78;
}

void TestReceiptRenderer::faithfulLineSpacing()
{
    QFETCH(QByteArray, print);
    QFETCH(int, bTop);
    QFETCH(int, height);
    const QImage image = faithfulPrintout(print);
    QCOMPARE(image.height(), height);
    // A's cell is the first; B's ink starts within its own 24-dot cell.
    QVERIFY(inked(image, 0, 12, 0, 24));
    QVERIFY(!inked(image, 0, 12, std::min(bTop, 24 * 2), bTop));
    QVERIFY(inked(image, 0, 12, bTop, bTop + 24));
    if (bTop > 48)
        QVERIFY(!inked(image, 0, 576, 48, bTop));
}

// What moves a real printer's grid: right-side character spacing (fewer
// columns), the left margin and the print area's width, alignment within it.
void TestReceiptRenderer::faithfulPrintArea_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("inkFrom"); // the first and last column of ink, within a few dots
    QTest::addColumn<int>("inkTo");
    const QByteArray full(48, 'H');
    QTest::newRow("48 columns") << full + "\n" << 1 << 0 << 576;
    QTest::newRow("ESC SP 2: 41 columns") << bytes({ESC, ' ', 2}) + full + "\n" << 2 << 0 << 574;
    QTest::newRow("ESC SP 12, double width") << bytes({ESC, ' ', 12, GS, '!', 0x10}) + "HH\n" << 1 << 0 << 96 - 24;
    QTest::newRow("GS L 120") << bytes({GS, 'L', 120, 0}) + "HH\n" << 1 << 120 << 144;
    QTest::newRow("GS W 240: 20 columns") << bytes({GS, 'W', 240, 0}) + full + "\n" << 3 << 0 << 240;
    QTest::newRow("GS W 288, centred") << bytes({GS, 'W', 32, 1, ESC, 'a', 1}) + "HH\n" << 1 << 132 << 156;
    QTest::newRow("GS L 100, GS W 200, right") << bytes({GS, 'L', 100, 0, GS, 'W', 200, 0, ESC, 'a', 2}) + "HH\n" << 1
                                               << 276 << 300;
    QTest::newRow("ESC @ resets them") << bytes({GS, 'L', 100, 0, ESC, ' ', 5, ESC, '{', 1, ESC, '@'}) + "HH\n" << 1
                                       << 0 << 24;
    // Turned 180°: a left-aligned line ends up at the paper's right edge.
    QTest::newRow("ESC { 1") << bytes({ESC, '{', 1}) + "HH\n" << 1 << 552 << 576;
    // Turned 90°, a character spans the line with its 24-dot height, an H's
    // ink from its cap height to its baseline (about dots 5 to 18 of 24).
    QTest::newRow("ESC V 1: 24 columns") << bytes({ESC, 'V', 1}) + full + "\n" << 2 << 2 << 575;
    QTest::newRow("ESC V 1, centred") << bytes({ESC, 'V', 1, ESC, 'a', 1}) + "HH\n" << 1 << 266 << 311;
}

void TestReceiptRenderer::faithfulPrintArea()
{
    QFETCH(QByteArray, print);
    QFETCH(int, rows);
    QFETCH(int, inkFrom);
    QFETCH(int, inkTo);
    const QImage image = faithfulPrintout(print);
    QCOMPARE(image.height(), rows * 30);
    const auto [first, last] = inkSpan(image, 0, 24);
    QVERIFY2(first >= inkFrom && first <= inkFrom + 4, qPrintable(QString::number(first)));
    QVERIFY2(last < inkTo && last >= inkTo - 5, qPrintable(QString::number(last)));
}

// Upside-down, a T's bar is at the bottom of its cell, as the paper shows
// it before it is turned to be read.
void TestReceiptRenderer::faithfulUpsideDown()
{
    const QImage upright = faithfulPrintout("T\n");
    const QImage turned = faithfulPrintout(bytes({ESC, '{', 1}) + "T\n" + bytes({ESC, '{', 0}) + "T\n");
    QCOMPARE(turned.height(), 60);
    // The upright T: its bar in the top half of the cell, across it.
    int widest = 0, bar = -1;
    for (int y = 0; y < 24; ++y) {
        int count = 0;
        for (int x = 0; x < 12; ++x)
            count += upright.constScanLine(y)[x] < 128;
        if (count > widest) {
            widest = count;
            bar = y;
        }
    }
    QVERIFY(bar >= 0 && bar < 12);
    // Turned, every dot of it stands where a half turn of the paper's width
    // puts it; the next line, after ESC { 0, is the upright one again.
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
            QCOMPARE(turned.constScanLine(23 - y)[575 - x], upright.constScanLine(y)[x]);
            QCOMPARE(turned.constScanLine(30 + y)[x], upright.constScanLine(y)[x]);
        }
    }
}

// Turned 90° clockwise (ESC V), each dot of a T's cell stands where a
// quarter turn puts it, in a cell 24 dots wide and 12 high; double width
// then enlarges it along the paper, and underline leaves it alone.
void TestReceiptRenderer::faithfulRotated()
{
    const QImage upright = faithfulPrintout("T\n");
    const QImage turned = faithfulPrintout(bytes({ESC, 'V', 1}) + "T\n");
    QCOMPARE(turned.height(), 30);
    int differing = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x)
            differing += (turned.constScanLine(x)[23 - y] < 128) != (upright.constScanLine(y)[x] < 128);
    }
    // Outlines turned by the painter may differ from the upright ones by
    // a dot at a stroke's edge, no more.
    QVERIFY2(differing <= 6, qPrintable(QString::number(differing)));
    QVERIFY(inked(turned, 0, 24, 0, 12));
    QVERIFY(!inked(turned, 24, 576, 0, 30));
    QVERIFY(!inked(turned, 0, 576, 12, 30));

    const QImage wide = faithfulPrintout(bytes({ESC, 'V', 1, GS, '!', 0x10}) + "T\n");
    QVERIFY(inked(wide, 0, 24, 12, 24));
    QVERIFY(!inked(wide, 24, 576, 0, 30));
    const QImage underlined = faithfulPrintout(bytes({ESC, 'V', 1, ESC, '-', 1}) + "T\n");
    QCOMPARE(underlined, turned);
}

// Every QR code and bar code a POS sent, read back from the printout by a
// scanner program to the data it was sent with.
void TestReceiptRenderer::printedSymbolsScan_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<Emulation>("emulation");
    const QStringList receipt{QStringLiteral("EAN-13:4006381333931"), QStringLiteral("QR-Code:https://divira.az/r/1234")};
    for (const char *client : {"node-thermal-printer", "receipt-printer-encoder", "esc-pos-encoder", "receiptline", "escpos"}) {
        QFile capture(QStringLiteral(QUILLET_TEST_DATA "/clients/%1.bin").arg(QLatin1String(client)));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        QTest::newRow(client) << capture.readAll() << QString::fromLatin1(client == std::string_view("escpos") ? "PC857" : "")
                              << receipt << Emulation::escpos;
    }
    // On a Star printer. node-thermal-printer's Star QR code leaves out the
    // command that stores its data (ESC GS y D 1 m): a Star printer prints
    // the URL as text and then no QR code, so only the bar code is read.
    for (const char *client :
         {"star-node-thermal-printer", "star-line-receipt-printer-encoder", "star-prnt-receipt-printer-encoder",
          "star-receiptline"}) {
        QFile capture(QStringLiteral(QUILLET_TEST_DATA "/clients/%1.bin").arg(QLatin1String(client)));
        QVERIFY(capture.open(QIODevice::ReadOnly));
        QTest::newRow(client) << capture.readAll() << QStringLiteral("PC857")
                              << (client == std::string_view("star-node-thermal-printer") ? receipt.mid(0, 1) : receipt)
                              << Emulation::star;
    }
    const QByteArray starBar = QByteArray("\x1b" "b") + char(6) + char(2) + char(1) + char(80) + "QUILLET-42" + char(0x1E);
    QTest::newRow("Star CODE128") << starBar << QString() << QStringList{QStringLiteral("CODE-128:QUILLET-42")}
                                  << Emulation::star;
    const QByteArray module2 = bytes({GS, 'w', 2, GS, 'h', 80});
    QTest::newRow("CODE128 set B") << module2 + bytes({GS, 'k', 73, 14, '{', 'B'}) + "012345678901" << QString()
                                   << QStringList{QStringLiteral("CODE-128:012345678901")} << Emulation::escpos;
    QTest::newRow("CODE128 set C") << module2 + bytes({GS, 'k', 73, 8, '{', 'C', 1, 23, 45, 67, 89, 1}) << QString()
                                   << QStringList{QStringLiteral("CODE-128:012345678901")} << Emulation::escpos;
    QTest::newRow("CODE128 sets A, B, C")
        << module2 + bytes({GS, 'k', 73, 15, '{', 'A', 'Q', '{', 'B', 'a', 'b', '{', 'S', 0x0D, '{', 'C', 12, 34, 56})
        << QString() << QStringList{QStringLiteral("CODE-128:Qab\r123456")} << Emulation::escpos;
    const QByteArray url = "https://divira.az/r/1234";
    QTest::newRow("ESC Z version 4") << bytes({ESC, 'Z', 4, 'M', 4, int(url.size()), 0}) + url + "\n" << QString()
                                     << QStringList{"QR-Code:" + QString::fromLatin1(url)} << Emulation::escpos;
}

void TestReceiptRenderer::printedSymbolsScan()
{
    if (!scannerAvailable())
        QSKIP("zbarimg (Debian's zbar-tools) is not installed");
    QFETCH(QByteArray, print);
    QFETCH(QString, codePage);
    QFETCH(QStringList, symbols);
    QFETCH(Emulation, emulation);
    PrintStream stream(PrinterProfile::faithful, codePage, 80, emulation);
    stream.feed(print);
    const QByteArray png = receiptPng(*stream.finish(), 80);
    QCOMPARE(scannedSymbols(png), symbols);
}

QTEST_MAIN(TestReceiptRenderer)
#include "tst_receipt_renderer.moc"
