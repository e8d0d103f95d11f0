/*
 * Drives a PrinterHub through its public calls and checks what comes out: the printer list, the
 * journal of prints and the signals. The tests build their own hubs, so no hub state passes from
 * one to the next, but the fixed ports are shared, and a hub must be gone before the next test
 * binds them. Calls that touch sockets or deferred signals finish in the event loop, so those
 * checks wait with QTRY macros, while direct recordings can be checked at once. Hubs on which
 * init() was called begin with two LAN printers, ids 1 and 2; the others begin empty, so their
 * first printer gets id 1.
 */
#include "decode/escpos_decoder.h"
#include "model/hex_dump.h"
#include "hub_notes.h"
#include "hub/printer_hub.h"
#include "hub/sample_ticket.h"
#include "stdout_capture.h"
#include "test_client.h"

#include <QSignalSpy>
#include <QTcpServer>
#include "proc_status.h"

#include <QTest>

#include <memory>

namespace {

// Below the ephemeral range (32768 and up), where a lingering client socket
// could keep a listener from binding.
constexpr quint16 lanBase = 19100;
// The first number is the base of the LAN ports, the second the port of the USB bridge. In port
// mode a LAN printer listens on the base plus its slot, so the range just above lanBase must stay
// free as well.
const PortPlan plan{lanBase, 19555};


// Records a print of these bytes as a LAN connection would.
void recordBytes(PrinterHub &hub, const FakePrinter &printer, const QByteArray &bytes)
{
    // The full size goes in separately, because the bytes handed over for the hex dump are cut to
    // their first hexDumpBytes.
    hub.recordPrint(printer, EscPosDecoder::decode(bytes), bytes.size(), bytes.left(hexDumpBytes), true);
}

} // namespace

class TestHubState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupState();
    void defaultPlan();
    void portTakenAtStartup();
    void createLimitAndLabels();
    void slotReuse();
    void notifications();
    void finerSignals();
    void journalCapAndCounts();
    void journalMemoryBudget();
    void journalMemoryStaysWithinItsBudget();
    void oversizedEntryKeepsItsHead();
    void clearCanBeUndone();
    void addressModeSwitch();
    void testPrintLan();
    // Qt Test finds this by its name: the _data suffix makes it supply the rows for
    // testPrintFailures(), which then runs once for each row.
    void testPrintFailures_data();
    void testPrintFailures();
    void testPrintDrop();
    void testPrintUsb();

private:
    // The hub comes back in a unique_ptr because a QObject cannot be copied or moved. init() has
    // already run by then, so spies attached by the caller do not see its signals.
    static std::unique_ptr<PrinterHub> startedHub()
    {
        auto hub = std::make_unique<PrinterHub>(plan);
        hub->init();
        return hub;
    }
};

void TestHubState::startupState()
{
    PrinterHub hub(plan);
    // The spy has to be in place before init(), or the startup signals would be missed.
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
    // Writing through the non-const list detaches it from any data it shares, and the reversal
    // below then reorders that private copy.
    mine[0].label = QStringLiteral("x");
    std::reverse(mine.begin(), mine.end());
    QCOMPARE(hub.printers()[0].label, QStringLiteral("Kassa printeri"));
}

void TestHubState::defaultPlan()
{
    const PortPlan defaults;
    QCOMPARE(defaults.lanBasePort, 9100);
    QCOMPARE(defaults.bridgePort, 9555);
    // Without a plan the hub uses the real default ports, so binding may fail on a developer's
    // machine. The loop at the end therefore accepts either outcome, as long as listening and
    // online agree.
    PrinterHub hub;
    hub.init();
    const QList<FakePrinter> printers = hub.printers();
    QCOMPARE(printers[0].posTarget(), QStringLiteral("network:127.0.0.1:9100"));
    QCOMPARE(printers[1].posTarget(), QStringLiteral("network:127.0.0.1:9101"));
    // The machine may run a Quillet of its own; then the printer shows the error.
    for (const FakePrinter &printer : printers)
        QCOMPARE(bool(printer.listening), printer.mode == PrinterMode::online);
}

