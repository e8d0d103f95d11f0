#include "decode/print_stream.h"
#include "decode/star_decoder.h"
#include "escpos_bytes.h"
#include "line_text.h"
#include "model/ticket_json.h"
#include "render/receipt_renderer.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

constexpr int RS = 0x1E;

TicketPtr star(const QByteArray &input, const QString &codePage = QString(), QList<PrinterQuery> *queries = nullptr,
               Emulation emulation = Emulation::star)
{
    PrintStream stream(PrinterProfile::faithful, codePage, 80, emulation);
    if (queries)
        stream.setQueryHandler([queries](const PrinterQuery &query) { queries->append(query); });
    stream.feed(input);
    return stream.finish();
}

QByteArray capture(const QString &name)
{
    QFile file(QStringLiteral(QUILLET_TEST_DATA "/clients/%1.bin").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString styleText(const TextSpan &style)
{
    return QStringLiteral("%1%2%3%4x%5%6")
        .arg(QChar(style.bold ? u'B' : u'-'))
        .arg(QChar(style.underline ? u'U' : u'-'))
        .arg(QChar(style.inverted ? u'I' : u'-'))
        .arg(style.widthScale)
        .arg(style.heightScale)
        .arg(QChar::fromLatin1(style.font));
}

} // namespace

class TestStarDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientReceipts_data();
    void clientReceipts();
    void commandLengths_data();
    void commandLengths();
    void styles_data();
    void styles();
    void colours_data();
    void colours();
    void upperline();
    void alignmentAndSpacing();
    void codePages_data();
    void codePages();
    void pictures_data();
    void pictures();
    void symbols_data();
    void symbols();
    void rasterFeedsAndBounds();
    void drawerBuzzerAndStatus();
    void cancelAndInitialize();
    void endsInsideACommand_data();
    void endsInsideACommand();
    void anySplitDecodesAlike();
};

// The restaurant receipt of tests/clients/make-captures.js on a Star printer.
void TestStarDecoder::clientReceipts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("titleWidth");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<int>("pictures"); // logo, QR code, bar code
    QTest::addColumn<QSize>("barcode");
    QTest::addColumn<bool>("qrCommand"); // the QR code printed by Star's QR commands, not as a picture
    const QStringList head{QStringLiteral("DIVIRA RESTORAN"), QStringLiteral("ÇEK"), QStringLiteral("Çay x2 3.00"),
                           QStringLiteral("Şiş kebab 12.50"), QStringLiteral("Gül suyu 2.00")};
    const QString box(48, u'─');
    // node-thermal-printer sends ESC i 1 0 then ESC i 0 1 for "double height
    // and width": the second replaces the first. Its QR code lacks the
    // command that stores the data, so the data prints as text after CAN,
    // which also sets the code page back to the printer's own (PC437 here):
    // the last line's ş is PC437's ƒ, as on paper.
    QTest::newRow("node-thermal-printer")
        << "star-node-thermal-printer"
        << head + QStringList{QString(48, u'-'), QStringLiteral("TOPLAM 17.50"), QStringLiteral("https://divira.az/r/1234"),
                              QStringLiteral("4006381333931"), QStringLiteral("Teƒekkürler!")}
        << 2 << 1 << 2 << QSize(95 * 3, 80) << false;
    for (const char *file : {"star-line-receipt-printer-encoder", "star-prnt-receipt-printer-encoder"}) {
        QTest::newRow(file) << file
                            << head + QStringList{box, QStringLiteral("TOPLAM 17.50"), QStringLiteral("Teşekkürler!")}
                            << 2 << 2 << 3 << QSize(95 * 3, 80) << true;
    }
    // receiptline places its columns with ESC GS A and ESC GS R, spaces
    // characters with ESC SP '0' (none), draws its own QR code as a picture
    // and asks for the bar code's text under it (module 2, 72 dots high).
    QTest::newRow("receiptline") << "star-receiptline"
                                 << head + QStringList{box, QStringLiteral("TOPLAM 17.50"),
                                                       QStringLiteral("4006381333931"), QStringLiteral("Teşekkürler!")}
                                 << 2 << 2 << 3 << QSize(95 * 2, 72) << false;
}

