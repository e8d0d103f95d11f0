#include "escpos_bytes.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "line_text.h"
#include "hub/sample_ticket.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <vector>


namespace {


QByteArray rasterHeader(int rowBytes, int rows)
{
    return bytes({GS, 'v', 0x30, 0, rowBytes & 0xFF, rowBytes >> 8, rows & 0xFF, rows >> 8});
}

// Where two decodings of one print differ, or an empty string.
QString ticketDifference(const DecodedTicket &a, const DecodedTicket &b)
{
    if (a.lines() != b.lines())
        return QStringLiteral("lines: %1 / %2").arg(linesText(a).join(u'\n'), linesText(b).join(u'\n'));
    if (a.cut() != b.cut())
        return QStringLiteral("cut");
    if (a.notes() != b.notes())
        return QStringLiteral("notes: %1 / %2").arg(a.notes().join(u", "), b.notes().join(u", "));
    if (a.rasters() != b.rasters())
        return QStringLiteral("rasters");
    return QString();
}

QList<PrinterQuery> queriesOf(QByteArrayView input, PrinterProfile profile = PrinterProfile::basic)
{
    QList<PrinterQuery> asked;
    PrintStream stream(profile);
    stream.setQueryHandler([&asked](const PrinterQuery &query) { asked.append(query); });
    stream.feed(input);
    stream.finish();
    return asked;
}

// One pass without listening for queries.
TicketPtr decodeWith(PrinterProfile profile, QByteArrayView input)
{
    PrintStream stream(profile);
    stream.feed(input);
    return stream.finish();
}

// Feeds `input` cut at the given ascending offsets, listening for queries,
// and compares the ticket and the hex dump with those of one pass without
// listening, and the queries with those of one pass.
QString streamDifference(const QByteArray &input, const QList<qsizetype> &cuts,
                         PrinterProfile profile = PrinterProfile::basic)
{
    PrintStream stream(profile);
    QList<PrinterQuery> asked;
    stream.setQueryHandler([&asked](const PrinterQuery &query) { asked.append(query); });
    const auto feed = [&](QByteArrayView chunk) { stream.feed(chunk); };
    qsizetype from = 0;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        feed(QByteArrayView(input).sliced(from, cuts[i] - from));
        from = cuts[i];
    }
    feed(QByteArrayView(input).sliced(from));
    if (stream.byteCount() != input.size())
        return QStringLiteral("byte count");
    if (stream.hexDump() != EscPosDecoder::hexDump(input))
        return QStringLiteral("hex dump");
    const TicketPtr ticket = stream.finish();
    const QString difference = ticketDifference(*ticket, *decodeWith(profile, input));
    if (difference.isEmpty() && asked != queriesOf(input, profile))
        return QStringLiteral("queries: %1 / %2").arg(asked.size()).arg(queriesOf(input, profile).size());
    return difference;
}

// Random bytes rich in the bytes that start and parameterise commands, so
// that split commands, pictures and long skips all occur.
QByteArray commandSoup(QRandomGenerator &random, qsizetype size)
{
    static const char favoured[] = {0x1B, 0x1D, 0x1C, 0x0A, 'v', '0', '(', '*', 'k', '!', 'd', 'a', 'E', 'V',
                                    0x00, 0x01, 0x02, 0x03, 'A', ' ', 0x10, 0x04, 'r',
                                    0x05, 0x14, 'p', 'I', '=', 0x08};
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = random.bounded(3) == 0 ? char(random.bounded(256)) : favoured[random.bounded(int(sizeof favoured))];
    return out;
}

} // namespace

class TestEscPosDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void notesAndCut_data();
    void notesAndCut();
    void rasters_data();
    void rasters();
    void sampleTicket();
    void everyPrefixOfTheSampleDecodes();
    void streamSplitAnywhere_data();
    void streamSplitAnywhere();
    void streamRandomChunks();
    void streamPictureInTinyChunks();
    void streamKeepsThePrint_data();
    void streamKeepsThePrint();
    void lineTextsAreTheirOwn();
    void notesAreBounded();
    void queriesReportedAtOnce_data();
    void queriesReportedAtOnce();
    void faithfulTakesWholeCommands_data();
    void faithfulTakesWholeCommands();
    void hexDump_data();
    void hexDump();
    void hexDumpRows();
};