void TestHubState::portTakenAtStartup()
{
    auto blocker = std::make_unique<QTcpServer>();
    QVERIFY(blocker->listen(QHostAddress::AnyIPv4, lanBase));

    PrinterHub hub(plan);
    // The capture starts before init(), since the message is printed while the ports are being
    // opened.
    StdoutCapture capture;
    hub.init();
    const QString output = capture.text();

    QCOMPARE(hub.printer(1)->mode, PrinterMode::error);
    QVERIFY(!hub.printer(1)->listening);
    QCOMPARE(hub.printer(2)->mode, PrinterMode::online);
    // Just the start of the message is compared; the reason after the colon is left open.
    QVERIFY(output.startsWith(QStringLiteral("LAN 127.0.0.1:%1 açıla bilmədi: ").arg(lanBase)));
    // One newline means one message, so printer 2, whose port was free, printed nothing.
    QCOMPARE(output.count(u'\n'), 1);

    // Retrying while the port is still taken stays in error.
    hub.setMode(1, PrinterMode::online);
    QCOMPARE(hub.printer(1)->mode, PrinterMode::error);

    // Destroying the server frees the port. Setting the mode to online again is what makes the hub
    // retry the bind, and the client then proves that something really listens there.
    blocker.reset();
    hub.setMode(1, PrinterMode::online);
    QCOMPARE(hub.printer(1)->mode, PrinterMode::online);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.connected());
}

void TestHubState::createLimitAndLabels()
{
    PrinterHub hub(plan);
    hub.init();
    QSignalSpy spy(&hub, &PrinterHub::changed);

    // A null string means success; a refusal returns the text to show. A name of nothing but
    // spaces counts as no name, so the label is built from the type and the id, here "USB Printer
    // 3".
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
    // Labels are cut at 40 UTF-16 units, so 45 letters lose their last five.
    QCOMPARE(hub.printer(6)->label, QString(40, u'ş'));
    // A pair of surrogates across the limit is left out whole, not halved.
    hub.rename(6, QString(39, u'a') + QStringLiteral("💵💵"));
    // 39 units plus an emoji of two would make 41, so the first emoji does not fit and the label
    // ends at 39.
    QCOMPARE(hub.printer(6)->label, QString(39, u'a'));
    hub.rename(6, QString(38, u'a') + QStringLiteral("💵💵"));
    // 38 plus 2 is exactly 40: the first emoji fits and the second is dropped.
    QCOMPARE(hub.printer(6)->label, QString(38, u'a') + QStringLiteral("💵"));
    // Four creations and two renames give six signals, and the bridge start gives the seventh.
    QCOMPARE(spy.count(), 7); // one each, and one more for starting the bridge

    while (hub.printerCount() < PrinterHub::maxPrinters)
        QVERIFY(hub.createPrinter(QStringLiteral("p"), 80, PrinterType::usb).isNull());
    spy.clear();
    // A refusal returns its message and sends no changed(), as the list stayed as it was.
    QCOMPARE(hub.createPrinter(QStringLiteral("21"), 80, PrinterType::lan), QStringLiteral("Maksimum 20 printer yaratmaq olar."));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(hub.printerCount(), 20);

    // The refused creation used no id; ids are never reused.
    hub.deletePrinter(1);
    QVERIFY(hub.createPrinter(QStringLiteral("new"), 80, PrinterType::lan).isNull());
    // Ids 1 to 20 have been given out, so the next is 21 even though deleting printer 1 left a
    // free place.
    QCOMPARE(hub.printers().last().id, 21);
    QVERIFY(!hub.printer(1));
}

void TestHubState::slotReuse()
{
    PrinterHub hub(plan);
    hub.init();
    hub.createPrinter(QStringLiteral("third"), 80, PrinterType::lan);
    // Slots count from 0: the two startup printers hold 0 and 1, so the third LAN printer listens
    // on lanBase + 2.
    QCOMPARE(hub.printer(3)->port, lanBase + 2);
    hub.deletePrinter(2);
    hub.createPrinter(QStringLiteral("fourth"), 80, PrinterType::lan);
    // Deleting printer 2 freed slot 1, and the new printer takes that lowest free slot instead of
    // going on to slot 3.
    QCOMPARE(hub.printer(4)->address(), QStringLiteral("127.0.0.1:%1").arg(lanBase + 1));
    // A USB printer takes no slot.
    hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub.createPrinter(QStringLiteral("sixth"), 80, PrinterType::lan);
    // Slots 0, 1 and 2 are held by printers 1, 4 and 3, so this one gets slot 3. Had the USB
    // printer taken a slot, the port would be lanBase + 4.
    QCOMPARE(hub.printer(6)->port, lanBase + 3);

    // The first hub is still alive and listening, so this one gets a base 40 higher to keep clear
    // of its ports. It is never given init(), so its first printer has id 1.
    PrinterHub ipHub(PortPlan{lanBase + 40, plan.bridgePort});
    ipHub.setAddressMode(AddressMode::ip);
    ipHub.createPrinter(QStringLiteral("a"), 80, PrinterType::lan);
    ipHub.createPrinter(QStringLiteral("b"), 80, PrinterType::lan);
    QCOMPARE(ipHub.printer(1)->address(), QStringLiteral("127.0.0.2:%1").arg(lanBase + 40));
    QCOMPARE(ipHub.printer(2)->address(), QStringLiteral("127.0.0.3:%1").arg(lanBase + 40));
    ipHub.deletePrinter(1);
    ipHub.createPrinter(QStringLiteral("c"), 80, PrinterType::lan);
    QCOMPARE(ipHub.printer(3)->host, QStringLiteral("127.0.0.2"));
    // Being online shows that the address of the deleted printer had been released and could be
    // bound again.
    QCOMPARE(ipHub.printer(3)->mode, PrinterMode::online);
}

