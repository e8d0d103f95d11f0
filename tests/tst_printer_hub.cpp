#include "escpos_decoder.h"
#include "printer_hub.h"
#include "sample_ticket.h"
#include "stdout_capture.h"
#include "test_client.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTest>

#include <atomic>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>


namespace {

// Below the ephemeral range (32768 and up), where a lingering client socket
// could keep a listener from binding.
constexpr quint16 lanBase = 19100;
const PortPlan plan{lanBase, 19555};

const QString dropNote = QStringLiteral("Bağlantı qəbul edildi, qəsdən qırıldı (xəta testi)");
const QString slowNote = QStringLiteral("Yavaş printer rejimi (4 san gecikmə)");
const QString socketNote = QStringLiteral("Soket xətası (bağlantı qırıldı)");
const QString testPrintNote = QStringLiteral("Sınaq: printerə çatmaq olmadı (offline?)");

QStringList lineTexts(const PrintJob &job)
{
    QStringList out;
    for (const DecodedLine &line : job.ticket()->lines())
        out.append(line.text());
    return out;
}

// Records a print of these bytes as a LAN connection would.
void recordBytes(PrinterHub &hub, const FakePrinter &printer, const QByteArray &bytes)
{
    hub.recordPrint(printer, EscPosDecoder::decode(bytes), bytes.size(), EscPosDecoder::hexDump(bytes), true);
}

} // namespace

class TestPrinterHub : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupState();
    void defaultPlan();
    void portTakenAtStartup();
    void createLimitAndLabels();
    void slotReuse();
    void notifications();
    void journalCapAndCounts();
    void journalMemoryBudget();
    void journalCountsWhatEntriesHold();
    void oversizedEntryKeepsItsHead();
    void senderCloses();
    void senderKeepsOpen();
    void chunksAndPauses();
    void noDataNoEntry();
    void resets_data();
    void resets();
    void dropMode();
    void slowMode();
    void slowSwitchedOnline();
    void offlineRefuses();
    void addressModeSwitch();
    void printSizeCap();
    void steadySenderOutlivesStalls();
    void connectionCap();
    void testPrintLan();
    void testPrintFailures_data();
    void testPrintFailures();
    void testPrintDrop();
    void testPrintUsb();

private:
    static std::unique_ptr<PrinterHub> startedHub()
    {
        auto hub = std::make_unique<PrinterHub>(plan);
        hub->init();
        return hub;
    }
};

void TestPrinterHub::startupState()
{
    PrinterHub hub(plan);
    QSignalSpy spy(&hub, &PrinterHub::changed);
    hub.init();
    QCOMPARE(spy.count(), 2);

    const QList<FakePrinter> printers = hub.printers();
    QCOMPARE(printers.size(), 2);
    QCOMPARE(printers[0].id, 1);
    QCOMPARE(printers[0].label, QStringLiteral("Kassa printeri"));
    QCOMPARE(printers[0].posTarget(), QStringLiteral("network:127.0.0.1:%1").arg(lanBase));
    QCOMPARE(printers[1].id, 2);
    QCOMPARE(printers[1].label, QStringLiteral("Mətbəx printeri"));
    QCOMPARE(printers[1].posTarget(), QStringLiteral("network:127.0.0.1:%1").arg(lanBase + 1));
    for (const FakePrinter &printer : printers) {
        QCOMPARE(printer.type, PrinterType::lan);
        QCOMPARE(printer.paperMm, 80);
        QCOMPARE(printer.mode, PrinterMode::online);
        QCOMPARE(printer.ticketCount, 0);
        QVERIFY(printer.listening);
    }
    QVERIFY(hub.usbPrinters().isEmpty());
    QCOMPARE(hub.bridgeStatus(), QStringLiteral("Deaktiv"));
    QCOMPARE(hub.addressMode(), AddressMode::port);
    QVERIFY(hub.jobs().isEmpty());

    // The lists are snapshots: changing one changes neither the hub nor the next read.
    QList<FakePrinter> mine = hub.printers();
    mine[0].label = QStringLiteral("x");
    std::reverse(mine.begin(), mine.end());
    QCOMPARE(hub.printers()[0].label, QStringLiteral("Kassa printeri"));
}

