#include "decode/escpos_decoder.h"
#include "hub_notes.h"
#include "net/lan_listener.h"
#include "hub/printer_hub.h"
#include "hub/sample_ticket.h"
#include "test_client.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Below the ephemeral range (32768 and up), where a lingering client socket
// could keep a listener from binding.
constexpr quint16 lanBase = 19200;
const PortPlan plan{lanBase, 19455};

} // namespace

class TestLanListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void senderCloses();
    void senderKeepsOpen();
    void chunksAndPauses();
    void keptBytesAreTheSent_data();
    void keptBytesAreTheSent();
    void noDataNoEntry();
    void resets_data();
    void resets();
    void dropMode();
    void slowMode();
    void slowSwitchedOnline();
    void offlineRefuses();
    void printSizeCap();
    void steadySenderOutlivesStalls();
    void connectionCap();
    void idleConnectionsLockNobodyOut();
    void idleConnectionsOfAFullPoolMakeRoom();
    void acceptsInBatches();
    void burstEndsEveryConnection();
    void hubGoesWithOpenConnections();
    void statusWhileOpen_data();
    void statusWhileOpen();
    void onlineStatusAtOnce();
    void requestSplitAcrossSegments();
    void offlineByState_data();
    void offlineByState();
    void fullBufferStopsReading();
    void heldPrintThatCannotPrint_data();
    void heldPrintThatCannotPrint();
    void statusProbesAreNoPrints();
    void statusFloodCountsWhatWasSent();
    void autoStatusBack();
    void autoStatusKeepsConnection();
    void drawerPulses();
    void droppedAnswersNothing();
    void starPrinter();
    void starEtbWaitsForPaper();

private:
    static std::unique_ptr<PrinterHub> startedHub(PrinterProfile profile = PrinterProfile::basic)
    {
        auto hub = std::make_unique<PrinterHub>(plan);
        hub->init(profile);
        return hub;
    }
};

namespace {

// ESC p 0 25 250: a pulse of 50 ms on pin 2, then 500 ms off.
const QByteArray drawerKick("\x1bp\x00\x19\xfa", 5);

// Waits for `count` bytes from a faithful printer.
QByteArray answer(TestClient &client, qsizetype count = 1, int timeoutMs = 1000)
{
    return client.receive([count](const QByteArray &in) { return in.size() >= count; }, timeoutMs);
}

// What arrives within `timeoutMs` where nothing should: the window is not
// stretched on slow machines, as the printer's idle time is not either.
QByteArray nothingWithin(TestClient &client, int timeoutMs)
{
    return client.receive([](const QByteArray &in) { return !in.isEmpty(); }, timeoutMs, false);
}

} // namespace

void TestLanListener::senderCloses()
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

void TestLanListener::senderKeepsOpen()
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

void TestLanListener::chunksAndPauses()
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

void TestLanListener::keptBytesAreTheSent_data()
{
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<int>("pieces"); // sent in this many writes, a pause between them

    QByteArray text("\x1b@", 2);
    for (int i = 0; text.size() < 700000; ++i)
        text += "Item " + QByteArray::number(i) + " x Tike kabab       12.50\n";
    // 256 bytes by 12288 rows: a 3 MiB picture that announces its size.
    const QByteArray picture = QByteArray("\x1b@\x1dv0\x00\x00\x01\x00\x30", 10) + QByteArray(256 * 12288, '\x5a');
    QTest::newRow("short") << sampleTicketBytes(1, QTime(10, 0, 0)) << 1;
    QTest::newRow("text over many reads") << text << 7;
    // Reads smaller than a whole one, each alone: the array gets its room
    // once a read's worth has come, and so does the ticket's list.
    QTest::newRow("text in small reads") << text << 24;
    QTest::newRow("picture, then text and a cut") << picture + "after\n\x1dV\x01" << 5;
    QTest::newRow("picture cut short") << picture.first(picture.size() / 2) << 3;
    QTest::newRow("text, then a picture, in small reads") << text.first(200000) + picture + "\x1dV\x01" << 30;
}