void TestHubState::notifications()
{
    PrinterHub hub(plan);
    hub.init();
    QSignalSpy spy(&hub, &PrinterHub::changed);
    // Reading the count also resets it, so each check covers just the calls made since the one
    // before.
    const auto count = [&spy] {
        const int n = int(spy.count());
        spy.clear();
        return n;
    };

    // Unknown ids, and an address mode that is already set, must pass without any signal.
    hub.rename(99, QStringLiteral("x"));
    hub.setMode(99, PrinterMode::offline);
    hub.deletePrinter(99);
    hub.testPrint(99);
    hub.setAddressMode(AddressMode::port);
    QCOMPARE(count(), 0);

    // A blank name keeps the old label, yet the call still sends changed().
    hub.rename(1, QStringLiteral("   "));
    QCOMPARE(count(), 1);
    QCOMPARE(hub.printer(1)->label, QStringLiteral("Kassa printeri"));
    hub.rename(1, QStringLiteral(" Kassa 2 "));
    QCOMPARE(count(), 1);
    QCOMPARE(hub.printer(1)->label, QStringLiteral("Kassa 2"));
    hub.setMode(1, PrinterMode::slow);
    QCOMPARE(count(), 1);
    // Setting the same mode again still notifies, unlike setAddressMode() below, which stays
    // silent when nothing differs.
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
    // A test print on a USB printer is recorded within the call, so its signal can be counted
    // without waiting.
    hub.testPrint(3);
    QCOMPARE(count(), 1);
    hub.clearJobs();
    QCOMPARE(count(), 1);
    hub.deletePrinter(3);
    QCOMPARE(count(), 1);
    hub.deletePrinter(3);
    QCOMPARE(count(), 0);
}

