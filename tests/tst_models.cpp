#include "decode/bridge_decoder.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "model/hex_dump.h"
#include "model/models.h"
#include "model/ticket_json.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyTicketIsShared();
    void rasterOnlyTicket();
    void printerTexts_data();
    void printerTexts();
    void firstLine_data();
    void firstLine();
    void isoTimes_data();
    void isoTimes();
    void jobJsonIsTheTreesText_data();
    void jobJsonIsTheTreesText();
    void jobJsonOfEachEntry();
    void jobJsonInPiecesStops();
    void printerJsonIsTheTreesText_data();
    void printerJsonIsTheTreesText();
};

void TestModels::emptyTicketIsShared()
{
    const TicketPtr &empty = DecodedTicket::empty();
    QCOMPARE(empty.get(), DecodedTicket::empty().get());
    QVERIFY(empty->lines().isEmpty());
    QVERIFY(empty->notes().isEmpty());
    QVERIFY(!empty->cut());
    QVERIFY(!empty->hasRaster());
}

void TestModels::rasterOnlyTicket()
{
    const DecodedTicket ticket({}, false, {}, {RasterImage(8, 1, QByteArray("\x80"))});
    QVERIFY(ticket.hasRaster());
    QVERIFY(ticket.lines().isEmpty());
}


void TestModels::printerTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("target");

    QTest::newRow("lan, port mode") << int(PrinterType::lan) << qint64(2) << QStringLiteral("127.0.0.1")
                                    << qint64(9101) << QStringLiteral("127.0.0.1:9101")
                                    << QStringLiteral("network:127.0.0.1:9101");
    QTest::newRow("lan, ip mode") << int(PrinterType::lan) << qint64(7) << QStringLiteral("127.0.0.21")
                                  << qint64(9100) << QStringLiteral("127.0.0.21:9100")
                                  << QStringLiteral("network:127.0.0.21:9100");
    QTest::newRow("usb") << int(PrinterType::usb) << qint64(3) << QStringLiteral("127.0.0.1") << qint64(0)
                         << QStringLiteral("usb:fake:3") << QStringLiteral("usb:fake:3");
}

void TestModels::printerTexts()
{
    QFETCH(int, type);
    QFETCH(qint64, id);
    QFETCH(QString, host);
    QFETCH(qint64, port);
    FakePrinter printer;
    printer.id = id;
    printer.type = PrinterType(type);
    printer.host = host;
    printer.port = port;
    QTEST(printer.address(), "address");
    QTEST(printer.posTarget(), "target");
}

void TestModels::firstLine_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("note"); // "<none>" for no note
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("<none>");
    QTest::newRow("no lines, no note") << QStringList{} << none << QStringLiteral("(boş çap)");
    QTest::newRow("blank lines, no note") << QStringList{"", "   "} << none << QStringLiteral("(boş çap)");
    QTest::newRow("blank lines, note") << QStringList{" "} << QStringLiteral("Soket xətası (bağlantı qırıldı)")
                                       << QStringLiteral("Soket xətası (bağlantı qırıldı)");
    QTest::newRow("empty note counts") << QStringList{} << QString() << QString();
    QTest::newRow("first non-blank, trimmed") << QStringList{"    ", "  Pizza  ", "Cola"} << none
                                              << QStringLiteral("Pizza");
    QTest::newRow("text wins over note") << QStringList{"a"} << QStringLiteral("n") << QStringLiteral("a");
}

void TestModels::firstLine()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, note);
    QFETCH(QString, expected);
    QList<DecodedLine> decoded;
    for (const QString &text : lines)
        decoded.append(DecodedLine(text, QStringLiteral("left"), false, 1, 1, false, false));
    const auto ticket = std::make_shared<const DecodedTicket>(decoded, false, QStringList{}, QList<RasterImage>{});
    const std::optional<QString> maybeNote =
        note == u"<none>" ? std::nullopt : std::optional<QString>(note);
    const PrintJob job(JobTime{}, 1, QStringLiteral("Kassa printeri"), PrinterType::lan, true, maybeNote, 0,
                       ticket, QByteArray());
    QCOMPARE(job.firstLine(), expected);
}