void TestStarDecoder::clientReceipts()
{
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    QFETCH(int, titleWidth);
    QFETCH(int, titleHeight);
    QFETCH(int, pictures);
    QFETCH(QSize, barcode);
    QFETCH(bool, qrCommand);
    const QByteArray print = capture(file);
    QVERIFY(!print.isEmpty());
    const TicketPtr ticket = star(print);
    QCOMPARE(printed(*ticket), lines);
    QVERIFY(styleOf(*ticket, QStringLiteral("DIVIRA")).bold);
    QVERIFY(styleOf(*ticket, QStringLiteral("TOPLAM")).bold);
    QVERIFY(!styleOf(*ticket, QStringLiteral("Gül")).bold);
    QCOMPARE(styleOf(*ticket, QStringLiteral("Gül")).spacing, 0);
    const TextSpan title = styleOf(*ticket, QStringLiteral("ÇEK"));
    QCOMPARE(title.widthScale, titleWidth);
    QCOMPARE(title.heightScale, titleHeight);
    QCOMPARE(ticket->rasters().size(), pictures);
    // The 96 × 48 logo: two 24-dot bands that abut under ESC 0 (3 mm).
    QCOMPARE(QSize(ticket->rasters()[0].width(), ticket->rasters()[0].height()), QSize(96, 48));
    // EAN-13: 95 modules.
    QCOMPARE(QSize(ticket->rasters().last().width(), ticket->rasters().last().height()), barcode);
    if (qrCommand) {
        const RasterImage &qr = ticket->rasters()[1];
        QCOMPARE(qr.width(), qr.height());
        QVERIFY(ticket->notes().contains(QStringLiteral("QR: https://divira.az/r/1234")));
    }
    QVERIFY(ticket->notes().contains(QStringLiteral("EAN13: 4006381333931")));
    // receiptline ends with ESC GS ETX, which this printer does not answer.
    for (const QString &note : ticket->notes()) {
        QVERIFY2(!note.startsWith(u"Naməlum") || note == u"Naməlum əmr ötürüldü: ESC GS 0x03", qPrintable(note));
    }
    QVERIFY(ticket->cut());
}