// Each change names what it changed, before changed() says that it is done;
// an operation that changes nothing names nothing.
void TestHubState::finerSignals()
{
    auto hub = startedHub();
    QStringList heard;
    // Builds a slot that writes down the signal's name and the id it carried. The pointer is
    // captured as it is, which works because the callers pass string literals.
    const auto note = [&heard](const char *what) {
        return [&heard, what](qint64 id) { heard.append(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(id)); };
    };
    connect(hub.get(), &PrinterHub::printerAdded, this, note("added"));
    connect(hub.get(), &PrinterHub::printerChanged, this, note("changed"));
    connect(hub.get(), &PrinterHub::printerRemoved, this, note("removed"));
    connect(hub.get(), &PrinterHub::addressModeChanged, this, [&heard] { heard.append(QStringLiteral("address")); });
    connect(hub.get(), &PrinterHub::jobRecorded, this,
            [&heard](const PrintJob &job) { heard.append(QStringLiteral("job %1").arg(job.printerId())); });
    connect(hub.get(), &PrinterHub::changed, this, [&heard] { heard.append(QStringLiteral("done")); });

    hub->createPrinter(QStringLiteral("usb"), 58, PrinterType::usb);
    // Just the ends are checked, because starting the bridge for the first USB printer adds
    // signals of its own in between.
    QCOMPARE(heard.first(), QStringLiteral("added 3"));
    QCOMPARE(heard.last(), QStringLiteral("done"));
    heard.clear();
    hub->rename(1, QStringLiteral("Kassa printeri"));
    hub->setMode(1, PrinterMode::online);
    // Values equal to the old ones bring changed() alone, with no printerChanged.
    QCOMPARE(heard, (QStringList{QStringLiteral("done"), QStringLiteral("done")}));
    heard.clear();
    hub->rename(1, QStringLiteral("Bar"));
    hub->setMode(3, PrinterMode::offline);
    hub->testPrint(3);
    // The print on the offline printer is journaled too. The job is announced first, then the
    // change of the printer, then the end of the operation.
    QCOMPARE(heard, (QStringList{QStringLiteral("changed 1"), QStringLiteral("done"), QStringLiteral("changed 3"),
                                 QStringLiteral("done"), QStringLiteral("job 3"), QStringLiteral("changed 3"),
                                 QStringLiteral("done")}));
    // A LAN printer's profile and state; the same values again, and a USB
    // printer, which has neither, change nothing.
    heard.clear();
    hub->setProfile(2, PrinterProfile::faithful);
    hub->setPaper(2, PaperState::nearEnd);
    hub->setCover(2, CoverState::open);
    hub->setDrawer(2, DrawerState::open);
    QCOMPARE(heard.count(QStringLiteral("changed 2")), 4);
    heard.clear();
    hub->setProfile(2, PrinterProfile::faithful);
    hub->setPaper(2, PaperState::nearEnd);
    hub->setProfile(3, PrinterProfile::faithful);
    hub->setPaper(3, PaperState::out);
    // Entries of "done" are allowed here; what must not appear is a "changed" with a printer's id.
    QVERIFY(!heard.join(u' ').contains(u"changed"));
    QCOMPARE(hub->printer(2)->paper, PaperState::nearEnd);
    QCOMPARE(hub->printer(2)->cover, CoverState::open);
    QCOMPARE(hub->printer(2)->drawer, DrawerState::open);
    QVERIFY(hub->printer(2)->faithful());
    QVERIFY(!hub->printer(3)->faithful());
    QCOMPARE(hub->printer(3)->paper, PaperState::ok);
    // Answers are counted on the printer; unasked statuses are not. The count
    // is announced once a turn, however many answers the turn gave.
    heard.clear();
    // The first reply answers a request and is counted. The second passes false as its last
    // argument, marking it as unasked, so statusRequests ends at 1.
    hub->recordStatusReply(*hub->printer(2), QStringLiteral("DLE EOT 1"), QByteArray("\x16"));
    hub->recordStatusReply(*hub->printer(2), QStringLiteral("GS a 1"), QByteArray(4, '\x14'), false);
    // Nothing is heard yet, because the announcement waits for the event loop, which QTRY_COMPARE
    // runs on the next line.
    QVERIFY(heard.isEmpty());
    QTRY_COMPARE(heard, (QStringList{QStringLiteral("changed 2"), QStringLiteral("done")}));
    QCOMPARE(hub->printer(2)->statusRequests, 1);
    heard.clear();
    hub->setAddressMode(AddressMode::ip);
    // The two LAN printers are named before the switch itself, and USB printer 3 is absent because
    // its address does not depend on the mode.
    QCOMPARE(heard, (QStringList{QStringLiteral("changed 1"), QStringLiteral("changed 2"), QStringLiteral("address"),
                                 QStringLiteral("done")}));
    heard.clear();
    hub->deletePrinter(3);
    QCOMPARE(heard, (QStringList{QStringLiteral("removed 3"), QStringLiteral("done")}));
    // A print to a deleted printer is still recorded, under its name.
    FakePrinter gone;
    gone.id = 3;
    gone.label = QStringLiteral("usb");
    heard.clear();
    hub->recordPrint(gone, DecodedTicket::empty(), 0, QByteArray(), false, QStringLiteral("late"));
    // No "changed 3" follows the job, since the hub no longer has a printer whose count could go
    // up.
    QCOMPARE(heard, (QStringList{QStringLiteral("job 3"), QStringLiteral("done")}));
    QCOMPARE(hub->jobs().first().printerLabel(), QStringLiteral("usb"));
}

void TestHubState::journalCapAndCounts()
{
    PrinterHub hub(plan);
    hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub.createPrinter(QStringLiteral("other"), 80, PrinterType::usb);
    hub.setMode(1, PrinterMode::offline);
    // This failure gets sequence number 1 and becomes the oldest entry, so the 2000 prints that
    // follow push it out.
    hub.testPrint(1); // the first recording, failed
    hub.setMode(1, PrinterMode::online);
    QSignalSpy recorded(&hub, &PrinterHub::jobRecorded);
    for (int i = 0; i < PrinterHub::maxJobs; ++i)
        hub.testPrint(1);
    QCOMPARE(recorded.size(), PrinterHub::maxJobs);

    QCOMPARE(hub.jobCount(), 2000);
    // The printer's own count is not tied to the journal: it includes the failure and keeps the
    // entry that fell off.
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
    // 2002 prints have been recorded and 2000 are kept, so numbers 1 and 2 are gone and 3 is the
    // oldest.
    QCOMPARE(jobs.last().seq(), 3);
    // An entry keeps the label its printer had when it was recorded; the rename does not reach
    // back.
    QCOMPARE(jobs[1].printerLabel(), QStringLiteral("usb"));
    QCOMPARE(hub.jobCountFor(1), 1999);
    QCOMPARE(hub.jobCountFor(2), 1);
    QCOMPARE(hub.lastJobFor(2)->printerId(), 2);
    QVERIFY(!hub.lastJobFor(7));

    hub.deletePrinter(2);
    // Deleting a printer leaves its entries in the journal, and they can still be found by its id.
    QCOMPARE(hub.lastJobFor(2)->printerLabel(), QStringLiteral("other"));

    QSignalSpy cleared(&hub, &PrinterHub::journalCleared);
    hub.clearJobs();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(hub.jobs().isEmpty());
    QCOMPARE(hub.okJobs(), 0);
    QCOMPARE(hub.failJobs(), 0);
    QCOMPARE(hub.jobCountFor(1), 0);
    // Clearing the journal resets its own totals but not the printer's ticket count.
    QCOMPARE(hub.printer(1)->ticketCount, 2001);
    // A snapshot taken before keeps its entries.
    QCOMPARE(jobs.size(), 2000);
    // Sequence numbers are never reused.
    hub.testPrint(1);
    QCOMPARE(hub.jobs().first().seq(), 2003);
}