void TestEscPosDecoder::lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("expected");

    const QString plain = QStringLiteral("x|left|-|1x1");

    QTest::newRow("text without LF") << QByteArray("abc") << QStringList{"abc|left|-|1x1"};
    QTest::newRow("text with LF") << QByteArray("abc\n") << QStringList{"abc|left|-|1x1"};
    QTest::newRow("two LF") << QByteArray("\n\n") << QStringList{"|left|-|1x1", "|left|-|1x1"};
    QTest::newRow("CR LF") << QByteArray("\r\n") << QStringList{"|left|-|1x1"};
    QTest::newRow("CR inside") << QByteArray("a\rb\n") << QStringList{"ab|left|-|1x1"};
    QTest::newRow("other controls") << bytes({'a', 0x07, 0x09, 0x10, 0x00, 'b'})
                                    << QStringList{"ab|left|-|1x1"};
    QTest::newRow("latin-1 bytes") << QByteArray("\xc9\x99")
                                   << QStringList{QString(QChar(0xC9)) + QChar(0x99) + "|left|-|1x1"};
    QTest::newRow("empty input") << QByteArray() << QStringList{};

    QTest::newRow("ESC a 1 centres") << bytes({ESC, 'a', 1, 'x'}) << QStringList{"x|center|-|1x1"};
    QTest::newRow("ESC a 2 right") << bytes({ESC, 'a', 2, 'x'}) << QStringList{"x|right|-|1x1"};
    QTest::newRow("ESC a '1' stays left") << bytes({ESC, 'a', '1', 'x'}) << QStringList{plain};
    QTest::newRow("ESC a '2' left") << bytes({ESC, 'a', 1, ESC, 'a', '2', 'x'}) << QStringList{plain};
    QTest::newRow("ESC - '0' underlines") << bytes({ESC, '-', '0', 'x'}) << QStringList{"x|left|U|1x1"};
    QTest::newRow("ESC - 0 off") << bytes({ESC, '-', 1, ESC, '-', 0, 'x'}) << QStringList{plain};
    QTest::newRow("ESC E '0' bolds") << bytes({ESC, 'E', '0', 'x'}) << QStringList{"x|left|B|1x1"};
    QTest::newRow("ESC E 0 off") << bytes({ESC, 'E', 1, ESC, 'E', 0, 'x'}) << QStringList{plain};
    QTest::newRow("ESC ! 0x38") << bytes({ESC, '!', 0x38, 'x'}) << QStringList{"x|left|B|2x2"};
    QTest::newRow("ESC ! 0x20 width only") << bytes({ESC, '!', 0x20, 'x'}) << QStringList{"x|left|-|2x1"};
    QTest::newRow("ESC ! 0x80 keeps underline")
        << bytes({ESC, '-', 1, ESC, '!', 0x38, ESC, '!', 0x80, 'x'}) << QStringList{"x|left|U|1x1"};
    QTest::newRow("GS ! 0x77") << bytes({GS, '!', 0x77, 'x'}) << QStringList{"x|left|-|8x8"};
    QTest::newRow("GS ! 0xFF") << bytes({GS, '!', 0xFF, 'x'}) << QStringList{"x|left|-|16x16"};
    QTest::newRow("GS ! 0x10") << bytes({GS, '!', 0x10, 'x'}) << QStringList{"x|left|-|2x1"};
    QTest::newRow("GS B inverts") << bytes({GS, 'B', 1, 'x', GS, 'B', 0, '\n', GS, 'B', 2, 'y'})
                                  << QStringList{plain, "y|left|I|1x1"};

    QTest::newRow("style at line end") << bytes({ESC, 'E', 1, 'X', ESC, 'E', 0, '\n'})
                                       << QStringList{"X|left|-|1x1"};
    QTest::newRow("ESC @ resets style, keeps text")
        << bytes({ESC, 'E', 1, ESC, 'a', 1, GS, '!', 0x11, GS, 'B', 1, ESC, '-', 1, 'a', 'b', ESC, '@', '\n'})
        << QStringList{"ab|left|-|1x1"};
    QTest::newRow("ESC d 2 after text") << bytes({'a', 'b', 'c', ESC, 'd', 2})
                                        << QStringList{"abc|left|-|1x1", "|left|-|1x1", "|left|-|1x1"};
    QTest::newRow("ESC d 0 on empty buffer") << bytes({ESC, 'd', 0}) << QStringList{};
    QTest::newRow("ESC d blank lines take style") << bytes({ESC, 'E', 1, ESC, 'd', 1})
                                                  << QStringList{"|left|B|1x1"};
    QTest::newRow("ESC J on empty buffer") << bytes({ESC, 'J', 'A'}) << QStringList{"|left|-|1x1"};
    QTest::newRow("ESC J ends line") << bytes({'x', ESC, 'J', 'A', 'y'}) << QStringList{plain, "y|left|-|1x1"};

    // Step lengths: a printable parameter byte disappears, a byte after the
    // command's length shows up as text.
    QTest::newRow("ESC 2 steps 2") << bytes({ESC, '2', 'x'}) << QStringList{plain};
    QTest::newRow("ESC 3 steps 3") << bytes({ESC, '3', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("ESC R steps 3") << bytes({ESC, 'R', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("ESC t steps 3") << bytes({ESC, 't', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("ESC { steps 3") << bytes({ESC, '{', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("unknown ESC steps 2") << bytes({ESC, 'z', 'x'}) << QStringList{plain};
    QTest::newRow("ESC * m=0") << bytes({ESC, '*', 0, 2, 0, 'A', 'B', 'x'}) << QStringList{plain};
    QTest::newRow("ESC * m=1") << bytes({ESC, '*', 1, 1, 0, 'A', 'x'}) << QStringList{plain};
    QTest::newRow("ESC * m=33 triples") << bytes({ESC, '*', 33, 1, 0, 'A', 'B', 'C', 'x'})
                                        << QStringList{plain};
    QTest::newRow("ESC * nH counts 256") << (bytes({ESC, '*', 0, 0, 1}) + QByteArray(256, 'A') + 'x')
                                         << QStringList{plain};
    QTest::newRow("ESC p is unknown") << bytes({ESC, 'p', 0, 25, 250})
                                      << QStringList{QString(QChar(0xFA)) + "|left|-|1x1"};
    QTest::newRow("FS steps 2") << bytes({FS, '&', 'x'}) << QStringList{plain};
    QTest::newRow("GS H steps 3") << bytes({GS, 'H', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS f steps 3") << bytes({GS, 'f', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS h steps 3") << bytes({GS, 'h', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS r steps 3") << bytes({GS, 'r', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS w steps 3") << bytes({GS, 'w', 'A', 'x'}) << QStringList{plain};
    QTest::newRow("unknown GS steps 2") << bytes({GS, 'z', 'x'}) << QStringList{plain};
    QTest::newRow("GS V A steps 4") << bytes({GS, 'V', 0x41, 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS V B steps 4") << bytes({GS, 'V', 0x42, 'A', 'x'}) << QStringList{plain};
    QTest::newRow("GS V 1 steps 3") << bytes({GS, 'V', 1, 'x'}) << QStringList{plain};
    QTest::newRow("GS V '0' steps 3") << bytes({GS, 'V', '0', 'x'}) << QStringList{plain};
    QTest::newRow("GS ( steps 5+N") << bytes({GS, '(', 'k', 3, 0, 'A', 'B', 'C', 'x'}) << QStringList{plain};
    QTest::newRow("GS k data is text") << bytes({GS, 'k', 4, '1', '2', '3', 0}) << QStringList{"123|left|-|1x1"};
    QTest::newRow("GS v not raster") << bytes({GS, 'v', 'x'}) << QStringList{plain};

    // Parameters past the end read as 0; a step past the end ends the input.
    QTest::newRow("ESC last byte") << bytes({'a', ESC}) << QStringList{"a|left|-|1x1"};
    QTest::newRow("GS last byte") << bytes({'a', GS}) << QStringList{"a|left|-|1x1"};
    QTest::newRow("missing ESC ! parameter reads 0") << bytes({ESC, '!', 0x38, 'a', ESC, '!'})
                                                     << QStringList{"a|left|-|1x1"};
    QTest::newRow("missing ESC E parameter reads 0") << bytes({ESC, 'E', 1, 'a', ESC, 'E'})
                                                     << QStringList{"a|left|-|1x1"};
    QTest::newRow("ESC * past the end") << bytes({'a', 'b', ESC, '*', 0, 0xFF, 0xFF, 'c', 'd'})
                                        << QStringList{"ab|left|-|1x1"};
    QTest::newRow("GS ( past the end") << bytes({'a', 'b', GS, '(', 'k', 0xFF, 0xFF, 'c', 'd'})
                                       << QStringList{"ab|left|-|1x1"};

    // A raster that is not taken leaves its header to be read as input.
    QTest::newRow("raster too wide") << (rasterHeader(513, 1) + QByteArray(513, '\0'))
                                     << QStringList{"0|left|-|1x1"};
    QTest::newRow("raster cut short") << (rasterHeader(2, 2) + "ABC") << QStringList{"0ABC|left|-|1x1"};
    QTest::newRow("raster of zero width") << rasterHeader(0, 1) << QStringList{"0|left|-|1x1"};
    QTest::newRow("raster of zero rows") << rasterHeader(1, 0) << QStringList{"0|left|-|1x1"};
    QTest::newRow("raster does not end line") << (QByteArray("ab") + rasterHeader(1, 1) + '\xff' + "cd\n")
                                              << QStringList{"abcd|left|-|1x1"};
}

void TestEscPosDecoder::lines()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    QCOMPARE(linesText(*EscPosDecoder::decode(input)), expected);
}

void TestEscPosDecoder::notesAndCut_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("cut");

    QTest::newRow("plain text") << QByteArray("abc\n") << QStringList{} << false;
    QTest::newRow("GS ( k") << bytes({GS, '(', 'k', 3, 0, 1, 2, 3}) << QStringList{"QR/Barkod bloku (~3 bayt)"}
                            << false;
    QTest::newRow("GS ( any function, pH counts 256")
        << (bytes({GS, '(', 'L', 0, 1}) + QByteArray(256, '\0'))
        << QStringList{"QR/Barkod bloku (~256 bayt)"} << false;
    QTest::newRow("GS ( past the end keeps its note")
        << bytes({GS, '(', 'k', 0x10, 0x27}) << QStringList{"QR/Barkod bloku (~10000 bayt)"} << false;
    QTest::newRow("GS k") << bytes({GS, 'k', 4, '1', 0}) << QStringList{"Barkod"} << false;
    QTest::newRow("notes in order") << bytes({GS, 'k', 4, 0, GS, '(', 'k', 0, 0, GS, 'k', 73})
                                    << QStringList{"Barkod", "QR/Barkod bloku (~0 bayt)", "Barkod"} << false;
    QTest::newRow("drawer pulse leaves no note") << bytes({ESC, 'p', 0, 25, 250}) << QStringList{} << false;
    QTest::newRow("GS V A n cuts") << bytes({GS, 'V', 0x41, 3}) << QStringList{} << true;
    QTest::newRow("GS V 1 cuts") << bytes({GS, 'V', 1}) << QStringList{} << true;
    QTest::newRow("two cuts") << bytes({GS, 'V', 0, 'a', GS, 'V', 0x42, 0}) << QStringList{} << true;
    QTest::newRow("GS V without parameter cuts") << bytes({GS, 'V'}) << QStringList{} << true;
    // 65536 lines are kept; the rest are counted, and what follows them is still read.
    QTest::newRow("feeds past the line limit")
        << (bytes({ESC, 'd', 255}).repeated(300) + bytes({GS, 'k', 4, 0, GS, 'V', 0}))
        << QStringList{"Barkod", "... (+10964 sətir daha)"} << true;
    QTest::newRow("text lines past the line limit") << QByteArray("x\n").repeated(65537)
                                                    << QStringList{"... (+1 sətir daha)"} << false;
    QTest::newRow("exactly at the line limit") << QByteArray("\n").repeated(65536) << QStringList{} << false;
}

void TestEscPosDecoder::notesAndCut()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, notes);
    QFETCH(bool, cut);
    const TicketPtr ticket = EscPosDecoder::decode(input);
    QCOMPARE(ticket->notes(), notes);
    QCOMPARE(ticket->cut(), cut);
    QVERIFY(!ticket->hasRaster());
    QVERIFY(ticket->lines().size() <= EscPosDecoder::maxLines);
}

void TestEscPosDecoder::rasters_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("width"); // 0: no picture taken
    QTest::addColumn<int>("height");

    QTest::newRow("1 x 1") << (rasterHeader(1, 1) + '\x81') << 8 << 1;
    QTest::newRow("widest") << (rasterHeader(512, 1) + QByteArray(512, '\x55')) << 4096 << 1;
    QTest::newRow("too wide") << (rasterHeader(513, 1) + QByteArray(513, '\x55')) << 0 << 0;
    QTest::newRow("tallest") << (rasterHeader(1, 40000) + QByteArray(40000, '\x01')) << 8 << 40000;
    QTest::newRow("too tall") << (rasterHeader(1, 40001) + QByteArray(40001, '\x01')) << 0 << 0;
    QTest::newRow("one byte short") << (rasterHeader(3, 2) + QByteArray(5, '\x01')) << 0 << 0;
    QTest::newRow("ends exactly at the end") << (rasterHeader(3, 2) + QByteArray(6, '\x01')) << 24 << 2;
    QTest::newRow("scaling mode ignored")
        << (bytes({GS, 'v', 0x30, 3, 2, 0, 1, 0}) + QByteArray(2, '\x01')) << 16 << 1;
}

void TestEscPosDecoder::rasters()
{
    QFETCH(QByteArray, input);
    QFETCH(int, width);
    QFETCH(int, height);
    const TicketPtr ticket = EscPosDecoder::decode(input);
    if (width == 0) {
        QVERIFY(!ticket->hasRaster());
        QCOMPARE(ticket->lines().first().text().left(1), QStringLiteral("0"));
        return;
    }
    QCOMPARE(ticket->rasters().size(), 1);
    const RasterImage &raster = ticket->rasters().first();
    QCOMPARE(raster.width(), width);
    QCOMPARE(raster.height(), height);
    QCOMPARE(raster.data(), input.mid(8));
    QVERIFY(ticket->lines().isEmpty());
}

void TestEscPosDecoder::sampleTicket()
{
    const QByteArray sample = sampleTicketBytes(3, QTime(9, 5, 7));
    QCOMPARE(sample.size(), 1187);
    QCOMPARE(sampleTicketBytes(8999, QTime(23, 59, 59)).size(), 1187);

    const TicketPtr ticket = EscPosDecoder::decode(sample);
    const QString rule = QString(30, u'-') + "|left|-|1x1";
    QCOMPARE(linesText(*ticket), (QStringList{
                                     "DIVIRA|center|-|2x2",
                                     "*** SINAQ KOT ***|center|-|1x1",
                                     "Masa: 12     Ofisiant: Orum|left|-|1x1",
                                     "Sifaris: #1003|left|-|1x1",
                                     rule,
                                     "2 x Tike kabab|left|-|1x1",
                                     "1 x Ayran|left|-|1x1",
                                     "1 x Coban salati|left|-|1x1",
                                     rule,
                                     "Vaxt: 09:05:07|left|-|1x1",
                                     "|left|-|1x1",
                                     "|left|-|1x1",
                                     "|left|-|1x1",
                                 }));
    QVERIFY(ticket->cut());
    QVERIFY(ticket->notes().isEmpty());
    QCOMPARE(ticket->rasters().size(), 1);
    const RasterImage &picture = ticket->rasters().first();
    QCOMPARE(picture.width(), 192);
    QCOMPARE(picture.height(), 40);
    const QByteArray &dots = picture.data();
    QCOMPARE(dots.size(), 960);
    QCOMPARE(dots.left(24), QByteArray(24, '\xff'));
    QCOMPARE(dots.mid(24, 24), QByteArray("\x88") + QByteArray(22, '\0') + "\x11");
    QCOMPARE(dots.right(24), QByteArray(24, '\xff'));
}

void TestEscPosDecoder::everyPrefixOfTheSampleDecodes()
{
    const QByteArray sample = sampleTicketBytes(3, QTime(12, 0, 0));
    const qsizetype pictureEnd = sample.size() - 6; // three LF and GS V 1 follow it
    for (qsizetype n = 0; n <= sample.size(); ++n) {
        const QByteArray prefix = sample.left(n);
        const TicketPtr ticket = EscPosDecoder::decode(prefix);
        QVERIFY2(ticket->lines().size() <= 13, qPrintable(QString::number(n)));
        QCOMPARE(ticket->hasRaster(), n >= pictureEnd);
        // GS V whose parameter is cut off still reads as a cut.
        QCOMPARE(ticket->cut(), n >= sample.size() - 1);
        if (n >= 15)
            QCOMPARE(ticket->lines().first().text(), QStringLiteral("DIVIRA"));
        QCOMPARE(EscPosDecoder::hexDump(prefix).isEmpty(), n == 0);
    }
}

void TestEscPosDecoder::streamSplitAnywhere_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<PrinterProfile>("profile");
    for (const PrinterProfile profile : {PrinterProfile::basic, PrinterProfile::faithful}) {
        const QString suffix = u' ' + toText(profile);
        QTest::newRow(qPrintable(QStringLiteral("sample ticket") + suffix)) << sampleTicketBytes(3, QTime(12, 0, 0)) << profile;
        // The captures, and the receipts the npm libraries print.
        for (const QString &folder : {QStringLiteral(QUILLET_TEST_DATA), QStringLiteral(QUILLET_TEST_DATA "/clients")}) {
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.bin")})) {
                QFile file(folder + u'/' + name);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QTest::newRow(qPrintable(name + suffix)) << file.readAll() << profile;
            }
        }
        QRandomGenerator random(20261216);
        for (int i = 0; i < 4; ++i)
            QTest::newRow(qPrintable(QStringLiteral("soup %1").arg(i) + suffix)) << commandSoup(random, 600) << profile;
    }
}

// One cut at every offset, and every offset followed by single bytes for a
// command's length, so each command is split at each of its bytes.
void TestEscPosDecoder::streamSplitAnywhere()
{
    QFETCH(QByteArray, input);
    QFETCH(PrinterProfile, profile);
    QVERIFY(!input.isEmpty());
    for (qsizetype at = 0; at <= input.size(); ++at) {
        QList<qsizetype> bytewise;
        for (qsizetype k = at; k <= std::min(at + 9, input.size()); ++k)
            bytewise.append(k);
        const QString difference = streamDifference(input, {at}, profile);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1: %2").arg(at).arg(difference)));
        const QString bytewiseDifference = streamDifference(input, bytewise, profile);
        QVERIFY2(bytewiseDifference.isEmpty(),
                 qPrintable(QStringLiteral("bytewise from %1: %2").arg(at).arg(bytewiseDifference)));
    }
}

void TestEscPosDecoder::streamRandomChunks()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        const QByteArray input = commandSoup(random, 20000 + random.bounded(60000));
        QList<qsizetype> cuts;
        for (qsizetype at = random.bounded(300); at < input.size(); at += 1 + random.bounded(round % 2 ? 40 : 5000))
            cuts.append(at);
        // Half the rounds, of both chunk sizes, in the faithful profile.
        const PrinterProfile profile = round % 4 < 2 ? PrinterProfile::basic : PrinterProfile::faithful;
        const QString difference = streamDifference(input, cuts, profile);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
    }
}

// A stream keeps every byte it was fed, which the basic lines share, until
// it is told to let them go (its caller is over its budget): from then on it
// keeps none, and the ticket is still that of the whole print, its texts and
// pictures whole after the bytes are gone.
void TestEscPosDecoder::streamKeepsThePrint_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<PrinterProfile>("profile");
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "Item " + QByteArray::number(i) + (i % 7 ? " x Tike kabab\n" : " x \xe7\xfc\xf0 kabab\n");
    const QByteArray picture = "top\n" + rasterHeader(20, 50) + QByteArray(20 * 50, '\x5a') + "after\n\x1dV\x01";
    for (const PrinterProfile profile : {PrinterProfile::basic, PrinterProfile::faithful}) {
        const char *name = profile == PrinterProfile::basic ? "basic" : "faithful";
        QTest::addRow("text, %s", name) << text << profile;
        QTest::addRow("a picture among lines, %s", name) << picture << profile;
        QTest::addRow("a line split by a command, %s", name)
            << QByteArray("first \x1b" "E\x01half\nsecond\n") + text.left(500) << profile;
    }
}

void TestEscPosDecoder::streamKeepsThePrint()
{
    QFETCH(QByteArray, print);
    QFETCH(PrinterProfile, profile);
    const TicketPtr whole = decodeWith(profile, print);
    for (const qsizetype dropAt : {qsizetype(-1), qsizetype(0), print.size() / 3, print.size() - 1}) {
        PrintStream stream(profile);
        for (qsizetype at = 0; at < print.size(); at += 97) {
            if (dropAt >= 0 && at >= dropAt && !stream.bytes().isEmpty())
                stream.dropBytes();
            stream.feed(QByteArrayView(print).sliced(at, std::min<qsizetype>(97, print.size() - at)));
        }
        if (dropAt >= 0)
            stream.dropBytes();
        QCOMPARE(stream.bytes(), dropAt < 0 ? print : QByteArray());
        const TicketPtr ticket = stream.finish();
        QCOMPARE(ticketDifference(*ticket, *whole), QString());
    }
}

// A 4 MB picture arriving a byte at a time, then in 1000-byte chunks: taken
// once whole, and a picture cut short by the end of the print is not taken.
void TestEscPosDecoder::streamPictureInTinyChunks()
{
    const QByteArray picture = rasterHeader(100, 40000) + QByteArray(100 * 40000, '\x5a') + "after\n";
    PrintStream stream;
    for (qsizetype at = 0; at < 3000; ++at)
        stream.feed(QByteArrayView(picture).sliced(at, 1));
    for (qsizetype at = 3000; at < picture.size(); at += 1000)
        stream.feed(QByteArrayView(picture).sliced(at, std::min<qsizetype>(1000, picture.size() - at)));
    const TicketPtr ticket = stream.finish();
    QCOMPARE(ticket->rasters().size(), 1);
    QCOMPARE(ticket->rasters().first().height(), 40000);
    QCOMPARE(ticket->rasters().first().data(), QByteArray(100 * 40000, '\x5a'));
    QCOMPARE(linesText(*ticket), QStringList{"after|left|-|1x1"});

    const QByteArray shortPicture = picture.left(5000);
    QCOMPARE(streamDifference(shortPicture, {8, 100, 4000}), QString());
    QVERIFY(!EscPosDecoder::decode(shortPicture)->hasRaster());
}

// Lines share one buffer of text; changes to one leave the others as they
// were, and a line kept outlives its ticket.
void TestEscPosDecoder::lineTextsAreTheirOwn()
{
    const TicketPtr ticket = EscPosDecoder::decode("first\nsecond\n\xe7\xfc\nlast");
    QCOMPARE(linesText(*ticket).size(), 4);
    QString changed = ticket->lines()[1].text();
    changed.append(u"XYZ");
    changed[0] = u'S';
    QCOMPARE(changed, QStringLiteral("SecondXYZ"));
    QCOMPARE(ticket->lines()[1].text(), QStringLiteral("second"));
    QCOMPARE(ticket->lines()[2].text(), QString(QChar(0xE7)) + QChar(0xFC));
    QCOMPARE(ticket->lines()[3].text(), QStringLiteral("last"));

    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += "Item " + QByteArray::number(i) + " x Tike kabab\n";
    DecodedLine kept = EscPosDecoder::decode(many)->lines()[10];
    for (int i = 0; i < 50; ++i) {
        const TicketPtr decoded = EscPosDecoder::decode(many);
        kept = decoded->lines()[i];
    }
    QCOMPARE(kept.text(), QStringLiteral("Item 49 x Tike kabab"));
}

// A sender that asks waits for the answer before it sends more, so a query
// is reported as soon as its own bytes are in; data inside another command
// is no query.
void TestEscPosDecoder::queriesReportedAtOnce_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<PrinterProfile>("profile");
    QTest::addColumn<int>("reported"); // queries reported before finish()
    QTest::addColumn<int>("total");
    for (const PrinterProfile profile : {PrinterProfile::basic, PrinterProfile::faithful}) {
        const QString suffix = u' ' + toText(profile);
        const auto row = [&suffix](const char *name) -> QTestData & { return QTest::newRow(qPrintable(name + suffix)); };
        row("GS r 1") << bytes({GS, 'r', 1}) << profile << 1 << 1;
        row("GS I 67") << bytes({GS, 'I', 67}) << profile << 1 << 1;
        row("DLE EOT 4 after text") << QByteArray("Salam\n") + bytes({0x10, 0x04, 4}) << profile << 1 << 1;
        row("GS r without n") << bytes({GS, 'r'}) << profile << 0 << 0;
        row("DLE EOT without n") << bytes({0x10, 0x04}) << profile << 0 << 0;
        row("DLE alone") << bytes({0x10}) << profile << 0 << 0;
        row("DLE then text") << QByteArray("\x10" "ab") << profile << 0 << 0;
        row("inside a picture") << rasterHeader(3, 1) + bytes({GS, 'r', 1}) << profile << 0 << 0;
        row("inside ESC *") << bytes({ESC, '*', 0, 3, 0, GS, 'I', 1}) << profile << 0 << 0;
        row("two in one chunk") << bytes({GS, 'r', 2, 0x10, 0x04, 1}) << profile << 2 << 2;
    }
    // The faithful profile knows each command's length, so a request right
    // after a short command is not held back for more bytes.
    const auto faithful = PrinterProfile::faithful;
    QTest::newRow("ESC @ then DLE EOT 1 basic") << bytes({ESC, '@', 0x10, 0x04, 1}) << PrinterProfile::basic << 0 << 1;
    QTest::newRow("ESC @ then DLE EOT 1 faithful") << bytes({ESC, '@', 0x10, 0x04, 1}) << faithful << 1 << 1;
    QTest::newRow("GS a 15") << bytes({GS, 'a', 15}) << faithful << 1 << 1;
    QTest::newRow("ESC p 0 25 250") << bytes({ESC, 'p', 0, 25, 250}) << faithful << 1 << 1;
    QTest::newRow("ESC p '1'") << bytes({ESC, 'p', '1', 25, 250}) << faithful << 1 << 1;
    QTest::newRow("ESC p to no pin") << bytes({ESC, 'p', 7, 25, 250}) << faithful << 0 << 0;
    QTest::newRow("ESC p not all there") << bytes({ESC, 'p', 0, 25}) << faithful << 0 << 0;
    QTest::newRow("DLE DC4 1 0 1") << bytes({0x10, 0x14, 1, 0, 1}) << faithful << 1 << 1;
    QTest::newRow("DLE DC4 1 with t 9") << bytes({0x10, 0x14, 1, 0, 9}) << faithful << 0 << 0;
    QTest::newRow("DLE DC4 8 clears") << bytes({0x10, 0x14, 8, 1, 3, 20, 1, 6, 2, 8}) << faithful << 0 << 0;
    QTest::newRow("GS a in the basic profile") << bytes({GS, 'a', 15}) << PrinterProfile::basic << 0 << 0;
}

