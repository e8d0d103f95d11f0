#include "decode/code_pages.h"
#include "escpos_bytes.h"
#include "line_text.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "model/ticket_json.h"

#include <QFile>
#include <QStringDecoder>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

constexpr int HT_BYTE = 0x09;

TicketPtr faithful(const QByteArray &input, const QString &codePage = QString())
{
    PrintStream stream(PrinterProfile::faithful, codePage);
    stream.feed(input);
    return stream.finish();
}

QStringList texts(const DecodedTicket &ticket)
{
    QStringList out;
    for (const DecodedLine &line : ticket.lines())
        out.append(line.text());
    return out;
}

} // namespace

class TestFaithfulDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientReceipts_data();
    void clientReceipts();
    void commandLengths_data();
    void commandLengths();
    void parameters_data();
    void parameters();
    void spans();
    void tabsAndPositions();
    void codePages_data();
    void codePages();
    void codePageTablesAreIcus();
    void pictures();
    void symbols();
    void secondColourAndBuzzer();
    void barcodesAsPrinted_data();
    void barcodesAsPrinted();
    void qrCodeVersions_data();
    void qrCodeVersions();
    void rotation();
    void unknownCommandsNotedOnce();
    void basicUnchanged();
    void hostileInputStaysBounded();
};

// One receipt (logo, bold centred header, double-size title, items with
// Turkish letters, a rule, the total, QR code, EAN-13, cut) as five npm
// libraries print it; made by tests/clients/make-captures.js.
void TestFaithfulDecoder::clientReceipts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("titleWidth");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<bool>("qrCommand"); // false: the library drew the QR code as a picture itself
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("logoHeight");
    const QString dashes(48, u'-');
    const QString box(48, u'─');
    const QString ean = QStringLiteral("4006381333931");
    const QStringList body{QStringLiteral("DIVIRA RESTORAN"), QStringLiteral("ÇEK"), QStringLiteral("Çay x2 3.00"),
                           QStringLiteral("Şiş kebab 12.50"), QStringLiteral("Gül suyu 2.00")};
    const auto lines = [&](const QString &rule, bool hri) {
        QStringList out = body;
        out << rule << QStringLiteral("TOPLAM 17.50");
        if (hri)
            out << ean;
        out << QStringLiteral("Teşekkürler!");
        return out;
    };
    QTest::newRow("node-thermal-printer") << "node-thermal-printer" << QString() << lines(dashes, true) << 2 << 1
                                          << true << dashes << 48;
    QTest::newRow("receipt-printer-encoder") << "receipt-printer-encoder" << QString() << lines(box, false) << 2 << 2
                                             << true << box << 48;
    // Its logo's two bands with ESC 3 36: 12 white rows under each.
    QTest::newRow("esc-pos-encoder") << "esc-pos-encoder" << QString() << lines(box, false) << 2 << 2 << true << box
                                     << 72;
    QTest::newRow("receiptline") << "receiptline" << QString() << lines(box, true) << 2 << 2 << false << box << 48;
    // escpos sends no ESC t: the printer's own code page decides.
    QTest::newRow("escpos") << "escpos" << QStringLiteral("PC857") << lines(dashes, true) << 2 << 2 << true << dashes
                            << 48;
}

void TestFaithfulDecoder::clientReceipts()
{
    QFETCH(QString, file);
    QFETCH(QString, codePage);
    QFETCH(QStringList, lines);
    QFETCH(int, titleWidth);
    QFETCH(int, titleHeight);
    QFETCH(bool, qrCommand);
    QFETCH(QString, rule);
    QFETCH(int, logoHeight);
    QFile capture(QStringLiteral(QUILLET_TEST_DATA "/clients/%1.bin").arg(file));
    QVERIFY(capture.open(QIODevice::ReadOnly));
    const TicketPtr ticket = faithful(capture.readAll(), codePage);

    // Every line of the receipt, and nothing else on the paper.
    QCOMPARE(printed(*ticket), lines);
    const DecodedLine *header = lineWith(*ticket, QStringLiteral("DIVIRA"));
    QVERIFY(styleOf(*header, QStringLiteral("DIVIRA")).bold);
    const TextSpan title = styleOf(*lineWith(*ticket, QStringLiteral("ÇEK")), QStringLiteral("ÇEK"));
    QCOMPARE(title.widthScale, titleWidth);
    QCOMPARE(title.heightScale, titleHeight);
    QVERIFY(styleOf(*lineWith(*ticket, QStringLiteral("TOPLAM")), QStringLiteral("TOPLAM")).bold);
    QVERIFY(!styleOf(*lineWith(*ticket, QStringLiteral("Gül")), QStringLiteral("Gül")).bold);
    QCOMPARE(lineWith(*ticket, rule.left(4))->text().trimmed(), rule);

    // The logo, the QR code and the bar code as pictures, in that order, at
    // their place: the logo before the header, both codes after the total.
    QCOMPARE(ticket->rasters().size(), 3);
    const RasterImage &logo = ticket->rasters()[0];
    QCOMPARE(QSize(logo.width(), logo.height()), QSize(96, logoHeight));
    QVERIFY(logo.line() <= ticket->lines().indexOf(*header));
    const int total = int(ticket->lines().indexOf(*lineWith(*ticket, QStringLiteral("TOPLAM"))));
    for (qsizetype i = 1; i < 3; ++i) {
        QVERIFY2(ticket->rasters()[i].line() > total, qPrintable(QString::number(i)));
        QCOMPARE(ticket->rasters()[i].align(), QStringLiteral("center"));
    }
    const RasterImage &qr = ticket->rasters()[1];
    QCOMPARE(qr.width(), qr.height());
    QVERIFY(ticket->rasters()[2].width() > 2 * ticket->rasters()[2].height());
    const QString eanNote = ticket->notes().filter(QStringLiteral("EAN13: ")).value(0);
    QVERIFY2(eanNote.startsWith(QStringLiteral("EAN13: 400638133393")), qPrintable(ticket->notes().join(u'|')));
    QCOMPARE(ticket->notes().contains(QStringLiteral("QR: https://divira.az/r/1234")), qrCommand);
    for (const QString &note : ticket->notes())
        QVERIFY2(!note.contains(u"çəkilmədi"), qPrintable(note));
    QVERIFY(ticket->cut());
}