void TestHubState::journalMemoryBudget()
{
    PrinterHub hub(plan);
    // Tickets share one 20 MiB picture buffer, so the test needs little memory
    // while the journal counts every entry's picture in full.
    const QByteArray dots(20 << 20, '\x55');
    // 4096 × 5120 dots at one byte each make 20,971,520 bytes, exactly the 20 MiB of the buffer.
    const auto ticket = std::make_shared<const DecodedTicket>(QList<DecodedLine>{}, false, QStringList{},
                                                              QList<RasterImage>{RasterImage(4096, 5120, dots)});
    FakePrinter printer;
    printer.label = QStringLiteral("p");
    // The printer does not belong to the hub; its id serves as a mark that tells which entries
    // survived.
    const auto push = [&](qint64 printerId, const TicketPtr &entry) {
        printer.id = printerId;
        hub.recordPrint(printer, entry, 0, QByteArray(), true);
    };
    for (int i = 0; i < 13; ++i)
        push(i, ticket);
    // 12 × 20 MiB fit into 256 MiB, the 13th pushes the oldest out.
    QCOMPARE(hub.jobCount(), 12);
    // Ids 0 to 12 went in. 13 × 20 MiB is 260 MiB, so id 0 was dropped and 1 is now the oldest.
    QCOMPARE(hub.jobs().last().printerId(), 1);
    QCOMPARE(hub.jobs().first().printerId(), 12);

    push(99, DecodedTicket::empty());
    // 12 pictures take 240 MiB, so an empty ticket fits in the remaining 16 MiB without pushing
    // anything out.
    QCOMPARE(hub.jobCount(), 13);
    hub.clearJobs();
    for (int i = 0; i < 12; ++i)
        push(i, ticket);
    // Twelve fit again only if the clear also gave back the bytes counted for the old entries.
    QCOMPARE(hub.jobCount(), 12);

    // Text counts too: a line of 8 Mi two-byte characters holds 16 MiB, so
    // 15 such entries fit and the 16th pushes the oldest out.
    hub.clearJobs();
    // Sixteen of these would need 256 MiB for their text alone, leaving no room in the budget for
    // the rest of the entries.
    const auto text = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{DecodedLine(QString(8 << 20, u'ə'), QStringLiteral("left"), false, 1, 1, false, false)},
        false, QStringList{}, QList<RasterImage>{});
    for (int i = 0; i < 16; ++i)
        push(i, text);
    QCOMPARE(hub.jobCount(), 15);
    QCOMPARE(hub.jobs().last().printerId(), 1);
}