void TestEscPosDecoder::queriesReportedAtOnce()
{
    QFETCH(QByteArray, input);
    QFETCH(PrinterProfile, profile);
    QFETCH(int, reported);
    QFETCH(int, total);
    PrintStream stream(profile);
    int count = 0;
    stream.setQueryHandler([&count](const PrinterQuery &) { ++count; });
    stream.feed(input);
    QCOMPARE(count, reported);
    const TicketPtr ticket = stream.finish();
    QCOMPARE(count, total);
    QCOMPARE(ticketDifference(*ticket, *decodeWith(profile, input)), QString());
}

// The faithful profile takes the commands a printer answers or carries out
// at their true length; the basic one keeps stepping over them by two bytes.
void TestEscPosDecoder::faithfulTakesWholeCommands_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("basicLines");
    QTest::addColumn<QStringList>("faithfulLines");
    QTest::addColumn<QStringList>("faithfulNotes");
    const QStringList ab{QStringLiteral("ab")};
    const QStringList drawer{QStringLiteral("Kassa qutusu impulsu")};
    QTest::newRow("GS I 66") << QByteArray("a\x1dI\x42" "b\n") << QStringList{"aBb"} << ab << QStringList{};
    QTest::newRow("GS a 255") << QByteArray("a\x1d\x61\xff" "b\n") << QStringList{"aÿb"} << ab << QStringList{};
    QTest::newRow("ESC = 1") << QByteArray("a\x1b=\x01" "b\n") << ab << ab << QStringList{};
    QTest::newRow("ESC p") << QByteArray("a") + bytes({ESC, 'p', 0, 25, 250}) + "b\n" << QStringList{"aúb"} << ab
                           << drawer;
    QTest::newRow("DLE DC4 1") << QByteArray("a") + bytes({0x10, 0x14, 1, 0, '1'}) + "b\n" << QStringList{"a1b"}
                               << ab << QStringList{};
    QTest::newRow("DLE DC4 1, t 1") << QByteArray("a") + bytes({0x10, 0x14, 1, 1, 1}) + "b\n" << ab << ab << drawer;
    QTest::newRow("DLE EOT with a text n") << QByteArray("a\x10\x04" "Ab\n") << QStringList{"aAb"}
                                           << ab << QStringList{};
    QTest::newRow("DLE ENQ 2") << QByteArray("a\x10\x05\x02" "b\n") << ab << ab << QStringList{};
    QTest::newRow("DLE DC4 8") << QByteArray("a") + bytes({0x10, 0x14, 8, 1, 3, 20, 1, 6, 2, 8}) + "b\n" << ab << ab
                               << QStringList{};
}