// Commands taken at their true length: the x after them is the only text.
void TestFaithfulDecoder::commandLengths_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("FS ( A") << bytes({FS, '(', 'A', 2, 0, 48, 64});
    QTest::newRow("GS W") << bytes({GS, 'W', 0x40, 0x02});
    QTest::newRow("GS L") << bytes({GS, 'L', 0xC8, 0x3C});
    QTest::newRow("ESC \\") << bytes({ESC, '\\', 0x00, 0x00});
    QTest::newRow("ESC $") << bytes({ESC, '$', 0x00, 0x00});
    QTest::newRow("GS ( E") << bytes({GS, '(', 'E', 3, 0, 1, 73, 78});
    QTest::newRow("GS 8 L") << bytes({GS, '8', 'L', 6, 0, 0, 0, 48, 48, 32, 32, 1, 1});
    QTest::newRow("ESC D") << bytes({ESC, 'D', 8, 16, 24, 0});
    QTest::newRow("ESC & two characters")
        << bytes({ESC, '&', 1, 'A', 'B', 2, 0x41, 0x42, 1, 0x43});
    QTest::newRow("GS *") << bytes({GS, '*', 1, 1, 1, 2, 3, 4, 5, 6, 7, 8});
    QTest::newRow("FS q") << bytes({FS, 'q', 1, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    QTest::newRow("ESC W") << bytes({ESC, 'W', 0, 0, 0, 0, 0x40, 2, 0x20, 3});
    QTest::newRow("GS V 66 n") << bytes({GS, 'V', 66, 'A'});
    QTest::newRow("GS g 0") << bytes({GS, 'g', '0', 0, 'A', 'B'});
    QTest::newRow("DLE DC4 8") << bytes({0x10, 0x14, 8, 1, 3, 20, 1, 6, 2, 8});
    QTest::newRow("ESC c 3") << bytes({ESC, 'c', '3', 'A'});
    QTest::newRow("GS ( k PDF417 options") << bytes({GS, '(', 'k', 3, 0, 48, 65, 'B'});
    QTest::newRow("ESC L page mode, FF") << bytes({ESC, 'L', ESC, 'W', 0, 0, 0, 0, 0x40, 2, 0x20, 3});
}

void TestFaithfulDecoder::commandLengths()
{
    QFETCH(QByteArray, command);
    const TicketPtr ticket = faithful(command + "x\n");
    QCOMPARE(texts(*ticket), QStringList{QStringLiteral("x")});
    QVERIFY2(ticket->notes().isEmpty(), qPrintable(ticket->notes().join(u'|')));
}

// Only the bits that count, and '0'/'1'/'2' as 0/1/2.
void TestFaithfulDecoder::parameters_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("style"); // bold underline inverted WxH font align
    QTest::newRow("ESC E 1") << bytes({ESC, 'E', 1}) << "B--1x1A left";
    QTest::newRow("ESC E 2: bit 0 clear") << bytes({ESC, 'E', 2}) << "---1x1A left";
    QTest::newRow("ESC E '0'") << bytes({ESC, 'E', '0'}) << "---1x1A left";
    QTest::newRow("ESC G 1: double-strike as bold") << bytes({ESC, 'G', 1}) << "B--1x1A left";
    QTest::newRow("ESC - '1'") << bytes({ESC, '-', '1'}) << "-U-1x1A left";
    QTest::newRow("ESC - '0'") << bytes({ESC, '-', '0'}) << "---1x1A left";
    QTest::newRow("ESC - 2") << bytes({ESC, '-', 2}) << "-U-1x1A left";
    QTest::newRow("GS B '0'") << bytes({GS, 'B', '0'}) << "---1x1A left";
    QTest::newRow("GS B 1") << bytes({GS, 'B', 1}) << "--I1x1A left";
    QTest::newRow("ESC ! bits") << bytes({ESC, '!', 0x01 | 0x08 | 0x10 | 0x20 | 0x80}) << "BU-2x2B left";
    QTest::newRow("GS ! 8 x 8") << bytes({GS, '!', 0x77}) << "---8x8A left";
    QTest::newRow("GS ! 2 x 3") << bytes({GS, '!', 0x12}) << "---2x3A left";
    QTest::newRow("ESC M '1'") << bytes({ESC, 'M', '1'}) << "---1x1B left";
    QTest::newRow("ESC a '1'") << bytes({ESC, 'a', '1'}) << "---1x1A center";
    QTest::newRow("ESC a 2") << bytes({ESC, 'a', 2}) << "---1x1A right";
    QTest::newRow("ESC @ resets") << bytes({ESC, 'E', 1, ESC, 'a', 1, ESC, '@'}) << "---1x1A left";
}