// Every command taken at its true length: the x after it is the only text.
void TestStarDecoder::commandLengths_data()
{
    QTest::addColumn<QByteArray>("command");
    const auto row = [](const char *name, const QByteArray &command) { QTest::newRow(name) << command; };
    row("ESC @", bytes({ESC, '@'}));
    row("ESC E / ESC F", bytes({ESC, 'E', ESC, 'F'}));
    row("ESC - n", bytes({ESC, '-', '1'}));
    row("ESC _ n", bytes({ESC, '_', 1}));
    row("ESC 4 / ESC 5", bytes({ESC, '4', ESC, '5'}));
    row("ESC W n / ESC h n", bytes({ESC, 'W', 2, ESC, 'h', '3'}));
    row("ESC i n1 n2", bytes({ESC, 'i', 1, 1}));
    row("ESC SO / ESC DC4", bytes({ESC, 0x0E, ESC, 0x14}));
    row("SO / DC4 / SI / DC2", bytes({0x0E, 0x14, 0x0F, 0x12}));
    row("ESC R n", bytes({ESC, 'R', 2}));
    row("ESC / n", bytes({ESC, '/', 1}));
    row("ESC SP n", bytes({ESC, ' ', 3}));
    row("ESC M, ESC P, ESC :", bytes({ESC, 'M', ESC, 'P', ESC, ':'}));
    row("ESC RS F n", bytes({ESC, RS, 'F', 1}));
    row("ESC RS a n", bytes({ESC, RS, 'a', 1}));
    row("ESC GS t n", bytes({ESC, GS, 't', 12}));
    row("ESC GS a n", bytes({ESC, GS, 'a', 1}));
    row("ESC GS A n1 n2", bytes({ESC, GS, 'A', 24, 0}));
    row("ESC GS R n1 n2", bytes({ESC, GS, 'R', 24, 0}));
    row("ESC GS ETX s n1 n2", bytes({ESC, GS, 0x03, 'a', 'b', 'c'}));
    row("ESC 0, ESC 1, ESC z n", bytes({ESC, '0', ESC, '1', ESC, 'z', 1}));
    row("ESC J n, ESC I n, ESC a n", bytes({ESC, 'J', 4, ESC, 'I', 8, ESC, 'a', 1}));
    row("ESC 3 n, ESC y n", bytes({ESC, '3', 36, ESC, 'y', 10}));
    row("ESC C n, ESC C 0 n", bytes({ESC, 'C', 20, ESC, 'C', 0, 5}));
    row("ESC l n, ESC Q n", bytes({ESC, 'l', 2, ESC, 'Q', 40}));
    row("ESC D n… NUL", bytes({ESC, 'D', 8, 16, 24, 0}));
    row("ESC B n… NUL", bytes({ESC, 'B', 2, 4, 0}));
    row("ESC d n", bytes({ESC, 'd', 3}));
    row("ESC BEL n1 n2", bytes({ESC, 0x07, 11, 55}));
    row("ESC ACK SOH", bytes({ESC, 0x06, 0x01}));
    row("ESC FS p n m", bytes({ESC, FS, 'p', 1, 0}));
    row("ESC GS BEL m t1 t2", bytes({ESC, GS, 0x07, 1, 20, 20}));
    row("ESC GS EM DC1 m n1 n2", bytes({ESC, GS, 0x19, 0x11, 1, 2, 3}));
    row("ESC GS y S 0 n", bytes({ESC, GS, 'y', 'S', '0', 2}));
    row("ESC GS y D 1 m nL nH d", bytes({ESC, GS, 'y', 'D', '1', 0, 3, 0, 'a', 'b', 'c'}));
    row("ESC GS x S 0 n p1 p2", bytes({ESC, GS, 'x', 'S', '0', 0, 1, 2}));
    row("ESC GS x D nL nH d", bytes({ESC, GS, 'x', 'D', 2, 0, 'a', 'b'}));
    row("ESC GS ) U pL pH fn m", bytes({ESC, GS, ')', 'U', 2, 0, '0', 1}));
    row("ESC K n 0 d", bytes({ESC, 'K', 2, 0, 0xFF, 0x81}));
    row("ESC L n1 n2 d", bytes({ESC, 'L', 2, 0, 0xFF, 0x81}));
    row("ESC X n1 n2 d", bytes({ESC, 'X', 1, 0, 1, 2, 3}));
    row("ESC k n1 n2 d", bytes({ESC, 'k', 1, 0}) + QByteArray(24, '\x55'));
    row("ESC GS S m x y n d", bytes({ESC, GS, 'S', 1, 1, 0, 2, 0, 0, 0xF0, 0x0F}));
    row("ESC b … RS", bytes({ESC, 'b', 4, 1, 2, 40}) + "CODE39" + bytes({RS}));
    row("raster mode", bytes({ESC, '*', 'r', 'A', 'b', 1, 0, 0xFF, ESC, '*', 'r', 'Y', '5', 0, ESC, '*', 'r', 'B'}));
    row("ESC * r settings", bytes({ESC, '*', 'r', 'P', '0', 0, ESC, '*', 'r', 'm', 'l', '1', '0', 0}));
    row("an unknown ESC", bytes({ESC, 0x01}));
}

void TestStarDecoder::commandLengths()
{
    QFETCH(QByteArray, command);
    const TicketPtr ticket = star(command + "x\n");
    QCOMPARE(printed(*ticket), QStringList{QStringLiteral("x")});
}

void TestStarDecoder::styles_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("style"); // bold underline inverted WxH font
    QTest::newRow("ESC E") << bytes({ESC, 'E'}) << "B--1x1A";
    QTest::newRow("ESC E, ESC F") << bytes({ESC, 'E', ESC, 'F'}) << "---1x1A";
    QTest::newRow("ESC - 1") << bytes({ESC, '-', 1}) << "-U-1x1A";
    QTest::newRow("ESC - '0'") << bytes({ESC, '-', 1, ESC, '-', '0'}) << "---1x1A";
    QTest::newRow("ESC 4: highlight") << bytes({ESC, '4'}) << "--I1x1A";
    QTest::newRow("ESC 5") << bytes({ESC, '4', ESC, '5'}) << "---1x1A";
    QTest::newRow("ESC i 5 5: 6 × 6") << bytes({ESC, 'i', 5, 5}) << "---6x6A";
    QTest::newRow("ESC i 1 0: double height") << bytes({ESC, 'i', 1, 0}) << "---1x2A";
    QTest::newRow("ESC i 1 0, then 0 1") << bytes({ESC, 'i', 1, 0, ESC, 'i', 0, 1}) << "---2x1A";
    QTest::newRow("ESC W '2'") << bytes({ESC, 'W', '2'}) << "---3x1A";
    QTest::newRow("ESC h 3") << bytes({ESC, 'h', 3}) << "---1x4A";
    QTest::newRow("SO") << bytes({0x0E}) << "---2x1A";
    QTest::newRow("SO, DC4") << bytes({0x0E, 0x14}) << "---1x1A";
    QTest::newRow("ESC SO") << bytes({ESC, 0x0E}) << "---1x2A";
    QTest::newRow("ESC RS F 1: font B") << bytes({ESC, RS, 'F', 1}) << "---1x1B";
    QTest::newRow("ESC @ resets") << bytes({ESC, 'E', ESC, 'i', 2, 2, ESC, '@'}) << "---1x1A";
}