// What a print's entry keeps is what came, byte for byte, however the reads
// fell and whatever room a picture's announcement made for it.
void TestLanListener::keptBytesAreTheSent()
{
    QFETCH(QByteArray, print);
    QFETCH(int, pieces);
    auto hub = startedHub();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.connected());
    const qsizetype piece = (print.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < print.size(); at += piece) {
        QVERIFY(client.send(print.mid(at, piece)));
        QTest::qWait(50);
    }
    client.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 5000);
    const PrintJob job = hub->jobs().first();
    QCOMPARE(job.byteCount(), print.size());
    QCOMPARE(job.raw().size(), print.size());
    QVERIFY(job.raw() == print);
    // The ticket is the one of the whole print.
    const TicketPtr expected = EscPosDecoder::decode(print);
    QVERIFY(job.ticket()->lines() == expected->lines());
    QVERIFY(job.ticket()->rasters() == expected->rasters());
    const QList<DecodedLine> &lines = job.ticket()->lines();
    if (!QByteArray(QTest::currentDataTag()).contains("cut short")) {
        // The journal counts the bytes and what was decoded of them: the
        // texts or the picture once more.
        QVERIFY(hub->journalMemory() > print.size());
        QVERIFY2(hub->journalMemory()
                     < 2 * print.size() + lines.size() * qsizetype(sizeof(DecodedLine)) + (128 << 10),
                 qPrintable(QString::number(hub->journalMemory())));
    }
}

void TestLanListener::noDataNoEntry()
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

void TestLanListener::resets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("without data") << QByteArray();
    QTest::newRow("after data") << QByteArray("half a ticket\n");
}

void TestLanListener::resets()
{
    QFETCH(QByteArray, bytes);
    // Set by scripts/windows/test.sh.
    if (qEnvironmentVariableIsSet("QUILLET_UNDER_WINE"))
        QSKIP("Wine's recv() reports a peer's reset as an orderly end (0), not WSAECONNRESET as Windows does");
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

void TestLanListener::dropMode()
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

// A slow printer answers after its delay, like everything else it does.
void TestLanListener::slowMode()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setMode(1, PrinterMode::slow);
    QElapsedTimer clock;
    clock.start();
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x10\x04\x01" "slow ticket\n"));
    QCOMPARE(answer(client, 1, 6000), QByteArray("\x16"));
    QVERIFY2(clock.elapsed() >= 3900, qPrintable(QString::number(clock.elapsed())));
    client.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), 1, 6000);
    QVERIFY2(clock.elapsed() >= 3900, qPrintable(QString::number(clock.elapsed())));
    const PrintJob job = hub->jobs().first();
    QVERIFY(job.ok());
    QCOMPARE(job.note(), slowNote);
    QCOMPARE(job.firstLine(), QStringLiteral("slow ticket"));
}

void TestLanListener::slowSwitchedOnline()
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

void TestLanListener::offlineRefuses()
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

void TestLanListener::printSizeCap()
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
void TestLanListener::steadySenderOutlivesStalls()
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
        // Not a TestClient: its waits run this thread's event loop.
        const qintptr socket = platform::connectTo("127.0.0.1", lanBase);
        const QByteArray piece = QByteArray(2000, 'a') + '\n';
        for (int i = 0; socket >= 0 && i < 60; ++i) {
            qsizetype written = 0;
            while (written < piece.size()) {
                const qint64 n = platform::sendSome(socket, piece.constData() + written, piece.size() - written);
                if (n < 0)
                    break;
                written += n;
                if (n == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (written != piece.size())
                break;
            sent += piece.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (socket >= 0)
            platform::closeSocket(socket);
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

void TestLanListener::connectionCap()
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

// Connections that a POS keeps open only to hear automatic status, as many
// as the cap, all to one printer: it holds its share of the places, so the
// other printer's prints come at once; and a new print of its own takes the
// place of its connection that has been idle longest.
void TestLanListener::idleConnectionsLockNobodyOut()
{
    auto hub = startedHub(PrinterProfile::faithful);
    std::vector<std::unique_ptr<TestClient>> listeners;
    for (int i = 0; i < PrinterHub::maxOpenConnections; ++i) {
        listeners.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase));
        QVERIFY(listeners.back()->send("\x1d" "a\x0f"));
        QCoreApplication::processEvents(); // accept it before the backlog fills up
    }
    QTRY_VERIFY(hub->openLanConnections() >= PrinterHub::maxOpenConnections / 2);
    TestClient other(QStringLiteral("127.0.0.1"), lanBase + 1);
    QVERIFY(other.send("the other printer\n"));
    other.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(2), 1, 2000);
    // Once the status requests have gone quiet, a print takes an idle place.
    QTest::qWait(2500);
    TestClient print(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(print.send("a print among them\n"));
    print.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(1), 1, 5000);
    QVERIFY(hub->openLanConnections() <= PrinterHub::maxOpenConnections);
    listeners.clear();
    QTRY_COMPARE_WITH_TIMEOUT(hub->openLanConnections(), 0, 10000);
}