void TestPrinterHub::defaultPlan()
{
    const PortPlan defaults;
    QCOMPARE(defaults.lanBasePort, 9100);
    QCOMPARE(defaults.bridgePort, 9555);
    PrinterHub hub;
    hub.init();
    const QList<FakePrinter> printers = hub.printers();
    QCOMPARE(printers[0].posTarget(), QStringLiteral("network:127.0.0.1:9100"));
    QCOMPARE(printers[1].posTarget(), QStringLiteral("network:127.0.0.1:9101"));
    // The machine may run a Quillet of its own; then the printer shows the error.
    for (const FakePrinter &printer : printers)
        QCOMPARE(bool(printer.listening), printer.mode == PrinterMode::online);
}

void TestPrinterHub::portTakenAtStartup()
{
    auto blocker = std::make_unique<QTcpServer>();
    QVERIFY(blocker->listen(QHostAddress::AnyIPv4, lanBase));

    PrinterHub hub(plan);
    StdoutCapture capture;
    hub.init();
    const QString output = capture.text();

    QCOMPARE(hub.printer(1)->mode, PrinterMode::error);
    QVERIFY(!hub.printer(1)->listening);
    QCOMPARE(hub.printer(2)->mode, PrinterMode::online);
    QVERIFY(output.startsWith(QStringLiteral("LAN 127.0.0.1:%1 açıla bilmədi: ").arg(lanBase)));
    QCOMPARE(output.count(u'\n'), 1);

    // Retrying while the port is still taken stays in error.
    hub.setMode(1, PrinterMode::online);
    QCOMPARE(hub.printer(1)->mode, PrinterMode::error);

    blocker.reset();
    hub.setMode(1, PrinterMode::online);
    QCOMPARE(hub.printer(1)->mode, PrinterMode::online);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.connected());
}

void TestPrinterHub::createLimitAndLabels()
{
    PrinterHub hub(plan);
    hub.init();
    QSignalSpy spy(&hub, &PrinterHub::changed);

    QVERIFY(hub.createPrinter(QStringLiteral("   "), 58, PrinterType::usb).isNull());
    QCOMPARE(hub.printer(3)->label, QStringLiteral("USB Printer 3"));
    QCOMPARE(hub.printer(3)->paperMm, 58);
    QCOMPARE(hub.printer(3)->posTarget(), QStringLiteral("usb:fake:3"));
    QCOMPARE(hub.printer(3)->port, 0);
    QVERIFY(hub.createPrinter(QString(), 80, PrinterType::lan).isNull());
    QCOMPARE(hub.printer(4)->label, QStringLiteral("LAN Printer 4"));
    QVERIFY(hub.createPrinter(QStringLiteral("  Bar printeri  "), 80, PrinterType::lan).isNull());
    QCOMPARE(hub.printer(5)->label, QStringLiteral("Bar printeri"));
    QVERIFY(hub.createPrinter(QString(45, u'ş'), 80, PrinterType::usb).isNull());
    QCOMPARE(hub.printer(6)->label, QString(40, u'ş'));
    // A pair of surrogates across the limit is left out whole, not halved.
    hub.rename(6, QString(39, u'a') + QStringLiteral("💵💵"));
    QCOMPARE(hub.printer(6)->label, QString(39, u'a'));
    hub.rename(6, QString(38, u'a') + QStringLiteral("💵💵"));
    QCOMPARE(hub.printer(6)->label, QString(38, u'a') + QStringLiteral("💵"));
    QCOMPARE(spy.count(), 7); // one each, and one more for starting the bridge

    while (hub.printerCount() < PrinterHub::maxPrinters)
        QVERIFY(hub.createPrinter(QStringLiteral("p"), 80, PrinterType::usb).isNull());
    spy.clear();
    QCOMPARE(hub.createPrinter(QStringLiteral("21"), 80, PrinterType::lan), QStringLiteral("Maksimum 20 printer yaratmaq olar."));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(hub.printerCount(), 20);

    // The refused creation used no id; ids are never reused.
    hub.deletePrinter(1);
    QVERIFY(hub.createPrinter(QStringLiteral("new"), 80, PrinterType::lan).isNull());
    QCOMPARE(hub.printers().last().id, 21);
    QVERIFY(!hub.printer(1));
}