// An undoable clear puts the old entries back behind those recorded since,
// within the journal's count, and only for a while.
void TestHubState::clearCanBeUndone()
{
    PrinterHub hub(plan);
    // The count of 2000 equals maxJobs, which the loop further down relies on.
    hub.setLimits({2000, qint64(256) << 20, 200});
    FakePrinter printer;
    printer.label = QStringLiteral("p");
    const auto push = [&](qint64 printerId, bool ok = true) {
        printer.id = printerId;
        hub.recordPrint(printer, DecodedTicket::empty(), 1, QByteArray(1, '\0'), ok);
    };
    push(1);
    push(2, false);
    push(3);
    const QList<PrintJob> before = hub.jobs();
    QSignalSpy cleared(&hub, &PrinterHub::journalCleared);
    QSignalSpy restored(&hub, &PrinterHub::journalRestored);
    // Nothing has been cleared yet, so there is nothing to undo.
    QVERIFY(!hub.undoClear());
    hub.clearJobsKeepingUndo();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(hub.jobCount(), 0);
    QCOMPARE(hub.okJobs(), 0);
    QCOMPARE(hub.jobCountFor(1), 0);
    QVERIFY(hub.canUndoClear());
    push(7);
    push(8, false);

    QVERIFY(hub.undoClear());
    QCOMPARE(restored.count(), 1);
    QVERIFY(!hub.canUndoClear());
    QVERIFY(!hub.undoClear()); // once
    QList<qint64> order;
    for (const PrintJob &job : hub.jobs())
        order.append(job.printerId());
    // Newest first: the two prints made after the clear, then the three old ones in their former
    // order.
    QCOMPARE(order, (QList<qint64>{8, 7, 3, 2, 1}));
    // Prints 1, 3 and 7 were good, 2 and 8 failed. The totals cover restored and new entries
    // together.
    QCOMPARE(hub.okJobs(), 3);
    QCOMPARE(hub.failJobs(), 2);
    QCOMPARE(hub.jobCountFor(2), 1);
    QCOMPARE(hub.lastJobFor(3)->seq(), before.first().seq());
    QVERIFY(hub.jobWithSeq(before.last().seq()));
    // The old entries keep their sequence numbers and the clear did not restart the count: the
    // last old print was 3, so the second new one is 5.
    QCOMPARE(hub.jobs().first().seq(), before.first().seq() + 2);

    // The new entries come first: of the old ones only what the count leaves room for.
    hub.clearJobsKeepingUndo();
    // These prints leave one free place out of 2000. The undo fills it with the newest of the old
    // entries, number 8, and drops the others.
    for (int i = 0; i < PrinterHub::maxJobs - 1; ++i)
        push(100);
    QVERIFY(hub.undoClear());
    QCOMPARE(hub.jobCount(), PrinterHub::maxJobs);
    QCOMPARE(hub.jobs().last().printerId(), 8);
    QCOMPARE(hub.jobCountFor(8), 1);
    QCOMPARE(hub.jobCountFor(7), 0);

    // A plain clear, and the end of the while, leave nothing to put back.
    hub.clearJobsKeepingUndo();
    // The second clear must also discard the entries held for undo, even though the journal is
    // already empty.
    hub.clearJobs();
    QVERIFY(!hub.undoClear());
    push(5);
    hub.clearJobsKeepingUndo();
    QVERIFY(hub.canUndoClear());
    // No call ends the undo here; it lapses while QTRY_VERIFY keeps polling.
    QTRY_VERIFY(!hub.canUndoClear());
    QVERIFY(!hub.undoClear());
    QCOMPARE(hub.jobCount(), 0);
}

// Under prints of every shape, small and large, again and again, the
// journal keeps to its budget and the process holds no more than twice it.
void TestHubState::journalMemoryStaysWithinItsBudget()
{
#ifndef Q_OS_LINUX
    QSKIP("the resident size is read from /proc, which only Linux has");
#endif
    PrinterHub hub(plan);
    constexpr qint64 budget = qint64(64) << 20;
    hub.setLimits({2000, budget});
    FakePrinter printer;
    printer.label = QStringLiteral("Kassa");
    const auto record = [&](const QByteArray &bytes) {
        // Unlike recordBytes(), this also hands over the complete raw bytes, so the budget is
        // tested with those in play too.
        hub.recordPrint(printer, EscPosDecoder::decode(bytes), bytes.size(), bytes.left(hexDumpBytes), true,
                        std::nullopt, bytes);
    };
    record("warm-up\n"); // lazily made statics are not the journal's
    hub.clearJobs();
    const qint64 before = processStatusBytes("VmRSS");
    // A reading of zero would make the growth measured at the end meaningless.
    QVERIFY(before > 0);

    // Many tiny lines make the bookkeeping of each line weigh more than its text.
    QByteArray shortLines;
    for (int i = 0; i < 20000; ++i)
        shortLines += "ab\n";
    QByteArray receiptLines;
    for (int i = 0; receiptLines.size() < (1 << 20); ++i)
        receiptLines += "Item " + QByteArray::number(i) + " x Tike kabab with ayran      12.50\n";
    QByteArray barcodes;
    for (int i = 0; i < 600; ++i)
        barcodes += "\x1dk\x02";
    // 900 bytes ask for 300 × 255 = 76,500 lines of feed, so the input says little about how large
    // the result could get. The literal is split because a "d" right after \x1b would be read as
    // another hex digit.
    QByteArray feeds;
    for (int i = 0; i < 300; ++i)
        feeds += "\x1b" "d\xff";
    // The header gives a width of 0x0200 = 512 bytes and a height of 0x1000 = 4096 rows, matching
    // the 2 MiB of data. The length 8 is passed because the header contains zero bytes, at which a
    // plain C string would end.
    const QByteArray picture = QByteArray("\x1dv0\x00\x00\x02\x00\x10", 8) + QByteArray(512 * 4096, '\x0f');
    const QByteArray longLine = QByteArray(4 << 20, 'x') + '\n';
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 50; ++i)
            record(sampleTicketBytes(i, QTime(12, 0, 0)));
        record(shortLines);
        record(receiptLines);
        record(barcodes);
        record(feeds);
        record(picture);
        record(longLine);
        // Checked after every round, so that an overrun in the middle is not hidden by later
        // evictions.
        QVERIFY(hub.journalMemory() <= budget);
    }
    const qint64 grown = processStatusBytes("VmRSS") - before;
    // The resident size also counts freed memory the allocator has not returned, and the test's
    // own inputs, so it is held to 128 MiB and not to the 64 MiB budget itself.
    QVERIFY2(grown < 2 * budget, qPrintable(QStringLiteral("%1 MiB more, journal %2 MiB")
                                                 .arg(grown >> 20)
                                                 .arg(hub.journalMemory() >> 20)));
}