// One printer's own idle connections fill every place of the pool: a new
// connection takes the place of the idlest instead of waiting for them all.
void TestLanListener::idleConnectionsOfAFullPoolMakeRoom()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->deletePrinter(2);
    std::vector<std::unique_ptr<TestClient>> listeners;
    for (int i = 0; i < PrinterHub::maxOpenConnections; ++i) {
        listeners.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase));
        QVERIFY(listeners.back()->send("\x1d" "a\x0f"));
        QCoreApplication::processEvents(); // accept it before the backlog fills up
    }
    QTRY_COMPARE(hub->openLanConnections(), PrinterHub::maxOpenConnections);
    // Once the status requests have gone quiet, they are idle.
    QTest::qWait(2500);
    TestClient print(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(print.send("a print among them\n"));
    print.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(1), 1, 5000);
    QVERIFY(hub->openLanConnections() <= PrinterHub::maxOpenConnections);
    listeners.clear();
    QTRY_COMPARE_WITH_TIMEOUT(hub->openLanConnections(), 0, 10000);
}

// A backlog that a fast sender keeps full is taken a batch a turn, so that
// the loop serves the bridge, the API and the other printers in between;
// the next turn takes the next batch.
void TestLanListener::acceptsInBatches()
{
    auto hub = startedHub();
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase));
        QVERIFY(clients.back()->connected());
    }
    QCoreApplication::processEvents();
    QVERIFY2(hub->openLanConnections() > 0 && hub->openLanConnections() <= 30,
             qPrintable(QString::number(hub->openLanConnections())));
    QTRY_COMPARE(hub->openLanConnections(), 200);
}

// Prints that end together are handled many to a turn of the loop: each is
// recorded in the order it was sent and each connection is closed on the
// printer's side, however its descriptor is closed.
void TestLanListener::burstEndsEveryConnection()
{
    auto hub = startedHub();
    constexpr int prints = 200;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < prints; ++i) {
        clients.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase));
        QVERIFY(clients.back()->connected());
        QVERIFY(clients.back()->send("print " + QByteArray::number(i) + '\n'));
    }
    for (auto &client : clients)
        client->finish();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCount(), prints, 10000);
    const QList<PrintJob> jobs = hub->jobs(); // newest first
    for (int i = 0; i < prints; ++i)
        QCOMPARE(jobs[prints - 1 - i].firstLine(), QStringLiteral("print %1").arg(i));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(clients.begin(), clients.end(), [](auto &c) { return c->peerClosed(); }),
                             5000);
    QTRY_COMPARE(hub->openLanConnections(), 0);
}

// A hub that goes while prints are under way takes their connections with
// it: each is closed towards its sender.
void TestLanListener::hubGoesWithOpenConnections()
{
    auto hub = startedHub();
    constexpr int open = 8;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < open; ++i) {
        clients.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), lanBase + (i % 2)));
        QVERIFY(clients.back()->send("under way\n"));
    }
    QTRY_COMPARE(hub->openLanConnections(), open);
    hub.reset();
    for (auto &client : clients)
        QTRY_VERIFY(client->peerClosed());
}