void TestModels::isoTimes_data()
{
    QTest::addColumn<QByteArray>("zone"); // POSIX rules, so no time zone database is needed
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("expected");

    // 2026-12-15T16:45:13.000042Z
    const qint64 instant = 1797353113000042;
    QTest::newRow("UTC") << QByteArray("UTC0") << instant << QStringLiteral("2026-12-15T16:45:13.000042+00:00");
    QTest::newRow("Baku, +04:00") << QByteArray("<+04>-4") << instant
                                  << QStringLiteral("2026-12-15T20:45:13.000042+04:00");
    QTest::newRow("Newfoundland, -03:30") << QByteArray("<-0330>3:30") << instant
                                          << QStringLiteral("2026-12-15T13:15:13.000042-03:30");
    QTest::newRow("before 1970") << QByteArray("UTC0") << qint64(-1)
                                 << QStringLiteral("1969-12-31T23:59:59.999999+00:00");
}

void TestModels::isoTimes()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, micros);
    QFETCH(QString, expected);
#ifndef Q_OS_UNIX
    QSKIP("the local time zone comes from the system's settings here, not from TZ");
#endif
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt;
    qputenv("TZ", zone);
    const QString text = QString::fromStdString(isoTime(JobTime(std::chrono::microseconds(micros))));
    if (saved)
        qputenv("TZ", *saved);
    else
        qunsetenv("TZ");
    QCOMPARE(text, expected);
}