void TestStarDecoder::styles()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, style);
    const TicketPtr ticket = star(command + "text\n");
    QCOMPARE(styleText(styleOf(*ticket, QStringLiteral("text"))), style);
}

// Highlight is white on black on a thermal printer and red on a two-colour
// impact printer; a thermal printer prints red on two-colour paper, in its
// two-colour mode. On the paper too.
void TestStarDecoder::colours_data()
{
    QTest::addColumn<Emulation>("emulation");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("colour");
    QTest::newRow("thermal: ESC 4") << Emulation::star << bytes({ESC, '4'}) << true << 1;
    QTest::newRow("impact: ESC 4") << Emulation::starImpact << bytes({ESC, '4'}) << false << 2;
    QTest::newRow("impact: ESC 4, ESC 5") << Emulation::starImpact << bytes({ESC, '4', ESC, '5'}) << false << 1;
    QTest::newRow("impact: ESC 4, ESC @") << Emulation::starImpact << bytes({ESC, '4', ESC, '@'}) << false << 1;
    QTest::newRow("impact: ESC 4, CAN") << Emulation::starImpact << bytes({ESC, '4', 0x18}) << false << 1;
    QTest::newRow("two-colour paper: red") << Emulation::star << bytes({ESC, RS, 'C', 1, ESC, RS, 'c', '1'}) << false
                                           << 2;
    QTest::newRow("red outside the mode") << Emulation::star << bytes({ESC, RS, 'c', 1}) << false << 1;
    QTest::newRow("red after ESC @ and CAN")
        << Emulation::star << bytes({ESC, RS, 'C', '1', ESC, RS, 'c', 1, ESC, '@', 0x18}) << false << 2;
    QTest::newRow("red, black again") << Emulation::star << bytes({ESC, RS, 'C', 1, ESC, RS, 'c', 1, ESC, RS, 'c', 0})
                                      << false << 1;
    QTest::newRow("red, mode cancelled") << Emulation::star
                                         << bytes({ESC, RS, 'C', 1, ESC, RS, 'c', 1, ESC, RS, 'C', 0}) << false << 1;
}

void TestStarDecoder::colours()
{
    QFETCH(Emulation, emulation);
    QFETCH(QByteArray, command);
    QFETCH(bool, inverted);
    QFETCH(int, colour);
    const TicketPtr ticket = star(bytes({ESC, 'i', 1, 1}) + command + "SOUP\n", QString(), nullptr, emulation);
    const TextSpan style = styleOf(*ticket, QStringLiteral("SOUP"));
    QCOMPARE(style.inverted, inverted);
    QCOMPARE(style.colour, colour);

    int red = 0;
    int black = 0;
    const QImage paper = ReceiptRenderer().render(*ticket).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < paper.height(); ++y) {
        for (int x = 0; x < paper.width(); ++x) {
            const QColor dot = paper.pixelColor(x, y);
            red += dot.red() > 150 && dot.green() < 80;
            black += dot.red() < 80 && dot.green() < 80;
        }
    }
    QCOMPARE(red > 0, colour == 2);
    QCOMPARE(black > 0, colour == 1);
}