void TestFaithfulDecoder::parameters()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, style);
    const TicketPtr ticket = faithful(command + "text\n");
    QCOMPARE(ticket->lines().size(), 1);
    const DecodedLine &line = ticket->lines().first();
    QCOMPARE(line.text(), QStringLiteral("text"));
    const QString seen = QStringLiteral("%1%2%3%4x%5%6 %7")
                             .arg(QChar(line.bold() ? u'B' : u'-'))
                             .arg(QChar(line.underline() ? u'U' : u'-'))
                             .arg(QChar(line.inverted() ? u'I' : u'-'))
                             .arg(line.widthScale())
                             .arg(line.heightScale())
                             .arg(QChar::fromLatin1(line.font()))
                             .arg(line.align());
    QCOMPARE(seen, style);
}

// A style changed within a line gives spans; one changed after the line's
// last character leaves the line in the style of its characters.
void TestFaithfulDecoder::spans()
{
    const TicketPtr ticket = faithful(bytes({ESC, 'E', 1}) + "Cemi" + bytes({ESC, 'E', 0}) + " 12.50\n"
                                      + bytes({ESC, 'E', 1}) + "Başlıq" + bytes({ESC, 'E', 0}) + "\n"
                                      + bytes({GS, '!', 0x11}) + "Bö" + bytes({GS, '!', 0}) + "yük\n");
    QCOMPARE(ticket->lines().size(), 3);
    const DecodedLine &mixed = ticket->lines()[0];
    QCOMPARE(mixed.spans().size(), 2);
    QCOMPARE(mixed.spans()[0].text, QStringLiteral("Cemi"));
    QVERIFY(mixed.spans()[0].bold);
    QCOMPARE(mixed.spans()[1].text, QStringLiteral(" 12.50"));
    QVERIFY(!mixed.spans()[1].bold);
    QVERIFY(mixed.bold()); // the first span stands for the line
    const DecodedLine &bold = ticket->lines()[1];
    QVERIFY(bold.spans().isEmpty());
    QVERIFY(bold.bold());
    const DecodedLine &sized = ticket->lines()[2];
    QCOMPARE(sized.spans().size(), 2);
    QCOMPARE(sized.spans()[0].widthScale, 2);
    QCOMPARE(sized.spans()[1].widthScale, 1);
}

void TestFaithfulDecoder::tabsAndPositions()
{
    // Default stops every 8 columns; ESC D stops; ESC $ in dots of 12 per column.
    QCOMPARE(texts(*faithful("a\tb\n")), QStringList{QStringLiteral("a       b")});
    QCOMPARE(texts(*faithful(bytes({ESC, 'D', 4, 10, 0}) + "a\tb\tc\td\n")),
             QStringList{QStringLiteral("a   b     cd")});
    QCOMPARE(texts(*faithful(QByteArray("ab") + bytes({ESC, '$', 120, 0}) + "c\n")),
             QStringList{QStringLiteral("ab        c")});
    QCOMPARE(texts(*faithful(QByteArray("ab") + bytes({ESC, '\\', 24, 0}) + "c\n")),
             QStringList{QStringLiteral("ab  c")});
}