// A connection hands each query to its listener's responder as soon as the
// query's bytes are in and writes the answer back while the sender waits;
// the print is the same as without one. The hub's own listeners have none
// and never write.
void TestLanListener::statusWhileOpen_data()
{
    QTest::addColumn<PrinterProfile>("profile");
    QTest::newRow("faithful") << PrinterProfile::faithful;
    QTest::newRow("basic") << PrinterProfile::basic;
}

// Requests in the middle of a print are answered while the sender waits,
// before any later byte; the print is the same as without them.
void TestLanListener::statusWhileOpen()
{
    QFETCH(PrinterProfile, profile);
    auto hub = startedHub(profile);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("before\n\x1dr\x01"));
    const bool answers = profile == PrinterProfile::faithful;
    const QByteArray first = answers ? answer(client, 1, 500) : nothingWithin(client, 500);
    QVERIFY(client.send("\x10\x04\x02" "after"));
    const QByteArray second = answers ? answer(client, 1, 500) : nothingWithin(client, 500);
    QVERIFY(client.send("\n"));
    client.close();
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QCOMPARE(lineTexts(job), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    QCOMPARE(job.byteCount(), 19);
    QVERIFY(job.ok());
    if (profile == PrinterProfile::faithful) {
        QCOMPARE(first, QByteArray(1, '\x00'));
        QCOMPARE(second, QByteArray(1, '\x12'));
        QCOMPARE(hub->printer(1)->statusRequests, 2);
    } else {
        QVERIFY(first.isEmpty());
        QVERIFY(second.isEmpty());
        QCOMPARE(hub->printer(1)->statusRequests, 0);
    }
}

// What a POS that polls before printing relies on: the answer is there in
// a few milliseconds, not at the end of the connection.
void TestLanListener::onlineStatusAtOnce()
{
    auto hub = startedHub(PrinterProfile::faithful);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(client.send("\x10\x04\x01"));
    const QByteArray reply = answer(client);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(reply, QByteArray("\x16"));
    QVERIFY2(elapsed < 50, qPrintable(QString::number(elapsed)));
}

void TestLanListener::requestSplitAcrossSegments()
{
    auto hub = startedHub(PrinterProfile::faithful);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x10"));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    QVERIFY(client.send("\x04"));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    QVERIFY(client.send("\x04"));
    QCOMPARE(answer(client), QByteArray("\x12"));
    // GS I 66 in two parts: the maker's name.
    QVERIFY(client.send("\x1dI"));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    QVERIFY(client.send("B"));
    QCOMPARE(answer(client, 10), QByteArray("_Brelmont\0", 10));
}

void TestLanListener::offlineByState_data()
{
    QTest::addColumn<PaperState>("paper");
    QTest::addColumn<CoverState>("cover");
    QTest::addColumn<QByteArray>("printerStatus");
    QTest::addColumn<QByteArray>("paperStatus");
    QTest::addColumn<QString>("note");
    QTest::newRow("paper out") << PaperState::out << CoverState::closed << QByteArray("\x1e") << QByteArray("\x7e")
                               << QStringLiteral("Printer hazır olana qədər buferdə gözlədi");
    QTest::newRow("cover open") << PaperState::ok << CoverState::open << QByteArray("\x1e") << QByteArray("\x12")
                                << QStringLiteral("Printer hazır olana qədər buferdə gözlədi");
    QTest::newRow("near end prints") << PaperState::nearEnd << CoverState::closed << QByteArray("\x16")
                                     << QByteArray("\x1e") << QString();
}