// ESC _ draws a 2-dot line over the characters, never over a tab's gap;
// JSON carries "upperline" only where it is.
void TestStarDecoder::upperline()
{
    const TicketPtr ticket = star(bytes({ESC, '_', 1}) + "ab\tc" + bytes({ESC, '_', '0'}) + "d\n");
    const DecodedLine &line = ticket->lines().first();
    QCOMPARE(line.text(), QStringLiteral("ab      cd"));
    QCOMPARE(line.spans().size(), 4);
    QVERIFY(line.spans()[0].upperline);  // ab
    QVERIFY(!line.spans()[1].upperline); // the tab's gap
    QVERIFY(line.spans()[2].upperline);  // c
    QVERIFY(!line.spans()[3].upperline); // d
    const auto json = nlohmann::json::parse(ticketJson(*ticket));
    QCOMPARE(json["lines"][0]["spans"][0]["upperline"].get<bool>(), true);
    QVERIFY(!json["lines"][0]["spans"][1].contains("upperline"));
    // On the paper: ink in the top two rows over a and b, none over the gap or d.
    const QImage paper = ReceiptRenderer().render(*ticket).convertToFormat(QImage::Format_Grayscale8);
    const auto topInk = [&](int left, int right) {
        int dots = 0;
        for (int y = 0; y < 2; ++y) {
            for (int x = left; x < right; ++x)
                dots += paper.constScanLine(y)[x] < 128;
        }
        return dots;
    };
    QCOMPARE(topInk(0, 24), 48);
    QCOMPARE(topInk(24, 96), 0);
    QCOMPARE(topInk(96, 108), 24);
    QCOMPARE(topInk(108, 120), 0);
}

void TestStarDecoder::alignmentAndSpacing()
{
    const TicketPtr ticket = star(bytes({ESC, GS, 'a', 1}) + "C\n" + bytes({ESC, GS, 'a', '2'}) + "R\n"
                                  + bytes({ESC, GS, 'a', 0, ESC, '0'}) + "L\n" + bytes({ESC, 'z', 1}) + "M\n"
                                  + bytes({ESC, 'J', 10}) + "N\n" + bytes({ESC, 'I', 10}) + "O\n"
                                  + bytes({ESC, ' ', 3}) + "ab\tc\n");
    // Each line's text, alignment and feed; ESC J n and ESC I n alone feed
    // blank paper: n/4 mm (2n dots) and n/8 mm (n dots).
    QStringList seen;
    for (const DecodedLine &line : ticket->lines())
        seen.append(QStringLiteral("%1 %2 %3").arg(line.text(), line.align()).arg(line.feed()));
    // The line feed: 4 mm (32 dots) by default, ESC 0 3 mm, ESC z 1 4 mm.
    QCOMPARE(seen, (QStringList{QStringLiteral("C center 32"), QStringLiteral("R right 32"), QStringLiteral("L left 24"),
                                QStringLiteral("M left 32"), QStringLiteral(" left 20"), QStringLiteral("N left 32"),
                                QStringLiteral(" left 10"), QStringLiteral("O left 32"),
                                QStringLiteral("ab      c left 32")}));
    // ESC SP n: n white dots after each character; '0' to '9' are 0 to 9.
    QCOMPARE(ticket->lines().last().spacing(), 3);
    QCOMPARE(star(bytes({ESC, ' ', '2'}) + "d\n")->lines().first().spacing(), 2);
    QCOMPARE(star(bytes({ESC, ' ', 3, ESC, ' ', '0'}) + "d\n")->lines().first().spacing(), 0);
    // With text in the line, ESC J prints it and feeds exactly.
    const TicketPtr fed = star("A" + bytes({ESC, 'J', 40}) + "B\n");
    QCOMPARE(fed->lines().first().feed(), 80);
}