void TestFaithfulDecoder::codePages_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("text");
    QTest::newRow("PC437 at power-on: rules") << bytes({0xC4, 0xC4, 0xB3, 0xDA}) << QString() << "──│┌";
    QTest::newRow("ESC t 13 PC857") << bytes({ESC, 't', 13, 0x9E, 0x80, 0x8D, 0x98}) << QString() << "ŞÇıİ";
    QTest::newRow("ESC t 48 WPC1254") << bytes({ESC, 't', 48, 0xDE, 0xFD, 0xD0}) << QString() << "ŞıĞ";
    QTest::newRow("ESC t 17 PC866") << bytes({ESC, 't', 17, 0x8F, 0xE0}) << QString() << "Пр";
    QTest::newRow("ESC t 2 PC850") << bytes({ESC, 't', 2, 0x82, 0xD5}) << QString() << "éı";
    QTest::newRow("ESC t 19 PC858: euro") << bytes({ESC, 't', 19, 0xD5}) << QString() << "€";
    QTest::newRow("printer's own page") << bytes({0x9E, 0x81}) << QStringLiteral("PC857") << "Şü";
    QTest::newRow("ESC @ back to the printer's page")
        << bytes({ESC, 't', 17, ESC, '@', 0x9E}) << QStringLiteral("PC857") << "Ş";
    QTest::newRow("page changes within a line") << bytes({ESC, 't', 13, 0x9E, ESC, 't', 17, 0x8F}) << QString()
                                                << "ŞП";
    QTest::newRow("ESC R 2 Germany") << bytes({ESC, 'R', 2, '@', '[', '~'}) << QString() << "§Äß";
    QTest::newRow("ESC R stays across ESC t") << bytes({ESC, 'R', 3, ESC, 't', 2, '#'}) << QString() << "£";
    QTest::newRow("ESC t 1 Katakana rules") << bytes({ESC, 't', 1, 0x9C, 0x95, 0x9D, 0xB1}) << QString() << "┌─┐ｱ";
    QTest::newRow("UTF-8 by FS ( C") << bytes({FS, '(', 'C', 2, 0, 48, 2}) + QByteArray("Cəm Ş") << QString()
                                     << "Cəm Ş";
    QTest::newRow("UTF-8 as the printer's page") << QByteArray("Əliyev") << CodePages::utf8 << "Əliyev";
    QTest::newRow("undefined ESC t keeps the page") << bytes({ESC, 't', 13, ESC, 't', 99, 0x9E}) << QString() << "Ş";
}

void TestFaithfulDecoder::codePages()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, codePage);
    QFETCH(QString, text);
    QCOMPARE(texts(*faithful(input + "\n", codePage)), QStringList{text});
}

void TestFaithfulDecoder::pictures()
{
    // Two ESC * 33 bands, each printed by its line feed, make one picture
    // 24 + 24 dots tall with ESC 3 24 before the text that follows; no blank
    // lines. The line spacing in force moves the paper after each band: with
    // the default 30 dots each band has 6 white rows under it, with 36, 12.
    QByteArray band = bytes({ESC, '*', 33, 4, 0});
    for (int column = 0; column < 4; ++column)
        band += bytes({0xFF, 0x00, 0x01});
    for (const auto &[spacing, height] : {std::pair{-1, 60}, std::pair{36, 72}, std::pair{12, 48}}) {
        const QByteArray set = spacing < 0 ? QByteArray() : bytes({ESC, '3', spacing});
        const RasterImage spaced = faithful(set + band + "\n" + band + "\n")->rasters().first();
        QCOMPARE(spaced.height(), height);
        // The second band starts after the first one's feed.
        const int second = std::max(24, spacing < 0 ? 30 : spacing);
        QCOMPARE(spaced.data().at(second * 1), char(0xF0));
        QCOMPARE(spaced.data().at(24), spacing < 0 || spacing > 24 ? char(0) : char(0xF0));
    }
    const TicketPtr logo = faithful(bytes({ESC, 'a', 1, ESC, '3', 24}) + band + "\n" + band + "\nAfter\n");
    QCOMPARE(texts(*logo), QStringList{QStringLiteral("After")});
    QCOMPARE(logo->rasters().size(), 1);
    const RasterImage &stacked = logo->rasters().first();
    QCOMPARE(QSize(stacked.width(), stacked.height()), QSize(4, 48));
    QCOMPARE(stacked.line(), 0);
    QCOMPARE(stacked.align(), QStringLiteral("center"));
    QCOMPARE(stacked.data().left(1), QByteArray("\xf0"));

    // ESC * 0: 8-dot single density, each dot two across and three down.
    const TicketPtr eight = faithful(bytes({ESC, '3', 24, ESC, '*', 0, 2, 0, 0x80, 0x01}) + "\n");
    QCOMPARE(QSize(eight->rasters().first().width(), eight->rasters().first().height()), QSize(4, 24));

    // GS v 0 with m = 3 doubles both ways; the picture stands between its lines.
    const TicketPtr raster = faithful("Top\n" + bytes({GS, 'v', '0', 3, 1, 0, 2, 0, 0x80, 0x01}) + "Bottom\n");
    QCOMPARE(texts(*raster), (QStringList{QStringLiteral("Top"), QStringLiteral("Bottom")}));
    const RasterImage &doubled = raster->rasters().first();
    QCOMPARE(QSize(doubled.width(), doubled.height()), QSize(16, 4));
    QCOMPARE(doubled.line(), 1);
    QCOMPARE(doubled.data(), QByteArray("\xc0\x00\xc0\x00\x00\x03\x00\x03", 8));

    // GS ( L: store a raster picture in the print buffer, then print it.
    const QByteArray store = bytes({GS, '(', 'L', 12, 0, 48, 112, 48, 1, 1, 49, 8, 0, 2, 0, 0xAA, 0x55});
    const QByteArray print = bytes({GS, '(', 'L', 2, 0, 48, 50});
    const TicketPtr graphics = faithful(store + "Text\n" + print);
    QCOMPARE(graphics->rasters().size(), 1);
    QCOMPARE(graphics->rasters().first().line(), 1);
    QCOMPARE(graphics->rasters().first().data(), QByteArray("\xaa\x55", 2));
    // GS 8 L does the same with a four-byte length.
    const QByteArray store8 = bytes({GS, '8', 'L', 12, 0, 0, 0, 48, 112, 48, 1, 1, 49, 8, 0, 2, 0, 0xAA, 0x55});
    QCOMPARE(faithful(store8 + print)->rasters().first().data(), QByteArray("\xaa\x55", 2));
    // An NV picture is the printer's own: a note.
    QCOMPARE(faithful(bytes({FS, 'p', 1, 0}))->notes(), QStringList{QStringLiteral("NV şəkil 1 (printerin yaddaşından)")});
}