void TestEscPosDecoder::faithfulTakesWholeCommands()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, basicLines);
    QFETCH(QStringList, faithfulLines);
    QFETCH(QStringList, faithfulNotes);
    const auto texts = [](const DecodedTicket &ticket) {
        QStringList out;
        for (const DecodedLine &line : ticket.lines())
            out.append(line.text());
        return out;
    };
    QCOMPARE(texts(*EscPosDecoder::decode(input)), basicLines);
    QVERIFY(EscPosDecoder::decode(input)->notes().isEmpty());
    const TicketPtr faithful = decodeWith(PrinterProfile::faithful, input);
    QCOMPARE(texts(*faithful), faithfulLines);
    QCOMPARE(faithful->notes(), faithfulNotes);
}

void TestEscPosDecoder::notesAreBounded()
{
    QByteArray barcodes;
    for (qsizetype i = 0; i < EscPosDecoder::maxNotes + 5; ++i)
        barcodes += bytes({GS, 'k', 0});
    const TicketPtr ticket = EscPosDecoder::decode(barcodes);
    QCOMPARE(ticket->notes().size(), EscPosDecoder::maxNotes + 1);
    QCOMPARE(ticket->notes().last(), QStringLiteral("... (+5 qeyd daha)"));
    QCOMPARE(ticket->notes().first(), QStringLiteral("Barkod"));
}