void TestStarDecoder::codePages_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noted");
    QTest::newRow("power-on PC437") << QByteArray("\x9f\n") << QStringLiteral("ƒ") << false;
    QTest::newRow("12: PC857") << bytes({ESC, GS, 't', 12, 0x9F, 0x81, '\n'}) << QStringLiteral("şü") << false;
    QTest::newRow("32: WPC1252") << bytes({ESC, GS, 't', 32, 0x80, '\n'}) << QStringLiteral("€") << false;
    QTest::newRow("34: WPC1251") << bytes({ESC, GS, 't', 34, 0xC4, '\n'}) << QStringLiteral("Д") << false;
    QTest::newRow("1: PC437 again") << bytes({ESC, GS, 't', 12, ESC, GS, 't', 1, 0x9F, '\n'}) << QStringLiteral("ƒ")
                                    << false;
    QTest::newRow("unknown 99") << bytes({ESC, GS, 't', 99, 'a', '\n'}) << QStringLiteral("a") << true;
    QTest::newRow("ESC R 2: Germany") << bytes({ESC, 'R', 2, 0x40, '\n'}) << QStringLiteral("§") << false;
    QTest::newRow("StarPRNT UTF-8") << bytes({ESC, GS, ')', 'U', 2, 0, '0', 1}) + "Şəki\n" << QStringLiteral("Şəki")
                                    << false;
}

void TestStarDecoder::codePages()
{
    QFETCH(QByteArray, print);
    QFETCH(QString, text);
    QFETCH(bool, noted);
    const TicketPtr ticket = star(print);
    QCOMPARE(printed(*ticket), QStringList{text});
    QCOMPARE(!ticket->notes().filter(u"ESC GS t").isEmpty(), noted);
}

// Bit images and raster graphics where they stand, one pixel a dot.
void TestStarDecoder::pictures_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("firstRow");
    // ESC K: 24 dots a byte, each bit three dots tall and the column three wide.
    QTest::newRow("ESC K") << bytes({ESC, 'K', 2, 0, 0x80, 0x01, '\n'}) << QSize(6, 24) << bytes({0xE0});
    QTest::newRow("ESC L") << bytes({ESC, 'L', 2, 0, 0x80, 0x80, '\n'}) << QSize(2, 24) << bytes({0xC0});
    QTest::newRow("ESC X") << bytes({ESC, 'X', 2, 0, 0x80, 0, 0, 0, 0, 1, '\n'}) << QSize(2, 24) << bytes({0x80});
    QTest::newRow("ESC k") << bytes({ESC, 'k', 1, 0, 0xA5}) + QByteArray(23, '\0') + "\n" << QSize(8, 24)
                           << bytes({0xA5});
    QTest::newRow("ESC GS S") << bytes({ESC, GS, 'S', 1, 2, 0, 3, 0, 0, 0xF0, 0x0F, 0, 0, 0xFF, 0xFF}) << QSize(16, 3)
                              << bytes({0xF0, 0x0F});
    QTest::newRow("raster mode") << bytes({ESC, '*', 'r', 'A', 'b', 2, 0, 0xAA, 0x55, 'b', 1, 0, 0xFF, ESC, '*', 'r',
                                           'B'})
                                 << QSize(16, 2) << bytes({0xAA, 0x55});
}

void TestStarDecoder::pictures()
{
    QFETCH(QByteArray, print);
    QFETCH(QSize, size);
    QFETCH(QByteArray, firstRow);
    // Under ESC 0 a band's line feed is its own height: no white rows below.
    const TicketPtr ticket = star(bytes({ESC, '0'}) + print + "x\n");
    QCOMPARE(ticket->rasters().size(), 1);
    const RasterImage &picture = ticket->rasters().first();
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    QCOMPARE(picture.data().left(firstRow.size()), firstRow);
    QCOMPARE(printed(*ticket), QStringList{QStringLiteral("x")});
}