void TestFaithfulDecoder::symbols()
{
    // QR: module size 4, level M, data, print.
    const QByteArray url = "https://divira.az/r/1";
    const QByteArray qr = bytes({GS, '(', 'k', 3, 0, 49, 67, 4}) + bytes({GS, '(', 'k', 3, 0, 49, 69, 49})
                          + bytes({GS, '(', 'k', int(url.size() + 3), 0, 49, 80, 48}) + url
                          + bytes({GS, '(', 'k', 3, 0, 49, 81, 48});
    const TicketPtr code = faithful(qr);
    QCOMPARE(code->notes(), QStringList{QStringLiteral("QR: https://divira.az/r/1")});
    QCOMPARE(code->rasters().size(), 1);
    QCOMPARE(code->rasters().first().width(), 25 * 4); // version 2 at level M
    QCOMPARE(code->rasters().first().width(), code->rasters().first().height());

    // EAN-13 in both forms, with its text under it; GS h and GS w size it.
    const QByteArray sizes = bytes({GS, 'h', 50, GS, 'w', 2, GS, 'H', 2});
    for (const QByteArray &ean : {bytes({GS, 'k', 2}) + "4006381333931" + bytes({0}),
                                  bytes({GS, 'k', 67, 13}) + "4006381333931"}) {
        const TicketPtr bar = faithful(sizes + ean + "Next\n");
        QCOMPARE(bar->notes(), QStringList{QStringLiteral("EAN13: 4006381333931")});
        QCOMPARE(bar->rasters().first().height(), 50);
        QCOMPARE(bar->rasters().first().width(), 95 * 2);
        QCOMPARE(texts(*bar), (QStringList{QStringLiteral("4006381333931"), QStringLiteral("Next")}));
    }
    // CODE128 with its code set selectors: {B text, {C two digits a byte.
    const TicketPtr code128 = faithful(bytes({GS, 'k', 73, 8, '{', 'B', 'A', 'B', '{', 'C', 12, 34}));
    QCOMPARE(code128->notes(), QStringList{QStringLiteral("CODE128: AB1234")});
    QCOMPARE(code128->rasters().size(), 1);
    // A symbol Zint refuses is a note that says why, and no picture.
    const TicketPtr refused = faithful(bytes({GS, 'k', 2}) + "1234567890123" + bytes({0}));
    QCOMPARE(refused->rasters().size(), 0);
    QVERIFY2(refused->notes().value(0).startsWith(QStringLiteral("EAN13: 1234567890123 — çəkilmədi (")),
             qPrintable(refused->notes().join(u'|')));
}