// Off-line by its state, a printer still takes the connection and answers,
// keeps the print in its buffer and prints it once it is ready again.
void TestLanListener::offlineByState()
{
    QFETCH(PaperState, paper);
    QFETCH(CoverState, cover);
    QFETCH(QByteArray, printerStatus);
    QFETCH(QByteArray, paperStatus);
    QFETCH(QString, note);
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setPaper(1, paper);
    hub->setCover(1, cover);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x10\x04\x01"));
    QCOMPARE(answer(client), printerStatus);
    QVERIFY(client.send("\x10\x04\x04"));
    QCOMPARE(answer(client), paperStatus);
    QVERIFY(client.send("Total 12.50\n\x1dV\x01"));
    client.close();
    if (!note.isNull()) {
        // The print's 15 bytes wait; the status requests took no room.
        QTRY_COMPARE(hub->printer(1)->heldBytes, 15);
        QTest::qWait(100);
        QCOMPARE(hub->jobCount(), 0);
        hub->setPaper(1, PaperState::ok);
        hub->setCover(1, CoverState::closed);
    }
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QCOMPARE(job.byteCount(), 21);
    QVERIFY(job.hex().startsWith(u"0000  10 04 01 10 04 04 54 6f"));
    QVERIFY(job.ok());
    QCOMPARE(lineTexts(job), QStringList{QStringLiteral("Total 12.50")});
    QVERIFY(job.ticket()->cut());
    QCOMPARE(job.note(), note.isNull() ? std::optional<QString>() : std::optional<QString>(note));
    QCOMPARE(hub->printer(1)->heldBytes, 0);
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 1); // printed once
}

// A full receive buffer stops the reading: the rest waits in the network
// until the printer is ready, and the whole print comes out as one.
void TestLanListener::fullBufferStopsReading()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setReceiveBuffer(1, 64);
    hub->setPaper(1, PaperState::out);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QByteArray print;
    for (int i = 0; i < 300; ++i)
        print += "Line " + QByteArray::number(i) + "\n";
    QVERIFY(client.send(print));
    QTRY_COMPARE(hub->printer(1)->heldBytes, 64);
    // Status is answered until the buffer fills; then the printer is busy.
    QTest::qWait(300);
    QCOMPARE(hub->printer(1)->heldBytes, 64);
    client.close();
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 0);
    hub->setPaper(1, PaperState::ok);
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QVERIFY(job.ok());
    QCOMPARE(job.byteCount(), print.size());
    QCOMPARE(job.ticket()->lines().size(), 300);
    QCOMPARE(job.note(), std::optional<QString>(QStringLiteral("Printer hazır olana qədər buferdə gözlədi")));
    QCOMPARE(hub->printer(1)->heldBytes, 0);
}

// A print still in the buffer when the printer is deleted or becomes a
// basic one fails, with its bytes.
void TestLanListener::heldPrintThatCannotPrint_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("closedFirst");
    QTest::addColumn<QString>("note");
    const QString gone = QStringLiteral("Printer silindi — buferdə gözləyən çap çap edilmədi");
    const QString basic = QStringLiteral("Printer sadə profilə keçdi — buferdə gözləyən çap çap edilmədi");
    QTest::newRow("deleted, POS gone") << true << true << gone;
    QTest::newRow("deleted, POS connected") << true << false << gone;
    QTest::newRow("basic, POS gone") << false << true << basic;
    QTest::newRow("basic, POS connected") << false << false << basic;
}

void TestLanListener::heldPrintThatCannotPrint()
{
    QFETCH(bool, deleted);
    QFETCH(bool, closedFirst);
    QFETCH(QString, note);
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setCover(1, CoverState::open);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("Plov x2\n"));
    if (closedFirst)
        client.close();
    QTRY_COMPARE(hub->printer(1)->heldBytes, 8);
    if (deleted)
        hub->deletePrinter(1);
    else
        hub->setProfile(1, PrinterProfile::basic);
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.note(), std::optional<QString>(note));
    QCOMPARE(job.byteCount(), 8);
    QCOMPARE(job.raw(), QByteArray("Plov x2\n"));
    if (!deleted)
        QCOMPARE(hub->printer(1)->heldBytes, 0);
}