void TestStarDecoder::symbols_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("width"); // of the picture; 0: not measured; -1: a note only
    const QByteArray url = "https://divira.az";
    const QByteArray qr = bytes({ESC, GS, 'y', 'S', '0', 2, ESC, GS, 'y', 'S', '1', 1, ESC, GS, 'y', 'S', '2', 4, ESC,
                                 GS, 'y', 'D', '1', 0, int(url.size()), 0})
                          + url;
    QTest::newRow("QR code, cell 4") << qr + bytes({ESC, GS, 'y', 'P'}) << "QR: https://divira.az" << 25 * 4;
    QTest::newRow("QR code stored, not printed") << qr << QString() << 0;
    QTest::newRow("QR code printed without data") << bytes({ESC, GS, 'y', 'P'}) << QString() << 0;
    QTest::newRow("EAN-13, module 2") << bytes({ESC, 'b', 3, 2, 1, 50}) + "4006381333931" + bytes({RS})
                                      << "EAN13: 4006381333931" << 95 * 2;
    QTest::newRow("UPC-A") << bytes({ESC, 'b', '1', '1', '2', 50}) + "01234567890" + bytes({RS}) << "UPC-A: 01234567890"
                           << 95 * 3;
    QTest::newRow("CODE39, narrow 2") << bytes({ESC, 'b', 4, 1, 1, 50}) + "AB" + bytes({RS}) << "CODE39: AB" << 0;
    QTest::newRow("CODE128") << bytes({ESC, 'b', 6, 1, 1, 50}) + "Kassa" + bytes({RS}) << "CODE128: Kassa" << 0;
    QTest::newRow("type out of range: discarded") << bytes({ESC, 'b', 9, 1, 1, 50}) + "123" + bytes({RS}) << QString()
                                                  << 0;
    // Data the type cannot hold is not printed, and what it holds (an ESC
    // here) never acts as a command.
    QTest::newRow("EAN-13 of 5 digits") << bytes({ESC, 'b', 3, 2, 1, 50}) + "12345" + bytes({RS})
                                        << "EAN13 — çəkilmədi (simvol sayı yanlışdır (5))" << -1;
    QTest::newRow("UPC-A with an ESC") << bytes({ESC, 'b', 1, 1, 1, 50}) + "0123456789" + bytes({ESC, 'E', RS})
                                       << "UPC-A — çəkilmədi (icazəsiz simvol 0x1b)" << -1;
    QTest::newRow("ITF of 3 digits: a 0 before") << bytes({ESC, 'b', 5, 1, 1, 50}) + "123" + bytes({RS})
                                                 << "ITF: 0123" << 0;
    QTest::newRow("height 0: discarded") << bytes({ESC, 'b', 3, 1, 1, 0}) + "4006381333931" + bytes({RS}) << QString()
                                         << 0;
    QTest::newRow("PDF417") << bytes({ESC, GS, 'x', 'D', 4, 0}) + "Menu" + bytes({ESC, GS, 'x', 'P'}) << "2D kod (PDF417): Menu"
                            << -1;
}

void TestStarDecoder::symbols()
{
    QFETCH(QByteArray, print);
    QFETCH(QString, note);
    QFETCH(int, width);
    const TicketPtr ticket = star(print + "x\n");
    QCOMPARE(printed(*ticket).last(), QStringLiteral("x"));
    QVERIFY(!ticket->lines().last().bold());
    if (note.isEmpty()) {
        QCOMPARE(ticket->rasters().size(), 0);
        return;
    }
    QVERIFY2(!ticket->notes().filter(note).isEmpty(), qPrintable(ticket->notes().join(u'|')));
    QCOMPARE(ticket->rasters().size(), width < 0 ? 0 : 1);
    if (width > 0)
        QCOMPARE(ticket->rasters().first().width(), width);
}

// In raster mode ESC * r Y n feeds n dots of blank paper between pictures;
// however many a print asks for, it stays a feed, never a picture's rows.
void TestStarDecoder::rasterFeedsAndBounds()
{
    const QByteArray row = bytes({'b', 64, 0}) + QByteArray(64, '\xFF');
    const QByteArray feed = bytes({ESC, '*', 'r', 'Y', '4', '0', '0', 0});
    const TicketPtr fed = star(bytes({ESC, '*', 'r', 'A'}) + row + feed + row + bytes({ESC, '*', 'r', 'B'}));
    QCOMPARE(fed->rasters().size(), 2);
    QCOMPARE(fed->rasters()[0].height(), 1);
    QCOMPARE(fed->rasters()[1].height(), 1);
    // 400 dots: ESC J of 255 and of 145 dots between them.
    int blank = 0;
    for (const DecodedLine &line : fed->lines())
        blank += line.text().isEmpty() ? line.feed() : 0;
    QVERIFY2(blank >= 400, qPrintable(QString::number(blank)));

    QByteArray hostile = bytes({ESC, '*', 'r', 'A'});
    for (int i = 0; i < 2000; ++i)
        hostile += bytes({'b', 0, 2}) + QByteArray(512, '\x01') + bytes({ESC, '*', 'r', 'Y', '4', '0', '0', '0', '0', 0});
    const TicketPtr bounded = star(hostile);
    qsizetype pictureBytes = 0;
    for (const RasterImage &picture : bounded->rasters())
        pictureBytes += picture.data().size();
    QVERIFY2(pictureBytes <= hostile.size(), qPrintable(QString::number(pictureBytes)));
}