void TestPrinterHub::slotReuse()
{
    PrinterHub hub(plan);
    hub.init();
    hub.createPrinter(QStringLiteral("third"), 80, PrinterType::lan);
    QCOMPARE(hub.printer(3)->port, lanBase + 2);
    hub.deletePrinter(2);
    hub.createPrinter(QStringLiteral("fourth"), 80, PrinterType::lan);
    QCOMPARE(hub.printer(4)->address(), QStringLiteral("127.0.0.1:%1").arg(lanBase + 1));
    // A USB printer takes no slot.
    hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub.createPrinter(QStringLiteral("sixth"), 80, PrinterType::lan);
    QCOMPARE(hub.printer(6)->port, lanBase + 3);

    PrinterHub ipHub(PortPlan{lanBase + 40, plan.bridgePort});
    ipHub.setAddressMode(AddressMode::ip);
    ipHub.createPrinter(QStringLiteral("a"), 80, PrinterType::lan);
    ipHub.createPrinter(QStringLiteral("b"), 80, PrinterType::lan);
    QCOMPARE(ipHub.printer(1)->address(), QStringLiteral("127.0.0.2:%1").arg(lanBase + 40));
    QCOMPARE(ipHub.printer(2)->address(), QStringLiteral("127.0.0.3:%1").arg(lanBase + 40));
    ipHub.deletePrinter(1);
    ipHub.createPrinter(QStringLiteral("c"), 80, PrinterType::lan);
    QCOMPARE(ipHub.printer(3)->host, QStringLiteral("127.0.0.2"));
    QCOMPARE(ipHub.printer(3)->mode, PrinterMode::online);
}

void TestPrinterHub::notifications()
{
    PrinterHub hub(plan);
    hub.init();
    QSignalSpy spy(&hub, &PrinterHub::changed);
    const auto count = [&spy] {
        const int n = int(spy.count());
        spy.clear();
        return n;
    };

    hub.rename(99, QStringLiteral("x"));
    hub.setMode(99, PrinterMode::offline);
    hub.deletePrinter(99);
    hub.testPrint(99);
    hub.setAddressMode(AddressMode::port);
    QCOMPARE(count(), 0);

    hub.rename(1, QStringLiteral("   "));
    QCOMPARE(count(), 1);
    QCOMPARE(hub.printer(1)->label, QStringLiteral("Kassa printeri"));
    hub.rename(1, QStringLiteral(" Kassa 2 "));
    QCOMPARE(count(), 1);
    QCOMPARE(hub.printer(1)->label, QStringLiteral("Kassa 2"));
    hub.setMode(1, PrinterMode::slow);
    QCOMPARE(count(), 1);
    hub.setMode(1, PrinterMode::slow);
    QCOMPARE(count(), 1);
    hub.setAddressMode(AddressMode::ip);
    QCOMPARE(count(), 1);
    hub.setAddressMode(AddressMode::ip);
    QCOMPARE(count(), 0);
    // The first USB printer also starts the bridge, which notifies on its own.
    hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    QCOMPARE(count(), 2);
    hub.createPrinter(QStringLiteral("usb 2"), 80, PrinterType::usb);
    QCOMPARE(count(), 1);
    hub.deletePrinter(4);
    QCOMPARE(count(), 1);
    hub.testPrint(3);
    QCOMPARE(count(), 1);
    hub.clearJobs();
    QCOMPARE(count(), 1);
    hub.deletePrinter(3);
    QCOMPARE(count(), 1);
    hub.deletePrinter(3);
    QCOMPARE(count(), 0);
}