// A bar code as a printer prints it: CODE128 in the code sets sent, and data
// it cannot print only feeding the paper, the bytes after it read as usual.
void TestFaithfulDecoder::barcodesAsPrinted_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("width"); // of the one picture, in dots; 0: none
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("cut");
    const QByteArray module2 = bytes({GS, 'w', 2});
    const QByteArray twelve = "012345678901";
    // 11 modules a character with start and check, 13 for the stop.
    QTest::newRow("128 set B") << module2 + bytes({GS, 'k', 73, 14, '{', 'B'}) + twelve << 334 << QStringList{}
                               << "CODE128: 012345678901" << false;
    QTest::newRow("128 set C") << module2 + bytes({GS, 'k', 73, 8, '{', 'C', 1, 23, 45, 67, 89, 1}) << 202
                               << QStringList{} << "CODE128: 012345678901" << false;
    QTest::newRow("128 sets switched, FNC1, brace")
        << module2 + bytes({GS, 'k', 73, 11, '{', 'A', 'X', '{', '1', '{', 'B', 'y', '{', '{', 'z'}) << 2 * (11 * 8 + 13)
        << QStringList{} << "CODE128: Xy{z" << false;
    QTest::newRow("128 shift") << module2 + bytes({GS, 'k', 73, 6, '{', 'A', 'Q', '{', 'S', 'q'}) << 2 * (11 * 5 + 13)
                               << QStringList{} << "CODE128: Qq" << false;
    QTest::newRow("128 without a code set") << bytes({GS, 'k', 73, 4}) + "1234" << 0 << QStringList{}
                                            << "CODE128: 1234 — çəkilmədi (kod dəsti seçilməyib)" << false;
    QTest::newRow("128 lower case in set A") << bytes({GS, 'k', 73, 4, '{', 'A', 'a', 'b'}) << 0 << QStringList{}
                                             << "CODE128: {Aab — çəkilmədi (A dəstində 0x61 yoxdur)" << false;
    QTest::newRow("128 wider than 80 mm paper")
        << bytes({GS, 'w', 3, GS, 'k', 73, 32, '{', 'B'}) + QByteArray(30, 'W') << 0 << QStringList{}
        << "CODE128: " + QString(30, u'W') + " — çəkilmədi (çap sahəsindən enlidir: 1095 > 576 nöqtə)" << false;
    // The NUL-ended form ends before a byte the symbology cannot hold.
    QTest::newRow("UPC-A then CR") << bytes({GS, 'k', 0, 0x0D}) + "CEMI 5.00\n" + bytes({GS, 'V', 1}) << 0
                                   << QStringList{QStringLiteral("CEMI 5.00")}
                                   << "UPC-A — çəkilmədi (icazəsiz simvol 0x0d)" << true;
    QTest::newRow("CODE39 lower case") << bytes({GS, 'k', 4}) + "AB1cd\n" << 0 << QStringList{QStringLiteral("cd")}
                                       << "CODE39: AB1 — çəkilmədi (icazəsiz simvol 0x63)" << false;
    QTest::newRow("ITF odd count") << bytes({GS, 'k', 5}) + "12345" + bytes({0}) + "x\n" << 0
                                   << QStringList{QStringLiteral("x")}
                                   << "ITF: 12345 — çəkilmədi (simvol sayı yanlışdır (5))" << false;
    // The counted form: a count out of range leaves the data as text; a
    // byte out of range spoils the symbol, not what follows it.
    QTest::newRow("EAN13 count 3") << bytes({GS, 'k', 67, 3}) + "123\n" << 0 << QStringList{QStringLiteral("123")}
                                   << "EAN13 — çəkilmədi (simvol sayı yanlışdır (3))" << false;
    QTest::newRow("EAN13 letter") << bytes({GS, 'k', 67, 13}) + "40063813339A1" + "ok\n" << 0
                                  << QStringList{QStringLiteral("ok")}
                                  << "EAN13: 40063813339A1 — çəkilmədi (icazəsiz simvol 0x41)" << false;
    QTest::newRow("CODE39 counted, a NUL in it") << bytes({GS, 'k', 69, 3, 'A', 0, 'B'}) + "ok\n" << 0
                                                 << QStringList{QStringLiteral("ok")}
                                                 << QString("CODE39: A") + QChar(0) + "B — çəkilmədi (icazəsiz simvol 0x00)"
                                                 << false;
    QTest::newRow("UPC-A printed") << bytes({GS, 'w', 2, GS, 'k', 0}) + "03600029145" + bytes({0}) << 95 * 2
                                   << QStringList{} << "UPC-A: 03600029145" << false;
}

void TestFaithfulDecoder::barcodesAsPrinted()
{
    QFETCH(QByteArray, input);
    QFETCH(int, width);
    QFETCH(QStringList, texts);
    QFETCH(QString, note);
    QFETCH(bool, cut);
    const TicketPtr ticket = faithful(input);
    QCOMPARE(ticket->notes(), QStringList{note});
    QCOMPARE(ticket->rasters().size(), width > 0 ? 1 : 0);
    if (width > 0)
        QCOMPARE(ticket->rasters().first().width(), width);
    QCOMPARE(printed(*ticket), texts);
    QCOMPARE(ticket->cut(), cut);
}