QTEST_APPLESS_MAIN(TestModels)
namespace {

// The ticket and the entry as trees of JSON values, dumped by nlohmann's
// writer: the reference that pins the entry's text.
nlohmann::ordered_json ticketTree(const DecodedTicket &ticket)
{
    using nlohmann::ordered_json;
    ordered_json lines = ordered_json::array();
    for (const DecodedLine &line : ticket.lines()) {
        ordered_json out = {{"text", line.text().toStdString()},
                            {"align", line.align().toStdString()},
                            {"bold", line.bold()},
                            {"widthScale", line.widthScale()},
                            {"heightScale", line.heightScale()},
                            {"underline", line.underline()},
                            {"inverted", line.inverted()}};
        if (line.font() != 'A')
            out["font"] = std::string(1, line.font());
        if (!line.spans().isEmpty()) {
            ordered_json spans = ordered_json::array();
            for (const TextSpan &span : line.spans()) {
                spans.push_back({{"text", span.text.toStdString()},
                                 {"bold", span.bold},
                                 {"underline", span.underline},
                                 {"inverted", span.inverted},
                                 {"widthScale", span.widthScale},
                                 {"heightScale", span.heightScale},
                                 {"font", std::string(1, span.font)}});
            }
            out["spans"] = std::move(spans);
        }
        lines.push_back(std::move(out));
    }
    ordered_json notes = ordered_json::array();
    for (const QString &note : ticket.notes())
        notes.push_back(note.toStdString());
    ordered_json rasters = ordered_json::array();
    for (const RasterImage &raster : ticket.rasters()) {
        ordered_json out = {{"width", raster.width()},
                            {"height", raster.height()},
                            {"data", raster.data().toBase64().toStdString()}};
        if (raster.placed()) {
            out["line"] = raster.line();
            out["align"] = raster.align().toStdString();
        }
        rasters.push_back(std::move(out));
    }
    return {{"lines", std::move(lines)}, {"cut", ticket.cut()}, {"notes", std::move(notes)}, {"rasters", std::move(rasters)}};
}

nlohmann::ordered_json printerTree(const FakePrinter &printer)
{
    nlohmann::ordered_json out = {{"id", printer.id},
                                  {"type", toText(printer.type).toStdString()},
                                  {"label", printer.label.toStdString()},
                                  {"paperMm", printer.paperMm},
                                  {"host", printer.host.toStdString()},
                                  {"port", printer.port},
                                  {"target", printer.posTarget().toStdString()},
                                  {"address", printer.address().toStdString()},
                                  {"mode", toText(printer.mode).toStdString()},
                                  {"ticketCount", printer.ticketCount}};
    if (printer.type == PrinterType::lan) {
        out["profile"] = toText(printer.profile).toStdString();
        out["emulation"] = toText(printer.emulation).toStdString();
        out["paper"] = toText(printer.paper).toStdString();
        out["cover"] = toText(printer.cover).toStdString();
        out["drawer"] = toText(printer.drawer).toStdString();
        out["codePage"] = printer.codePage.toStdString();
        out["statusRequests"] = printer.statusRequests;
        out["receiveBuffer"] = printer.receiveBuffer;
        out["heldBytes"] = printer.heldBytes;
    }
    return out;
}

std::string dumpJson(const nlohmann::ordered_json &value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The entry's text made in pieces of `piece` bytes, as the headless mode makes it.
bool writeJobJson(const PrintJob &job, bool withRaw, const JsonWriter::Pieces &emit, size_t piece = size_t(64) << 10)
{
    JsonWriter out(emit, piece);
    writeJob(out, job, withRaw);
    return out.finish();
}

nlohmann::ordered_json entryTree(const PrintJob &job)
{
    using nlohmann::ordered_json;
    return {{"seq", job.seq()},
            {"time", isoTime(job.time())},
            {"printerId", job.printerId()},
            {"printerLabel", job.printerLabel().toStdString()},
            {"printerType", toText(job.printerType()).toStdString()},
            {"ok", job.ok()},
            {"note", job.note() ? ordered_json(job.note()->toStdString()) : ordered_json(nullptr)},
            {"byteCount", job.byteCount()},
            {"firstLine", job.firstLine().toStdString()},
            {"ticket", ticketTree(*job.ticket())},
            {"hex", job.hex().toStdString()}};
}

} // namespace

// Asked for entry after entry, each gets its own text, also when entries
// share a ticket or differ in one value only; the same entry asked again
// gets the same text.
void TestModels::jobJsonOfEachEntry()
{
    const TicketPtr ticket = EscPosDecoder::decode(QByteArray("\x1b@Kassa 1\n", 10));
    const QByteArray head("\x1b@Kassa 1\n", 10);
    const JobTime time(std::chrono::microseconds(1797353113000042));
    const auto entry = [&](QString label, bool ok, std::optional<QString> note, qint64 seq, QByteArray raw) {
        return PrintJob(time, 1, std::move(label), PrinterType::lan, ok, std::move(note), 10, ticket, head)
            .recorded(seq, ticket, std::move(raw));
    };
    const QList<PrintJob> jobs{entry(QStringLiteral("Kassa"), true, std::nullopt, 1, QByteArray()),
                               entry(QStringLiteral("Kassa"), true, std::nullopt, 2, QByteArray()),
                               entry(QStringLiteral("Mətbəx"), true, std::nullopt, 2, QByteArray()),
                               entry(QStringLiteral("Mətbəx"), false, std::nullopt, 2, QByteArray()),
                               entry(QStringLiteral("Mətbəx"), false, QStringLiteral("Xəta"), 2, QByteArray()),
                               entry(QStringLiteral("Mətbəx"), false, QStringLiteral("Xəta"), 2, QByteArray(10, 'x'))};
    for (const bool withRaw : {false, true}) {
        for (int round = 0; round < 2; ++round) {
            for (const PrintJob &job : jobs) {
                const std::string text = jobJson(job, withRaw);
                nlohmann::ordered_json tree = entryTree(job);
                if (withRaw)
                    tree["raw"] = job.raw().toBase64().toStdString();
                QCOMPARE(text, dumpJson(tree));
                QCOMPARE(jobJson(job, withRaw), text);
            }
        }
    }
}

void TestModels::printerJsonIsTheTreesText_data()
{
    QTest::addColumn<FakePrinter>("printer");
    FakePrinter lan;
    lan.id = 3;
    lan.label = QStringLiteral("Mətbəx \"2\" \\ \t😀");
    lan.port = 9102;
    lan.ticketCount = 12;
    lan.profile = PrinterProfile::faithful;
    lan.paper = PaperState::nearEnd;
    lan.cover = CoverState::open;
    lan.drawer = DrawerState::open;
    lan.codePage = QStringLiteral("PC857");
    lan.statusRequests = 5;
    lan.mode = PrinterMode::slow;
    FakePrinter usb;
    usb.id = 4;
    usb.type = PrinterType::usb;
    usb.label = QStringLiteral("USB Printer 1");
    usb.paperMm = 58;
    QTest::newRow("faithful LAN") << lan;
    QTest::newRow("USB") << usb;
}

void TestModels::printerJsonIsTheTreesText()
{
    QFETCH(FakePrinter, printer);
    QCOMPARE(QByteArray::fromStdString(printerJson(printer)),
             QByteArray::fromStdString(dumpJson(printerTree(printer))));
}

// The direct writer gives exactly the text of the JSON tree's dump, for the
// shapes every decoder makes and for texts that need escaping.
void TestModels::jobJsonIsTheTreesText_data()
{
    QTest::addColumn<TicketPtr>("ticket");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QByteArray>("raw");
    const QDir data(QStringLiteral(QUILLET_TEST_DATA));
    QStringList captures;
    for (const QString &name : data.entryList({QStringLiteral("*.bin")}))
        captures.append(data.filePath(name));
    for (const QString &name : QDir(data.filePath(QStringLiteral("clients"))).entryList({QStringLiteral("*.bin")}))
        captures.append(data.filePath(QStringLiteral("clients/") + name));
    QVERIFY(captures.size() >= 5);
    for (const QString &path : std::as_const(captures)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const PrinterProfile profile : {PrinterProfile::basic, PrinterProfile::faithful}) {
            PrintStream stream(profile);
            stream.feed(bytes);
            QTest::addRow("%s %s", qPrintable(data.relativeFilePath(path)), profile == PrinterProfile::basic ? "basic" : "faithful")
                << stream.finish() << QStringLiteral("Kassa printeri") << QString() << bytes;
        }
    }
    QFile bridge(data.filePath(QStringLiteral("bridge-receipt.json")));
    QVERIFY(bridge.open(QIODevice::ReadOnly));
    QTest::newRow("bridge receipt") << BridgeDecoder::decode(nlohmann::json::parse(bridge.readAll().toStdString())) << QStringLiteral("USB") << QString()
                                    << QByteArray();
    // Every control character, quotes, backslashes, non-Latin letters, an
    // emoji, DEL, a lone surrogate; a raster placed and one not; base64 of
    // every padding.
    QString awkward;
    for (char16_t c = 0; c < 0x20; ++c)
        awkward += QChar(c);
    awkward += QStringLiteral("\"\\/ Şəkər ✂ 💵 \x7f") + QChar(0xD800) + QStringLiteral(" son");
    const QList<DecodedLine> lines{DecodedLine(awkward, QStringLiteral("center"), true, 2, 3, true, false),
                                   DecodedLine(QString(), QStringLiteral("left"), false, 1, 1, false, true)};
    const QList<RasterImage> rasters{RasterImage(8, 1, QByteArray("\x80", 1)),
                                     RasterImage(16, 1, QByteArray("\xff\x00", 2), 1, QStringLiteral("right"))};
    const auto awkwardTicket = std::make_shared<const DecodedTicket>(lines, true, QStringList{awkward, QString()}, rasters);
    for (const int rawSize : {0, 1, 2, 3, 4, 5}) {
        QTest::addRow("awkward texts, %d raw bytes", rawSize)
            << TicketPtr(awkwardTicket) << awkward << awkward << QByteArray(rawSize, '\xfb');
    }
    // Base64 of bytes that differ, of every length around the eight bytes
    // the writer reads for six at once, and a picture of every byte value.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    const auto everyByteTicket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{}, false, QStringList{}, QList<RasterImage>{RasterImage(8, 256, everyByte)});
    for (const int rawSize : {6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 20, 61}) {
        QByteArray raw;
        for (int i = 0; i < rawSize; ++i)
            raw += char(i * 37 + 11);
        QTest::addRow("varied bytes, %d raw bytes", rawSize) << TicketPtr(everyByteTicket) << QStringLiteral("K") << QString() << raw;
    }
    // Each character that ends a stretch of plain ASCII (and DEL, which
    // does not) at every place of lines around the stretches of sixteen
    // the writer takes at once (and the last look, which overlaps the one
    // before); among them characters that only their high byte tells from
    // plain ASCII.
    QList<DecodedLine> placed;
    for (const char16_t special : {u'"', u'\\', u'\x1f', u'\x7f', u'\x80', u'é', char16_t(0x0100), char16_t(0x0141),
                                   char16_t(0x0161), char16_t(0x7FFF), char16_t(0x8000), char16_t(0xD83D),
                                   char16_t(0xFFFF)}) {
        for (const int size : {15, 16, 17, 40}) {
            for (int at = 0; at < size; ++at) {
                QString text(size, u'a');
                text[at] = QChar(special);
                placed.append(DecodedLine(text, QStringLiteral("left"), false, 1, 1, false, false));
            }
        }
    }
    const auto placedTicket = std::make_shared<const DecodedTicket>(placed, false, QStringList{}, QList<RasterImage>{});
    QTest::newRow("specials at every place") << TicketPtr(placedTicket) << QStringLiteral("K") << QString() << QByteArray();
    // The same for lines that keep Latin-1 bytes (the basic decoding's);
    // and a long one that goes in many pieces.
    QList<DecodedLine> latin1;
    for (const char special : {'"', '\\', '\x1f', '\x7f', '\x80', '\xe9', '\xff'}) {
        for (const int size : {15, 16, 17, 40}) {
            for (int at = 0; at < size; ++at) {
                QByteArray text(size, 'a');
                text[at] = special;
                latin1.append(DecodedLine(QString::fromLatin1(text), QStringLiteral("left"), false, 1, 1, false, false));
            }
        }
    }
    QByteArray longLatin1;
    for (int i = 0; i < 100000; ++i)
        longLatin1 += (i % 5 == 0) ? QByteArray("\"\xe9") : QByteArray("ab\x01c");
    latin1.append(DecodedLine(QString::fromLatin1(longLatin1), QStringLiteral("center"), true, 2, 1, false, true));
    latin1.append(DecodedLine(QString(), QStringLiteral("right"), false, 1, 1, false, false));
    const auto latin1Ticket = std::make_shared<const DecodedTicket>(latin1, false, QStringList{}, QList<RasterImage>{});
    QTest::newRow("Latin-1 lines") << TicketPtr(latin1Ticket) << QStringLiteral("K") << QString() << QByteArray();
    // More styles in turn than the writer keeps the ends of, twice over, and
    // runs of one style: each line still ends as its own style says.
    QList<DecodedLine> styled;
    static const QString aligns[] = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 48; ++i) {
            for (int again = 0; again < 1 + i % 3; ++again) {
                styled.append(DecodedLine(QStringLiteral("style %1").arg(i),
                                          aligns[i % 3], i % 2, 1 + i % 4, 1 + (i / 4) % 3, (i / 12) % 2,
                                          (i / 24) % 2));
            }
        }
    }
    const auto styledTicket = std::make_shared<const DecodedTicket>(styled, true, QStringList{}, QList<RasterImage>{});
    QTest::newRow("many styles") << TicketPtr(styledTicket) << QStringLiteral("K") << QString() << QByteArray();
    QTest::newRow("empty ticket") << DecodedTicket::empty() << QString() << QStringLiteral("Offline — çap rədd") << QByteArray();
    // Large enough to go in many pieces: pieces end between lines, inside
    // a long text (whose pairs of surrogates fall on every offset), inside
    // base64. The lines take more styles in turn than are kept made.
    QList<DecodedLine> many;
    for (int i = 0; i < 3000; ++i) {
        many.append(DecodedLine(i % 3 ? QStringLiteral("Satır %1").arg(i) : QStringLiteral("Satır %1 — çörək").arg(i),
                                QStringLiteral("left"), i % 7 == 0, 1 + i % 40, 1 + i % 2, false, false));
    }
    QString longText;
    for (int i = 0; i < 100000; ++i)
        longText += (i % 5 == 0) ? QStringLiteral("\"é") : QStringLiteral("ab😀");
    many.append(DecodedLine(longText, QStringLiteral("right"), false, 1, 1, false, false));
    const auto large = std::make_shared<const DecodedTicket>(
        many, true, QStringList{}, QList<RasterImage>{RasterImage(4096, 2048, QByteArray(1 << 20, '\x5a'))});
    QTest::newRow("large entry") << TicketPtr(large) << QStringLiteral("Kassa") << QString() << QByteArray(1 << 20, '\x1b');
}