void TestEscPosDecoder::hexDump_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += char(i);

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("title of the sample")
        << (bytes({ESC, '@', ESC, 'a', 1, GS, '!', 0x11}) + "DIVIRA\n")
        << QStringLiteral("0000  1b 40 1b 61 01 1d 21 11 44 49 56 49 52 41 0a     .@.a..!.DIVIRA.\n");
    QTest::newRow("16 bytes, one row")
        << sixteen << QStringLiteral("0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................\n");
    QTest::newRow("17 bytes, padded second row")
        << (sixteen + 'A')
        << QStringLiteral("0000  00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f  ................\n"
                          "0010  41") + QString(45, u' ') + QStringLiteral("  A\n");
    // Every byte value in whole rows, against the dump put together here.
    QByteArray all;
    QString allRows;
    for (int row = 0; row < 256; row += 16) {
        QStringList pairs;
        QString shown;
        for (int b = row; b < row + 16; ++b) {
            all += char(b);
            pairs << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
            shown += b >= 0x20 && b <= 0x7E ? QChar(b) : QChar(u'.');
        }
        allRows += QStringLiteral("%1  %2  %3\n").arg(row, 4, 16, QLatin1Char('0')).arg(pairs.join(u' '), shown);
    }
    QTest::newRow("every byte value") << all << allRows;
    QTest::newRow("text column edges")
        << bytes({0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF})
        << QStringLiteral("0000  1f 20 7e 7f 80 ff") + QString(30, u' ') + QStringLiteral("  . ~...\n");
}