// ESC Z v n k: the version fixes the QR code's size; 0 lets the data choose.
void TestFaithfulDecoder::qrCodeVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("width");
    QTest::newRow("version 3") << 3 << int('L') << 6 << 29 * 6;
    QTest::newRow("version 2, level H") << 2 << int('H') << 4 << 25 * 4;
    QTest::newRow("version 10") << 10 << int('M') << 2 << 57 * 2;
    QTest::newRow("automatic") << 0 << int('L') << 3 << 21 * 3;
}

void TestFaithfulDecoder::qrCodeVersions()
{
    QFETCH(int, version);
    QFETCH(int, level);
    QFETCH(int, module);
    QFETCH(int, width);
    const QByteArray data = "https://a.az";
    const TicketPtr ticket =
        faithful(bytes({ESC, 'Z', version, level, module, int(data.size()), 0}) + data + "\n");
    QCOMPARE(ticket->notes(), QStringList{QStringLiteral("QR: https://a.az")});
    QCOMPARE(ticket->rasters().size(), 1);
    QCOMPARE(ticket->rasters().first().width(), width);
    QCOMPARE(ticket->rasters().first().height(), width);
}

// A kitchen printer's second colour (red) and its buzzer.
void TestFaithfulDecoder::secondColourAndBuzzer()
{
    const TicketPtr ticket = faithful(bytes({ESC, 'r', 1}) + "KABAB " + bytes({ESC, 'r', 0}) + "x2\n"
                                      + bytes({ESC, 'r', '1'}) + "QIZIL\n" + bytes({ESC, '@'}) + "qara\n"
                                      + bytes({ESC, 'B', 3, 2}) + bytes({ESC, '(', 'A', 4, 0, 48, 97, 1, 5}));
    QCOMPARE(texts(*ticket), (QStringList{QStringLiteral("KABAB x2"), QStringLiteral("QIZIL"), QStringLiteral("qara")}));
    QCOMPARE(styleOf(ticket->lines()[0], QStringLiteral("KABAB")).colour, 2);
    QCOMPARE(styleOf(ticket->lines()[0], QStringLiteral("x2")).colour, 1);
    QCOMPARE(ticket->lines()[1].colour(), 2);
    QCOMPARE(ticket->lines()[2].colour(), 1);
    QCOMPARE(ticket->notes(), (QStringList{QStringLiteral("Səs siqnalı"), QStringLiteral("Səs siqnalı")}));

    // "colour" only where the second colour is.
    const auto json = nlohmann::json::parse(ticketJson(*ticket));
    const auto &lines = json["lines"];
    QCOMPARE(lines[0]["colour"].get<int>(), 2); // the line's style is its first span's
    QCOMPARE(lines[0]["spans"][0]["colour"].get<int>(), 2);
    QVERIFY(!lines[0]["spans"][1].contains("colour"));
    QCOMPARE(lines[1]["colour"].get<int>(), 2);
    QVERIFY(!lines[2].contains("colour"));
}

// ESC V turns characters 90° clockwise: a style of the characters, kept
// by JSON's "rotated" only where it applies.
void TestFaithfulDecoder::rotation()
{
    const TicketPtr ticket = faithful(bytes({ESC, 'V', 1}) + "AB" + bytes({ESC, 'V', '0'}) + "cd\n"
                                      + bytes({ESC, 'V', '1'}) + "x\n" + bytes({ESC, 'V', 2}) + "y\n"
                                      + bytes({ESC, 'V', 1, ESC, '@'}) + "z\n");
    QCOMPARE(texts(*ticket), (QStringList{QStringLiteral("ABcd"), QStringLiteral("x"), QStringLiteral("y"),
                                          QStringLiteral("z")}));
    QVERIFY(styleOf(ticket->lines()[0], QStringLiteral("AB")).rotated);
    QVERIFY(!styleOf(ticket->lines()[0], QStringLiteral("cd")).rotated);
    QVERIFY(ticket->lines()[1].rotated());
    QVERIFY(!ticket->lines()[2].rotated()); // 2 is neither on nor off: off
    QVERIFY(!ticket->lines()[3].rotated());
    const auto json = nlohmann::json::parse(ticketJson(*ticket));
    const auto &lines = json["lines"];
    QCOMPARE(lines[0]["spans"][0]["rotated"].get<bool>(), true);
    QVERIFY(!lines[0]["spans"][1].contains("rotated"));
    QCOMPARE(lines[1]["rotated"].get<bool>(), true);
    QVERIFY(!lines[2].contains("rotated"));
}