// An entry larger than the budget keeps its head, with a note, and the
// entries before it stay.
void TestHubState::oversizedEntryKeepsItsHead()
{
    PrinterHub hub(plan);
    hub.setLimits({2000, qint64(4) << 20});
    FakePrinter printer;
    recordBytes(hub, printer, "earlier\n");
    // The lines hold about 2.09 million characters, nearly 4.2 MB at two bytes each. That almost
    // fills the 4 MiB budget before the cost of the line objects, the picture and the long tail.
    QByteArray huge;
    for (int i = 0; i < 200000; ++i)
        huge += "line " + QByteArray::number(i) + '\n';
    // The header's width is 0x0040 = 64 bytes and its height 0x1f40 = 8000 rows, so the 512,000
    // bytes after it are exactly one picture.
    const QByteArray picture = QByteArray("\x1dv0\x00\x40\x00\x40\x1f", 8) + QByteArray(64 * 8000, '\x0f');
    recordBytes(hub, printer, huge + picture + QByteArray(3 << 20, 'y'));
    QCOMPARE(hub.jobCount(), 2);
    QCOMPARE(hub.jobs().last().firstLine(), QStringLiteral("earlier"));
    const PrintJob job = hub.jobs().first();
    QVERIFY(hub.journalMemory() <= hub.limits().journalBytes);
    QVERIFY(job.ticket()->lines().size() > 1000);
    // What is kept is an unbroken beginning: the line at index 1000 is still number 1000.
    QCOMPARE(job.ticket()->lines()[1000].text(), QStringLiteral("line 1000"));
    QVERIFY(job.ticket()->lines().size() < 200000);
    QCOMPARE(job.ticket()->notes().last(), QStringLiteral("Çap jurnal üçün çox böyükdür — yalnız başlanğıcı saxlanıldı"));
    // The byte count tells what was received, 5,946,626 bytes, not what was kept.
    QCOMPARE(job.byteCount(), huge.size() + picture.size() + (3 << 20));
}

void TestHubState::addressModeSwitch()
{
    auto hub = startedHub();
    hub->createPrinter(QStringLiteral("3"), 80, PrinterType::lan);
    hub->createPrinter(QStringLiteral("4"), 80, PrinterType::lan);
    hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    hub->deletePrinter(2);
    hub->setMode(4, PrinterMode::offline);
    // Deleting printer 2 left slot 1 empty; the others keep their ports until the address mode
    // changes.
    QCOMPARE(hub->printer(3)->port, lanBase + 2);
    QCOMPARE(hub->printer(4)->port, lanBase + 3);

    QSignalSpy spy(hub.get(), &PrinterHub::changed);
    hub->setAddressMode(AddressMode::ip);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(hub->printer(1)->address(), QStringLiteral("127.0.0.2:%1").arg(lanBase));
    // The switch numbers the LAN printers afresh in list order and closes the gap: printer 3 moves
    // from slot 2 to slot 1, which is 127.0.0.3.
    QCOMPARE(hub->printer(3)->address(), QStringLiteral("127.0.0.3:%1").arg(lanBase));
    QCOMPARE(hub->printer(4)->address(), QStringLiteral("127.0.0.4:%1").arg(lanBase));
    QCOMPARE(hub->printer(5)->address(), QStringLiteral("usb:fake:5"));
    QVERIFY(!hub->printer(4)->listening); // offline printers only take their new address
    TestClient atIp(QStringLiteral("127.0.0.3"), lanBase);
    QVERIFY(atIp.send("via ip\n"));
    atIp.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(3), 1, 1500);
    TestClient oldPort(QStringLiteral("127.0.0.1"), lanBase + 2);
    // The listener at the old address must be gone, not just joined by a new one.
    QVERIFY(!oldPort.connected());

    hub->setAddressMode(AddressMode::port);
    QCOMPARE(hub->printer(1)->port, lanBase);
    // Going back does not restore the former ports. Printer 3 keeps slot 1 and now listens on
    // lanBase + 1, where it had lanBase + 2 at first.
    QCOMPARE(hub->printer(3)->port, lanBase + 1);
    QCOMPARE(hub->printer(4)->port, lanBase + 2);
    QCOMPARE(hub->printer(3)->host, QStringLiteral("127.0.0.1"));
    TestClient atPort(QStringLiteral("127.0.0.1"), lanBase + 1);
    QVERIFY(atPort.connected());
}