void TestEscPosDecoder::hexDump()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(EscPosDecoder::hexDump(input), expected);
}

void TestEscPosDecoder::hexDumpRows()
{
    const QByteArray full(512, 'z');
    const QStringList rows = EscPosDecoder::hexDump(full).split(u'\n');
    QCOMPARE(rows.size(), 33); // 32 rows and the empty text after the last line feed
    QVERIFY(rows[31].startsWith(u"01f0  7a 7a"));
    QCOMPARE(rows[31].size(), 4 + 2 + 47 + 2 + 16);
    QVERIFY(rows.last().isEmpty());

    const QStringList longer = EscPosDecoder::hexDump(full + 'y').split(u'\n');
    QCOMPARE(longer.size(), 34);
    QCOMPARE(longer[31], rows[31]);
    QCOMPARE(longer[32], QStringLiteral("... (+1 bayt daha)"));

    const QByteArray big(20 * 1024 * 1024, '\x1b');
    const QStringList bigRows = EscPosDecoder::hexDump(big).split(u'\n');
    QCOMPARE(bigRows.size(), 34);
    QCOMPARE(bigRows[32], QStringLiteral("... (+20971008 bayt daha)"));
}

QTEST_APPLESS_MAIN(TestEscPosDecoder)
#include "tst_escpos_decoder.moc"