// A POS that floods status requests (the 2.9 MiB of a million DLE EOT 1)
// and reads the answers late: the printer counts and announces exactly the
// answers it sent, and meanwhile the loop serves another printer's prints.
void TestLanListener::statusFloodCountsWhatWasSent()
{
    auto hub = startedHub(PrinterProfile::faithful);
    qsizetype replies = 0;
    QObject::connect(hub.get(), &PrinterHub::statusReplied, hub.get(), [&replies] { ++replies; });
    TestClient flood(QStringLiteral("127.0.0.1"), lanBase);
    constexpr qsizetype sent = 1000000;
    QByteArray requests;
    for (qsizetype i = 0; i < sent; ++i)
        requests += QByteArray("\x10\x04\x01", 3);
    QVERIFY(flood.send(requests));
    TestClient other(QStringLiteral("127.0.0.1"), lanBase + 1);
    QVERIFY(other.send("beside the flood\n"));
    other.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->jobCountFor(2), 1, 5000);
    // Every request read, the answers that reached the POS are all it gets.
    QTRY_VERIFY_WITH_TIMEOUT(hub->printer(1)->statusRequests == replies && replies > 0, 5000);
    QTest::qWait(1500);
    QByteArray answers;
    for (QByteArray more; !(more = flood.receive([](const QByteArray &) { return false; }, 500)).isEmpty();)
        answers += more;
    QVERIFY(answers.size() <= sent);
    QCOMPARE(qsizetype(hub->printer(1)->statusRequests), answers.size());
    QCOMPARE(replies, answers.size());
}

void TestLanListener::statusProbesAreNoPrints()
{
    auto hub = startedHub(PrinterProfile::faithful);
    QSignalSpy replies(hub.get(), &PrinterHub::statusReplied);
    {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.send("\x1b@\x10\x04\x01"));
        QCOMPARE(answer(client), QByteArray("\x16"));
        QVERIFY(client.send("\x1dI\x43"));
        QCOMPARE(answer(client, 9), QByteArray("_Quillet\0", 9));
    }
    // A probe that ends in a reset is no print either.
    {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.send("\x1dr\x02"));
        QCOMPARE(answer(client), QByteArray("\x01"));
        client.reset();
    }
    QTRY_COMPARE(hub->printer(1)->statusRequests, 3);
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 0);
    QCOMPARE(replies.size(), 3);
    QCOMPARE(replies[0][1].toString(), QStringLiteral("DLE EOT 1"));
    QCOMPARE(replies[1][1].toString(), QStringLiteral("GS I 67"));
    QCOMPARE(replies[2][2].toByteArray(), QByteArray("\x01"));
    // The same requests with a line to print make an entry.
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x10\x04\x01" "\n"));
    client.close();
    QTRY_COMPARE(hub->jobCount(), 1);
}

// GS a: the status once when enabled, then at every change of an enabled item.
void TestLanListener::autoStatusBack()
{
    auto hub = startedHub(PrinterProfile::faithful);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x1d\x61\x0f"));
    QCOMPARE(answer(client, 4), QByteArray("\x14\x00\x00\x00", 4));
    hub->setPaper(1, PaperState::nearEnd);
    QCOMPARE(answer(client, 4), QByteArray("\x14\x00\x03\x00", 4));
    hub->setCover(1, CoverState::open);
    QCOMPARE(answer(client, 4), QByteArray("\x3c\x00\x03\x00", 4));
    hub->rename(1, QStringLiteral("Bar"));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    // Only the paper sensors now: a cover that closes says nothing, paper that runs out does.
    QVERIFY(client.send("\x1d\x61\x08"));
    QCOMPARE(answer(client, 4), QByteArray("\x3c\x00\x03\x00", 4));
    hub->setCover(1, CoverState::closed);
    QVERIFY(nothingWithin(client, 200).isEmpty());
    hub->setPaper(1, PaperState::out);
    QCOMPARE(answer(client, 4), QByteArray("\x1c\x00\x0f\x00", 4));
    // Two requests answered; the unasked statuses are not counted.
    QCOMPARE(hub->printer(1)->statusRequests, 2);
}