void TestStarDecoder::drawerBuzzerAndStatus()
{
    QList<PrinterQuery> queries;
    const TicketPtr ticket = star(bytes({0x07, ESC, 0x06, 0x01, 0x1A, ESC, GS, 0x07, 1, 20, 20, 0x05, 0x04, 0x17,
                                         ESC, RS, 'E', 0, 0x18, ESC, RS, 'a', '1'})
                                      + "x\n",
                                  QString(), &queries);
    using Kind = PrinterQuery::Kind;
    QCOMPARE(queries, (QList<PrinterQuery>{{Kind::drawerKick, 0}, {Kind::starStatus, 0}, {Kind::drawerKick, 1},
                                           {Kind::starRealTime, 0}, {Kind::starRealTime, 1}, {Kind::starEtb, 1},
                                           {Kind::starEtb, 0}, {Kind::starEtb, 0}, {Kind::starAutoStatus, '1'}}));
    QCOMPARE(ticket->notes(), (QStringList{QStringLiteral("Kassa qutusu impulsu"), QStringLiteral("Kassa qutusu impulsu"),
                                           QStringLiteral("Səs siqnalı")}));
}

// CAN throws the line under way away and sets every command back.
void TestStarDecoder::cancelAndInitialize()
{
    const TicketPtr ticket = star(bytes({ESC, 'E', ESC, GS, 'a', 1}) + "gone" + bytes({0x18}) + "kept\n");
    QCOMPARE(printed(*ticket), QStringList{QStringLiteral("kept")});
    QCOMPARE(ticket->lines().first().align(), QStringLiteral("left"));
    QVERIFY(!ticket->lines().first().bold());
}

// A print that ends inside a command prints nothing of it, and nothing is
// read past its end, whatever the memory there holds.
void TestStarDecoder::endsInsideACommand_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("ESC X") << bytes({ESC, 'X'});
    QTest::newRow("ESC L n1") << bytes({ESC, 'L', 2});
    QTest::newRow("ESC K") << bytes({ESC, 'K'});
    QTest::newRow("ESC k") << bytes({ESC, 'k'});
    QTest::newRow("ESC GS A n1") << bytes({ESC, GS, 'A', 100});
    QTest::newRow("ESC GS R") << bytes({ESC, GS, 'R'});
    QTest::newRow("ESC GS S") << bytes({ESC, GS, 'S', 1, 1, 0});
    QTest::newRow("ESC b") << bytes({ESC, 'b', '3'});
}

void TestStarDecoder::endsInsideACommand()
{
    QFETCH(QByteArray, end);
    const QByteArray print = "x\n" + end;
    const QByteArray memory = print + QByteArray(64, '\xff');
    StarDecoder decoder;
    const auto *data = reinterpret_cast<const unsigned char *>(memory.constData());
    QCOMPARE(decoder.walk(data, print.size(), true, -1), print.size());
    const TicketPtr ticket = decoder.finish(print);
    QCOMPARE(printed(*ticket), QStringList{QStringLiteral("x")});
    QVERIFY(ticket->rasters().isEmpty());
    QCOMPARE(ticketJson(*ticket), ticketJson(*star(print)));
}

// However the print is split into chunks, the ticket is the same.
void TestStarDecoder::anySplitDecodesAlike()
{
    for (const char *file : {"star-node-thermal-printer", "star-line-receipt-printer-encoder", "star-receiptline"}) {
        const QByteArray print = capture(QLatin1String(file));
        const std::string whole = ticketJson(*star(print));
        for (const qsizetype chunk : {1, 2, 3, 7, 64}) {
            PrintStream stream(PrinterProfile::faithful, QString(), 80, Emulation::star);
            for (qsizetype at = 0; at < print.size(); at += chunk)
                stream.feed(print.mid(at, chunk));
            QVERIFY2(ticketJson(*stream.finish()) == whole, qPrintable(QStringLiteral("%1 by %2").arg(file).arg(chunk)));
        }
    }
}

QTEST_MAIN(TestStarDecoder)
#include "tst_star_decoder.moc"