void TestPrinterHub::journalCapAndCounts()
{
    PrinterHub hub(plan);
    hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub.createPrinter(QStringLiteral("other"), 80, PrinterType::usb);
    hub.setMode(1, PrinterMode::offline);
    hub.testPrint(1); // the first recording, failed
    hub.setMode(1, PrinterMode::online);
    QSignalSpy recorded(&hub, &PrinterHub::jobRecorded);
    for (int i = 0; i < PrinterHub::maxJobs; ++i)
        hub.testPrint(1);
    QCOMPARE(recorded.size(), PrinterHub::maxJobs);

    QCOMPARE(hub.jobCount(), 2000);
    QCOMPARE(hub.printer(1)->ticketCount, 2001);
    QCOMPARE(hub.failJobs(), 0); // the failed first entry fell off the end
    QCOMPARE(hub.okJobs(), 2000);
    QVERIFY(hub.jobs().first().time() >= hub.jobs().last().time());

    hub.rename(1, QStringLiteral("renamed"));
    hub.testPrint(2);
    const QList<PrintJob> jobs = hub.jobs();
    QCOMPARE(jobs.size(), 2000);
    QCOMPARE(jobs[0].printerId(), 2);
    QCOMPARE(jobs[0].seq(), 2002);
    QCOMPARE(jobs.last().seq(), 3);
    QCOMPARE(jobs[1].printerLabel(), QStringLiteral("usb"));
    QCOMPARE(hub.jobCountFor(1), 1999);
    QCOMPARE(hub.jobCountFor(2), 1);
    QCOMPARE(hub.lastJobFor(2)->printerId(), 2);
    QVERIFY(!hub.lastJobFor(7));

    hub.deletePrinter(2);
    QCOMPARE(hub.lastJobFor(2)->printerLabel(), QStringLiteral("other"));

    QSignalSpy cleared(&hub, &PrinterHub::journalCleared);
    hub.clearJobs();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(hub.jobs().isEmpty());
    QCOMPARE(hub.okJobs(), 0);
    QCOMPARE(hub.failJobs(), 0);
    QCOMPARE(hub.jobCountFor(1), 0);
    QCOMPARE(hub.printer(1)->ticketCount, 2001);
    // A snapshot taken before keeps its entries.
    QCOMPARE(jobs.size(), 2000);
    // Sequence numbers are never reused.
    hub.testPrint(1);
    QCOMPARE(hub.jobs().first().seq(), 2003);
}

void TestPrinterHub::journalMemoryBudget()
{
    PrinterHub hub(plan);
    // Tickets share one 20 MiB picture buffer, so the test needs little memory
    // while the journal counts every entry's picture in full.
    const QByteArray dots(20 << 20, '\x55');
    const auto ticket = std::make_shared<const DecodedTicket>(QList<DecodedLine>{}, false, QStringList{},
                                                              QList<RasterImage>{RasterImage(4096, 5120, dots)});
    FakePrinter printer;
    printer.label = QStringLiteral("p");
    const auto push = [&](qint64 printerId, const TicketPtr &entry) {
        printer.id = printerId;
        hub.recordPrint(printer, entry, 0, QString(), true);
    };
    for (int i = 0; i < 13; ++i)
        push(i, ticket);
    // 12 × 20 MiB fit into 256 MiB, the 13th pushes the oldest out.
    QCOMPARE(hub.jobCount(), 12);
    QCOMPARE(hub.jobs().last().printerId(), 1);
    QCOMPARE(hub.jobs().first().printerId(), 12);

    push(99, DecodedTicket::empty());
    QCOMPARE(hub.jobCount(), 13);
    hub.clearJobs();
    for (int i = 0; i < 12; ++i)
        push(i, ticket);
    QCOMPARE(hub.jobCount(), 12);

    // Text counts too: a line of 8 Mi characters holds 16 MiB, so 15 such
    // entries fit and the 16th pushes the oldest out.
    hub.clearJobs();
    const auto text = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{DecodedLine(QString(8 << 20, u'x'), QStringLiteral("left"), false, 1, 1, false, false)},
        false, QStringList{}, QList<RasterImage>{});
    for (int i = 0; i < 16; ++i)
        push(i, text);
    QCOMPARE(hub.jobCount(), 15);
    QCOMPARE(hub.jobs().last().printerId(), 1);
}