// A POS that listens for automatic status keeps its connection past the
// idle time; each pause still ends a print.
void TestLanListener::autoStatusKeepsConnection()
{
    auto hub = startedHub(PrinterProfile::faithful);
    HubLimits limits;
    limits.lanIdleTimeoutMs = 200;
    hub->setLimits(limits);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x1d\x61\x01" "first\n"));
    QCOMPARE(answer(client, 4), QByteArray("\x14\x00\x00\x00", 4));
    QTRY_COMPARE(hub->jobCount(), 1);
    QCOMPARE(hub->jobs().first().firstLine(), QStringLiteral("first"));
    QTest::qWait(400);
    QVERIFY(!client.peerClosed());
    QVERIFY(client.send(drawerKick));
    QCOMPARE(answer(client, 4), QByteArray("\x10\x00\x00\x00", 4));
    QTRY_COMPARE(hub->jobCount(), 2);
    QCOMPARE(hub->jobs().first().ticket()->notes(), QStringList{QStringLiteral("Kassa qutusu impulsu")});
    client.close();
    QTest::qWait(100);
    QCOMPARE(hub->jobCount(), 2);
}

void TestLanListener::drawerPulses()
{
    auto hub = startedHub(PrinterProfile::faithful);
    const auto send = [&](const QByteArray &bytes) {
        TestClient client(QStringLiteral("127.0.0.1"), lanBase);
        QVERIFY(client.send(bytes));
        client.close();
    };
    // ESC p opens the drawer; its parameters never show as text.
    send(drawerKick);
    QTRY_COMPARE(hub->jobCount(), 1);
    QCOMPARE(hub->printer(1)->drawer, DrawerState::open);
    QVERIFY(hub->jobs().first().ticket()->lines().isEmpty());
    QCOMPARE(hub->jobs().first().ticket()->notes(), QStringList{QStringLiteral("Kassa qutusu impulsu")});
    hub->setDrawer(1, DrawerState::closed);
    // Off-line, ESC p waits in the buffer like any print; DLE DC4 1 is carried out at once.
    hub->setPaper(1, PaperState::out);
    send(drawerKick);
    QTRY_COMPARE(hub->printer(1)->heldBytes, 5);
    QCOMPARE(hub->jobCount(), 1);
    QCOMPARE(hub->printer(1)->drawer, DrawerState::closed);
    send(QByteArray("\x10\x14\x01\x00\x01", 5));
    QTRY_COMPARE(hub->printer(1)->drawer, DrawerState::open);
    hub->setDrawer(1, DrawerState::closed);
    QTRY_COMPARE(hub->jobCount(), 2); // the pulse's own entry, at once
    // Ready again, the printer carries out the ESC p it held.
    hub->setPaper(1, PaperState::ok);
    QTRY_COMPARE(hub->jobCount(), 3);
    QVERIFY(hub->jobs().first().ok());
    QCOMPARE(hub->printer(1)->drawer, DrawerState::open);
    // The basic profile has no drawer to open.
    auto basic = std::make_unique<PrinterHub>(PortPlan{quint16(lanBase + 40), 19456});
    basic->init();
    TestClient client(QStringLiteral("127.0.0.1"), quint16(lanBase + 40));
    QVERIFY(client.send(drawerKick));
    client.close();
    QTRY_COMPARE(basic->jobCount(), 1);
    QCOMPARE(basic->printer(1)->drawer, DrawerState::closed);
}

void TestLanListener::droppedAnswersNothing()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setMode(1, PrinterMode::drop);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    client.send("\x10\x04\x01");
    QVERIFY(nothingWithin(client, 300).isEmpty());
    QTRY_VERIFY(client.peerClosed());
    QCOMPARE(hub->printer(1)->statusRequests, 0);
}