void TestFaithfulDecoder::unknownCommandsNotedOnce()
{
    const TicketPtr ticket = faithful(bytes({ESC, 0x01, ESC, 0x01, GS, 0x02}) + "x\n");
    QCOMPARE(texts(*ticket), QStringList{QStringLiteral("x")});
    QCOMPARE(ticket->notes(), (QStringList{QStringLiteral("Naməlum əmr ötürüldü: ESC ?"),
                                           QStringLiteral("Naməlum əmr ötürüldü: GS ?")}));
}

// The basic profile keeps its own decoding: these are the faults it is
// known for, kept exactly.
void TestFaithfulDecoder::basicUnchanged()
{
    const TicketPtr lost = EscPosDecoder::decode(bytes({ESC, 'E', 1}) + "Bold" + bytes({ESC, 'E', 0}) + "\n");
    QVERIFY(!lost->lines().first().bold());
    QCOMPARE(texts(*EscPosDecoder::decode(bytes({GS, 'k', 2}) + "4006381333931" + bytes({0}) + "Thanks\n")),
             QStringList{QStringLiteral("4006381333931Thanks")});
    QCOMPARE(texts(*EscPosDecoder::decode(bytes({GS, 'W', 0x40, 0x02}) + "x\n")), QStringList{QStringLiteral("@x")});
    QVERIFY(EscPosDecoder::decode(bytes({ESC, 'E', '0'}) + "x\n")->lines().first().bold());
}

// What a few bytes ask for stays within what a printer can print: positions
// past the widest print area are ignored, and the bands of one bit image are
// gathered once, however many there are.
void TestFaithfulDecoder::hostileInputStaysBounded()
{
    QByteArray moves;
    for (int i = 0; i < 20000; ++i)
        moves += bytes({ESC, '\\', 0xFF, 0x7F}) + bytes({HT_BYTE});
    const TicketPtr line = faithful(moves + "x\n");
    QCOMPARE(line->lines().size(), 1);
    QVERIFY2(line->lines().first().text().size() <= 832 / 12 + 1, qPrintable(QString::number(line->lines().first().text().size())));

    QByteArray bands;
    for (int i = 0; i < 50000; ++i)
        bands += bytes({ESC, '*', 33, 1, 0, 0xFF, 0xFF, 0xFF, 0x0A});
    const TicketPtr logo = faithful(bands);
    QCOMPARE(logo->rasters().size(), 1);
    QCOMPARE(logo->rasters().first().height(), 30 * 50000); // each band with the default spacing
    QVERIFY(logo->lines().isEmpty());
}

// The tables are written out so that every system prints alike; where Qt
// has ICU (Linux) each is byte for byte what its converter gives.
void TestFaithfulDecoder::codePageTablesAreIcus()
{
    if (!QStringDecoder("IBM437").isValid())
        QSKIP("this Qt has no ICU converters to compare with");
    const std::pair<const char *, const char *> icu[] = {
        {"PC437", "IBM437"},         {"PC850", "IBM850"},         {"PC860", "IBM860"},
        {"PC863", "IBM863"},         {"PC865", "IBM865"},         {"PC851", "IBM851"},
        {"PC857", "IBM857"},         {"PC737", "IBM737"},         {"ISO8859-7", "ISO-8859-7"},
        {"WPC1252", "windows-1252"}, {"PC866", "IBM866"},         {"PC852", "IBM852"},
        {"PC858", "IBM858"},         {"PC720", "ibm-720"},        {"WPC775", "IBM775"},
        {"PC855", "IBM855"},         {"PC861", "IBM861"},         {"PC862", "IBM862"},
        {"PC864", "IBM864"},         {"PC869", "IBM869"},         {"ISO8859-2", "ISO-8859-2"},
        {"ISO8859-15", "ISO-8859-15"}, {"PC1098", "ibm-1098"},    {"PC1125", "ibm-1125"},
        {"WPC1250", "windows-1250"}, {"WPC1251", "windows-1251"}, {"WPC1253", "windows-1253"},
        {"WPC1254", "windows-1254"}, {"WPC1255", "windows-1255"}, {"WPC1256", "windows-1256"},
        {"WPC1257", "windows-1257"}, {"WPC1258", "windows-1258"},
    };
    QCOMPARE(CodePages::names().size(), qsizetype(std::size(icu)) + 2); // and Katakana, UTF-8
    for (const auto &[name, converter] : icu) {
        const CodePages::Table *table = CodePages::table(QString::fromLatin1(name));
        QVERIFY2(table, name);
        QStringDecoder decoder(converter);
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            const QString text = decoder.decode(QByteArrayView(&c, 1));
            decoder.resetState();
            const char16_t expected = text.size() == 1 ? text.front().unicode() : char16_t(0xFFFD);
            QVERIFY2((*table)[size_t(byte)] == expected, qPrintable(QStringLiteral("%1 byte %2").arg(name).arg(byte)));
        }
    }
}

QTEST_GUILESS_MAIN(TestFaithfulDecoder)
#include "tst_faithful_decoder.moc"