// The budget counts what the entries really hold: the journal's own figure is
// held against the allocator's count of the bytes in use, for prints of
// every shape (text, many short lines, long lines, notes, pictures).
void TestPrinterHub::journalCountsWhatEntriesHold()
{
    PrinterHub hub(plan);
    FakePrinter printer;
    printer.label = QStringLiteral("Kassa");
    const auto record = [&](const QByteArray &bytes) { recordBytes(hub, printer, bytes); };
    record("warm-up\n"); // lazily made statics are not the journal's
    hub.clearJobs();

    // In use: the arenas' chunks and the blocks mapped for large requests.
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = inUse();
    for (int i = 0; i < 300; ++i)
        record(sampleTicketBytes(i, QTime(12, 0, 0)));
    QByteArray shortLines;
    for (int i = 0; i < 20000; ++i)
        shortLines += "ab\n";
    QByteArray barcodes;
    for (int i = 0; i < 600; ++i)
        barcodes += "\x1dk\x02";
    const QByteArray picture = QByteArray("\x1dv0\x00\x40\x00\xd0\x07", 8) + QByteArray(64 * 2000, '\x0f');
    for (int i = 0; i < 20; ++i) {
        record(shortLines);
        record(QByteArray(100000, 'x') + '\n');
        record(barcodes);
        record(picture);
    }
    const size_t after = inUse();
    const double ratio = double(hub.journalMemory()) / double(after - before);
    QVERIFY2(ratio > 0.9 && ratio < 1.1, qPrintable(QStringLiteral("counted %1, allocated %2")
                                                        .arg(hub.journalMemory())
                                                        .arg(after - before)));
}

// An entry larger than the budget keeps its head, with a note, and the
// entries before it stay.
void TestPrinterHub::oversizedEntryKeepsItsHead()
{
    PrinterHub hub(plan);
    hub.setLimits({2000, qint64(4) << 20});
    FakePrinter printer;
    recordBytes(hub, printer, "earlier\n");
    QByteArray huge;
    for (int i = 0; i < 200000; ++i)
        huge += "line " + QByteArray::number(i) + '\n';
    const QByteArray picture = QByteArray("\x1dv0\x00\x40\x00\x40\x1f", 8) + QByteArray(64 * 8000, '\x0f');
    recordBytes(hub, printer, huge + picture + QByteArray(3 << 20, 'y'));
    QCOMPARE(hub.jobCount(), 2);
    QCOMPARE(hub.jobs().last().firstLine(), QStringLiteral("earlier"));
    const PrintJob job = hub.jobs().first();
    QVERIFY(hub.journalMemory() <= hub.limits().journalBytes);
    QVERIFY(job.ticket()->lines().size() > 1000);
    QCOMPARE(job.ticket()->lines()[1000].text(), QStringLiteral("line 1000"));
    QVERIFY(job.ticket()->lines().size() < 200000);
    QCOMPARE(job.ticket()->notes().last(), QStringLiteral("Çap jurnal üçün çox böyükdür — yalnız başlanğıcı saxlanıldı"));
    QCOMPARE(job.byteCount(), huge.size() + picture.size() + (3 << 20));
}

void TestPrinterHub::senderCloses()
{
    auto hub = startedHub();
    const QByteArray ticket = sampleTicketBytes(1, QTime(10, 0, 0));
    QElapsedTimer clock;
    clock.start();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.connected());
    QVERIFY(client.send(ticket));
    client.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 1500);
    QVERIFY(clock.elapsed() < 1500);

    const PrintJob job = hub->jobs().first();
    QVERIFY(job.ok());
    QVERIFY(!job.note());
    QCOMPARE(job.byteCount(), 1187);
    QCOMPARE(job.printerId(), 1);
    QCOMPARE(job.printerLabel(), QStringLiteral("Kassa printeri"));
    QCOMPARE(job.printerType(), PrinterType::lan);
    QCOMPARE(job.firstLine(), QStringLiteral("DIVIRA"));
    QVERIFY(job.hex().startsWith(u"0000  1b 40 1b 61 01 1d 21 11 44 49 56 49 52 41 0a"));
    QVERIFY(job.hex().endsWith(u"... (+675 bayt daha)\n"));
    QCOMPARE(hub->printer(1)->ticketCount, 1);
}

void TestPrinterHub::senderKeepsOpen()
{
    auto hub = startedHub();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase + 1);
    QVERIFY(client.send("hello\n"));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 4000);
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(hub->jobs().first().printerId(), 2);
    QVERIFY(hub->jobs().first().ok());
    QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 1000);
}

void TestPrinterHub::chunksAndPauses()
{
    auto hub = startedHub();
    {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.send("part one\n"));
        QTest::qWait(1200);
        QVERIFY(client.send("part two\n"));
        QTest::qWait(1200);
        QVERIFY(client.send("part three\n"));
        client.close();
        QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 1000);
        QCOMPARE(lineTexts(hub->jobs().first()), (QStringList{"part one", "part two", "part three"}));
    }
    {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.send("first\n"));
        QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 2, 4000);
        QCOMPARE(lineTexts(hub->jobs().first()), QStringList{"first"});
        // The printer has closed: what comes later is not printed.
        QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 1000);
        client.send("late\n");
        QTest::qWait(300);
        QCOMPARE(hub->jobCount(), 2);
    }
}