// A real printer whose emulation is Star reads Star's commands, answers
// ESC ACK SOH with its automatic status while the POS waits, and opens its
// drawer on BEL; the next connection after a change reads ESC/POS again.
void TestLanListener::starPrinter()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setEmulation(1, Emulation::star);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x1b\x1d" "a\x01\x1b" "E" "Kassa\n\x1b\x06\x01"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\0\0\0\0\0\0\0\0\0", 11));
    // A POS that asks hears nothing it did not ask for; an ETB is counted.
    hub->setPaper(1, PaperState::nearEnd);
    QVERIFY(client.send("\x17"));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    QVERIFY(client.send("\x1b\x06\x01"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\0\0\0\x04\0\x02\0\0\0", 11));
    // EOT: the real-time status, near end in its bit 2.
    QVERIFY(client.send("\x04"));
    QCOMPARE(answer(client, 19, 500).right(8), QByteArray("02:B\0\x01\x14;", 8));
    // With the automatic status on (ESC RS a 1) an ETB says the print is
    // done, and each change of state is sent unasked.
    QVERIFY(client.send("\x1b\x1e" "a1\x17"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\x02\0\0\x04\0\x04\0\0\0", 11));
    QVERIFY(client.send("\x07\x1b" "d\x02"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\x04\0\0\x04\0\x04\0\0\0", 11));
    // Off again (ESC RS a 0): the cover opens unannounced.
    QVERIFY(client.send("\x1b\x1e" "a0"));
    QTest::qWait(100);
    hub->setCover(1, CoverState::open);
    QVERIFY(nothingWithin(client, 200).isEmpty());
    hub->setCover(1, CoverState::closed);
    client.close();
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QCOMPARE(lineTexts(job), QStringList{QStringLiteral("Kassa")});
    QVERIFY(job.ticket()->lines().first().bold());
    QCOMPARE(job.ticket()->lines().first().align(), QStringLiteral("center"));
    QVERIFY(job.ticket()->cut());
    QCOMPARE(hub->printer(1)->drawer, DrawerState::open);
    QCOMPARE(hub->printer(1)->statusRequests, 4);
    QCOMPARE(hub->printer(1)->etbCount, 2);

    hub->setEmulation(1, Emulation::escpos);
    TestClient escpos(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(escpos.send("\x1b" "E\x01" "Kassa\n"));
    escpos.close();
    QTRY_COMPARE(hub->jobCount(), 2);
    QCOMPARE(lineTexts(hub->jobs().first()), QStringList{QStringLiteral("Kassa")});
}

// ETB is print data: an off-line printer counts it once it has printed what
// came before, and says so then, once for all it held. CAN clears the count.
void TestLanListener::starEtbWaitsForPaper()
{
    auto hub = startedHub(PrinterProfile::faithful);
    hub->setEmulation(1, Emulation::star);
    TestClient client(QStringLiteral("127.0.0.1"), lanBase);
    QVERIFY(client.send("\x1b\x1e" "a\x01\x1b\x06\x01"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\0\0\0\0\0\0\0\0\0", 11));
    hub->setPaper(1, PaperState::out);
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\x08\0\0\x0c\0\0\0\0\0", 11));
    QVERIFY(client.send("Kassa\n\x17\x17\x1b\x1e" "E0Plov\n\x17\x17"));
    QVERIFY(nothingWithin(client, 300).isEmpty());
    QCOMPARE(hub->printer(1)->etbCount, 0);
    // Paper again: one status, on-line, the prints done and the two after the clear counted.
    hub->setPaper(1, PaperState::ok);
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\x02\0\0\0\0\x04\0\0\0", 11));
    QVERIFY(nothingWithin(client, 200).isEmpty());
    QCOMPARE(hub->printer(1)->etbCount, 2);
    QVERIFY(client.send("\x18\x1b\x06\x01"));
    QCOMPARE(answer(client, 11, 500), QByteArray("\x23\x86\0\0\0\0\0\0\0\0\0", 11));
    QCOMPARE(hub->printer(1)->etbCount, 0);
    client.close();
    QTRY_COMPARE(hub->jobCount(), 1);
    QCOMPARE(lineTexts(hub->jobs().first()), (QStringList{QStringLiteral("Kassa"), QStringLiteral("Plov")}));
}

QTEST_GUILESS_MAIN(TestLanListener)
#include "tst_lan_listener.moc"