void TestHubState::testPrintLan()
{
    auto hub = startedHub();
    hub->createPrinter(QStringLiteral("third"), 80, PrinterType::lan);
    // A test print to a LAN printer travels over a real connection to the hub's own listener, so
    // the entry appears once the event loop has run.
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
    // The order number is 1000 plus the printer's id; the USB test expects 1001 for printer 1.
    QVERIFY(lines.contains(u"Sifaris: #1003"));
    // The time changes with each run, so only its shape is checked: 6 characters of "Vaxt: " and 8
    // of a clock time make 14, with colons at 8 and 11.
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.size() == 14 && line.startsWith(u"Vaxt: ") && line[8] == u':' && line[11] == u':';
    }));
    QVERIFY(job.ticket()->cut());
    QCOMPARE(job.ticket()->rasters().size(), 1);
    QCOMPARE(job.ticket()->rasters().first().width(), 192);
    QCOMPARE(job.ticket()->rasters().first().height(), 40);
    // Leaves time for a second entry, which would appear if the sending side recorded the
    // successful print as well.
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 1);
}

void TestHubState::testPrintFailures_data()
{
    QTest::addColumn<bool>("portTaken"); // false: offline, true: error
    QTest::newRow("offline") << false;
    QTest::newRow("error") << true;
}

void TestHubState::testPrintFailures()
{
    QFETCH(bool, portTaken);
    PrinterHub hub(plan);
    hub.init();
    // Going offline makes the hub give up the port; otherwise the other server could not bind it
    // on the next lines.
    hub.setMode(1, PrinterMode::offline);
    // Another program holds the address: the test print must not reach it.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::AnyIPv4, lanBase));
    if (portTaken) {
        // Keeps the expected message about the taken port out of the test output.
        StdoutCapture quiet;
        hub.setMode(1, PrinterMode::online);
        QCOMPARE(hub.printer(1)->mode, PrinterMode::error);
    }
    hub.testPrint(1);
    // The failure is recorded within the call, as no connection is attempted.
    QCOMPARE(hub.jobCount(), 1);
    const PrintJob job = hub.jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.note(), testPrintNote);
    QCOMPARE(job.byteCount(), 0);
    QCOMPARE(job.hex(), QString());
    QVERIFY(job.ticket()->lines().isEmpty());
    // The wait runs the event loop, so a connection made by mistake would reach the other server
    // and show up as pending.
    QTest::qWait(100);
    QVERIFY(!other.hasPendingConnections());
    QCOMPARE(hub.jobCount(), 1);
}

void TestHubState::testPrintDrop()
{
    auto hub = startedHub();
    hub->setMode(2, PrinterMode::drop);
    hub->testPrint(2);
    QTRY_VERIFY_WITH_TIMEOUT(hub->jobCount() >= 1, 2000);
    // Gives the sender time to notice the dropped connection and perhaps add its own entry.
    QTest::qWait(300);
    const QList<PrintJob> jobs = hub->jobs();
    // The drop entry comes first; the test print's own failure may follow it.
    QCOMPARE(jobs.last().note(), dropNote);
    QVERIFY(jobs.size() <= 2);
    if (jobs.size() == 2)
        QCOMPARE(jobs.first().note(), testPrintNote);
}

void TestHubState::testPrintUsb()
{
    PrinterHub hub(plan);
    hub.createPrinter(QStringLiteral("usb"), 58, PrinterType::usb);
    hub.testPrint(1);
    hub.setMode(1, PrinterMode::offline);
    hub.testPrint(1);
    const QList<PrintJob> jobs = hub.jobs();
    QCOMPARE(jobs.size(), 2);
    // Index 1 is the earlier print, made while online; index 0 is the one refused offline.
    QVERIFY(jobs[1].ok());
    QVERIFY(!jobs[1].note());
    // The ticket has lines and a picture although no bytes are counted, since this print did not
    // arrive as a byte stream.
    QCOMPARE(jobs[1].byteCount(), 0);
    QCOMPARE(jobs[1].hex(), QString());
    QCOMPARE(jobs[1].printerType(), PrinterType::usb);
    QVERIFY(lineTexts(jobs[1]).contains(u"Sifaris: #1001"));
    QVERIFY(jobs[1].ticket()->hasRaster());
    QVERIFY(!jobs[0].ok());
    QCOMPARE(jobs[0].note(), QStringLiteral("Offline — çap rədd"));
    // The refused print still keeps its ticket, unlike the refused LAN test print. Two lines are
    // enough to compare, as a time further down could differ between the two prints.
    QCOMPARE(lineTexts(jobs[0]).mid(0, 2), lineTexts(jobs[1]).mid(0, 2));
}

// The main without a GUI still provides the event loop that sockets and delayed signals need, and
// runs without a display.
QTEST_GUILESS_MAIN(TestHubState)
#include "tst_hub_state.moc"