void TestPrinterHub::noDataNoEntry()
{
    auto hub = startedHub();
    {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.connected());
    }
    TestClient idle(QStringLiteral("127.0.0.1"), lanBase + 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle.peerClosed(), 4000); // closed by the idle time-out
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 0);
}

void TestPrinterHub::resets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("without data") << QByteArray();
    QTest::newRow("after data") << QByteArray("half a ticket\n");
}

void TestPrinterHub::resets()
{
    QFETCH(QByteArray, bytes);
    auto hub = startedHub();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    if (!bytes.isEmpty()) {
        QVERIFY(client.send(bytes));
        QTest::qWait(200); // let the printer read the bytes before the reset
    }
    client.reset();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 1500);
    const PrintJob job = hub->jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.note(), socketNote);
    QCOMPARE(job.byteCount(), bytes.size());
    QCOMPARE(job.firstLine(), bytes.isEmpty() ? socketNote : QStringLiteral("half a ticket"));
}

void TestPrinterHub::dropMode()
{
    auto hub = startedHub();
    hub->setMode(1, PrinterMode::drop);
    TestClient silent(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(silent.connected());
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 1000);
    TestClient writer(QStringLiteral("127.0.0.1"), lanBase);
    writer.send("ignored\n");
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 2, 1000);
    for (const PrintJob &job : hub->jobs()) {
        QVERIFY(!job.ok());
        QCOMPARE(job.note(), dropNote);
        QCOMPARE(job.byteCount(), 0);
        QCOMPARE(job.hex(), QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(silent.peerClosed(), 1000);
}

void TestPrinterHub::slowMode()
{
    auto hub = startedHub();
    hub->setMode(1, PrinterMode::slow);
    QElapsedTimer clock;
    clock.start();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("slow ticket\n"));
    client.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 6000);
    QVERIFY2(clock.elapsed() >= 3900, qPrintable(QString::number(clock.elapsed())));
    const PrintJob job = hub->jobs().first();
    QVERIFY(job.ok());
    QCOMPARE(job.note(), slowNote);
    QCOMPARE(job.firstLine(), QStringLiteral("slow ticket"));
}

void TestPrinterHub::slowSwitchedOnline()
{
    auto hub = startedHub();
    hub->setMode(1, PrinterMode::slow);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("ticket\n"));
    client.close();
    QTest::qWait(500);
    hub->setMode(1, PrinterMode::online);
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 6000);
    QVERIFY(!hub->jobs().first().note());
}