void TestModels::jobJsonIsTheTreesText()
{
    QFETCH(TicketPtr, ticket);
    QFETCH(QString, label);
    QFETCH(QString, note);
    QFETCH(QByteArray, raw);
    const JobTime time{std::chrono::microseconds(1'765'000'000'123'456)};
    const PrintJob job = PrintJob(time, 7, label, PrinterType::lan, note.isNull(),
                                  note.isNull() ? std::nullopt : std::optional<QString>(note), raw.size(), ticket,
                                  raw.left(hexDumpBytes))
                             .recorded(42, ticket, raw);
    const std::string tree = dumpJson(entryTree(job));
    QCOMPARE(QByteArray::fromStdString(jobJson(job)), QByteArray::fromStdString(tree));
    nlohmann::ordered_json withRaw = entryTree(job);
    withRaw["raw"] = raw.toBase64().toStdString();
    QCOMPARE(QByteArray::fromStdString(jobJson(job, true)), QByteArray::fromStdString(dumpJson(withRaw)));

    // Made in pieces, the same text, and no piece large.
    for (const bool withRawBytes : {false, true}) {
        std::string joined;
        size_t largest = 0;
        QVERIFY(writeJobJson(job, withRawBytes, [&](std::string_view piece) {
            joined += piece;
            largest = std::max(largest, piece.size());
            return true;
        }));
        QCOMPARE(QByteArray::fromStdString(joined), QByteArray::fromStdString(jobJson(job, withRawBytes)));
        QVERIFY2(largest <= size_t(512) << 10, qPrintable(QString::number(largest)));
    }
}


// A piece that cannot be taken (the reader has gone) ends the making.
void TestModels::jobJsonInPiecesStops()
{
    const auto ticket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{}, false, QStringList{}, QList<RasterImage>{RasterImage(4096, 4096, QByteArray(2 << 20, 'x'))});
    const PrintJob job = PrintJob(JobTime{}, 1, QStringLiteral("K"), PrinterType::lan, true, std::nullopt, 10, ticket,
                                  QByteArray())
                             .recorded(1, ticket, QByteArray());
    int calls = 0;
    QVERIFY(!writeJobJson(job, false, [&calls](std::string_view) { return ++calls < 2; }));
    QCOMPARE(calls, 2);
}

#include "tst_models.moc"