void TestPrinterHub::offlineRefuses()
{
    auto hub = startedHub();
    TestClient early(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(early.send("accepted before\n"));
    QTest::qWait(100);
    hub->setMode(1, PrinterMode::offline);
    QVERIFY(!hub->printer(1)->listening);

    TestClient refused(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(!refused.connected());

    early.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 1500);
    QCOMPARE(hub->jobs().first().firstLine(), QStringLiteral("accepted before"));

    hub->setMode(1, PrinterMode::online);
    TestClient again(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(again.connected());
}

void TestPrinterHub::addressModeSwitch()
{
    auto hub = startedHub();
    hub->createPrinter(QStringLiteral("3"), 80, PrinterType::lan);
    hub->createPrinter(QStringLiteral("4"), 80, PrinterType::lan);
    hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub->deletePrinter(2);
    hub->setMode(4, PrinterMode::offline);
    QCOMPARE(hub->printer(3)->port, lanBase + 2);
    QCOMPARE(hub->printer(4)->port, lanBase + 3);

    QSignalSpy spy(hub.get(), &PrinterHub::changed);
    hub->setAddressMode(AddressMode::ip);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(hub->printer(1)->address(), QStringLiteral("127.0.0.2:%1").arg(lanBase));
    QCOMPARE(hub->printer(3)->address(), QStringLiteral("127.0.0.3:%1").arg(lanBase));
    QCOMPARE(hub->printer(4)->address(), QStringLiteral("127.0.0.4:%1").arg(lanBase));
    QCOMPARE(hub->printer(5)->address(), QStringLiteral("usb:fake:5"));
    QVERIFY(!hub->printer(4)->listening); // offline printers only take their new address
    TestClient atIp(QStringLiteral("127.0.0.3"), lanBase);
    QVERIFY(atIp.send("via ip\n"));
    atIp.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(3), 1, 1500);
    TestClient oldPort(QStringLiteral("127.0.0.1"), lanBase + 2);
    QVERIFY(!oldPort.connected());

    hub->setAddressMode(AddressMode::port);
    QCOMPARE(hub->printer(1)->port, lanBase);
    QCOMPARE(hub->printer(3)->port, lanBase + 1);
    QCOMPARE(hub->printer(4)->port, lanBase + 2);
    QCOMPARE(hub->printer(3)->host, QStringLiteral("127.0.0.1"));
    TestClient atPort(QStringLiteral("127.0.0.1"), lanBase + 1);
    QVERIFY(atPort.connected());
}

void TestPrinterHub::printSizeCap()
{
    auto hub = startedHub();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    client.send(QByteArray(PrinterHub::maxPrintBytes + 4096, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 10000);
    const PrintJob job = hub->jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.byteCount(), PrinterHub::maxPrintBytes);
    QCOMPARE(job.note(), QStringLiteral("Çap həcmi 32 MiB həddini aşdı — bağlantı kəsildi"));
    QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 1000);

    // Exactly the cap is an ordinary print.
    TestClient exact(QStringLiteral("127.0.0.1"), lanBase);
    exact.send(QByteArray(PrinterHub::maxPrintBytes, 'y'));
    exact.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 2, 10000);
    QVERIFY(hub->jobs().first().ok());
    QCOMPARE(hub->jobs().first().byteCount(), PrinterHub::maxPrintBytes);
}

// A sender that keeps writing, never idle for long, while the loop is blocked
// by other work (as decoding or writing out a huge print blocks it): after
// each stall the idle timer is overdue, but bytes are waiting, so the print
// goes on and is recorded whole once the sender closes.
void TestPrinterHub::steadySenderOutlivesStalls()
{
    auto hub = startedHub();
    hub->setLimits({200, PrinterHub::maxJournalBytes});
    connect(hub.get(), &PrinterHub::jobRecorded, hub.get(), [](const PrintJob &job) {
        if (job.printerId() == 2)
            QThread::msleep(700);
    });
    std::atomic<qint64> sent = 0;
    std::atomic<bool> done = false;
    std::thread steady([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(lanBase);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            const QByteArray piece = QByteArray(2000, 'a') + '\n';
            for (int i = 0; i < 60; ++i) {
                if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) != piece.size())
                    break;
                sent += piece.size();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        ::close(fd);
        done = true;
    });
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(400);
        TestClient other(QStringLiteral("127.0.0.1"), lanBase + 1);
        other.send("stalls the loop\n");
        other.close();
        QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(2), i + 1, 3000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 10000);
    steady.join();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(1), 1, 3000);
    const PrintJob job = *hub->lastJobFor(1);
    QVERIFY(job.ok());
    QCOMPARE(job.byteCount(), sent.load());
    QCOMPARE(job.ticket()->lines().size(), 60);
}

void TestPrinterHub::connectionCap()
{
    auto hub = startedHub();
    // Slow printers read nothing, and time nothing out, for their first 4
    // seconds, so the connections stay open however slowly the test runs.
    hub->setMode(1, PrinterMode::slow);
    hub->setMode(2, PrinterMode::slow);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < PrinterHub::maxOpenConnections; ++i) {
        clients.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase + (i % 2)));
        QVERIFY(clients.back()->connected());
        QCoreApplication::processEvents(); // accept it before the backlog fills up
    }
    QTRY_COMPARE(hub->openLanConnections(), PrinterHub::maxOpenConnections);
    // Past the cap a connection waits in the backlog.
    TestClient waiting(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(waiting.send("waited\n"));
    waiting.close();
    QTest::qWait(300);
    QCOMPARE(hub->openLanConnections(), PrinterHub::maxOpenConnections);

    // A place frees when the first connection is read and ends; then the
    // waiting one is accepted and printed.
    clients.front()->send("frees a place\n");
    clients.front()->close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(1), 2, 12000);
    QCOMPARE(hub->jobs().first().firstLine(), QStringLiteral("waited"));
    clients.clear();
    QTRY_COMPARE_WITH_TIMEOUT(hub->openLanConnections(), 0, 10000);
}

void TestPrinterHub::testPrintLan()
{
    auto hub = startedHub();
    hub->createPrinter(QStringLiteral("third"), 80, PrinterType::lan);
    hub->testPrint(3);
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 2000);
    const PrintJob job = hub->jobs().first();
    QVERIFY(job.ok());
    QVERIFY(!job.note());
    QCOMPARE(job.printerId(), 3);
    QCOMPARE(job.byteCount(), 1187);
    const QStringList lines = lineTexts(job);
    QVERIFY(lines.contains(u"DIVIRA"));
    QVERIFY(lines.contains(u"*** SINAQ KOT ***"));
    QVERIFY(lines.contains(u"Sifaris: #1003"));
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.size() == 14 && line.startsWith(u"Vaxt: ") && line[8] == u':' && line[11] == u':';
    }));
    QVERIFY(job.ticket()->cut());
    QCOMPARE(job.ticket()->rasters().size(), 1);
    QCOMPARE(job.ticket()->rasters().first().width(), 192);
    QCOMPARE(job.ticket()->rasters().first().height(), 40);
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 1);
}

void TestPrinterHub::testPrintFailures_data()
{
    QTest::addColumn<bool>("portTaken"); // false: offline, true: error
    QTest::newRow("offline") << false;
    QTest::newRow("error") << true;
}

void TestPrinterHub::testPrintFailures()
{
    QFETCH(bool, portTaken);
    PrinterHub hub(plan);
    hub.init();
    hub.setMode(1, PrinterMode::offline);
    // Another program holds the address: the test print must not reach it.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, lanBase));
    if (portTaken) {
        StdoutCapture quiet;
        hub.setMode(1, PrinterMode::online);
        QCOMPARE(hub.printer(1)->mode, PrinterMode::error);
    }
    hub.testPrint(1);
    QCOMPARE(hub.jobCount(), 1);
    const PrintJob job = hub.jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.note(), testPrintNote);
    QCOMPARE(job.byteCount(), 0);
    QCOMPARE(job.hex(), QString());
    QVERIFY(job.ticket()->lines().isEmpty());
    QTest::qWait(100);
    QVERIFY(!other.hasPendingConnections());
    QCOMPARE(hub.jobCount(), 1);
}

void TestPrinterHub::testPrintDrop()
{
    auto hub = startedHub();
    hub->setMode(2, PrinterMode::drop);
    hub->testPrint(2);
    QTRY_VERIFY_WITH_TIMEOUT(hub->jobCount() >= 1, 2000);
    QTest::qWait(300);
    const QList<PrintJob> jobs = hub->jobs();
    // The drop entry comes first; the test print's own failure may follow it.
    QCOMPARE(jobs.last().note(), dropNote);
    QVERIFY(jobs.size() <= 2);
    if (jobs.size() == 2)
        QCOMPARE(jobs.first().note(), testPrintNote);
}

void TestPrinterHub::testPrintUsb()
{
    PrinterHub hub(plan);
    hub.createPrinter(QStringLiteral("usb"), 58, PrinterType::usb);
    hub.testPrint(1);
    hub.setMode(1, PrinterMode::offline);
    hub.testPrint(1);
    const QList<PrintJob> jobs = hub.jobs();
    QCOMPARE(jobs.size(), 2);
    QVERIFY(jobs[1].ok());
    QVERIFY(!jobs[1].note());
    QCOMPARE(jobs[1].byteCount(), 0);
    QCOMPARE(jobs[1].hex(), QString());
    QCOMPARE(jobs[1].printerType(), PrinterType::usb);
    QVERIFY(lineTexts(jobs[1]).contains(u"Sifaris: #1001"));
    QVERIFY(jobs[1].ticket()->hasRaster());
    QVERIFY(!jobs[0].ok());
    QCOMPARE(jobs[0].note(), QStringLiteral("Offline — çap rədd"));
    QCOMPARE(lineTexts(jobs[0]).mid(0, 2), lineTexts(jobs[1]).mid(0, 2));
}

QTEST_GUILESS_MAIN(TestPrinterHub)
#include "tst_printer_hub.moc"
