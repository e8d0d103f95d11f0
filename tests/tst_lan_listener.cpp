#include "hub_notes.h"
#include "lan_listener.h"
#include "printer_hub.h"
#include "sample_ticket.h"
#include "test_client.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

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
    void queriesAnsweredWhileOpen_data();
    void queriesAnsweredWhileOpen();

private:
    static std::unique_ptr<PrinterHub> startedHub()
    {
        auto hub = std::make_unique<PrinterHub>(plan);
        hub->init();
        return hub;
    }
};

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

void TestLanListener::slowMode()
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

// A connection hands each query to its listener's responder as soon as the
// query's bytes are in and writes the answer back while the sender waits;
// the print is the same as without one. The hub's own listeners have none
// and never write.
void TestLanListener::queriesAnsweredWhileOpen_data()
{
    QTest::addColumn<bool>("answering");
    QTest::newRow("with a responder") << true;
    QTest::newRow("the hub's own listener") << false;
}

void TestLanListener::queriesAnsweredWhileOpen()
{
    QFETCH(bool, answering);
    auto hub = startedHub();
    const FakePrinter shown = *hub->printer(1);
    LanConnectionPool pool(4);
    std::unique_ptr<LanListener> listener;
    quint16 port = lanBase;
    QList<EscPosQuery> asked;
    if (answering) {
        auto printer = std::make_shared<FakePrinter>(shown);
        printer->port = lanBase + 30;
        port = quint16(printer->port);
        listener = std::make_unique<LanListener>(hub.get(), printer, &pool);
        listener->setQueryResponder([&asked](const EscPosQuery &query) {
            asked.append(query);
            return QByteArray(1, char(0x10 + asked.size()));
        });
        QVERIFY2(listener->listen(), qPrintable(listener->errorString()));
    }
    TestClient client(QStringLiteral("127.0.0.1"), port);
    QVERIFY(client.send("before\n\x1dr\x01"));
    const QByteArray first = client.receive([](const QByteArray &in) { return !in.isEmpty(); }, 500);
    QVERIFY(client.send("\x10\x04\x02" "after\n"));
    const QByteArray second = client.receive([](const QByteArray &in) { return !in.isEmpty(); }, 500);
    client.close();
    QTRY_COMPARE(hub->jobCount(), 1);
    const PrintJob job = hub->jobs().first();
    QCOMPARE(lineTexts(job), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    QCOMPARE(job.byteCount(), 19);
    QCOMPARE(job.printerLabel(), shown.label);
    if (answering) {
        QCOMPARE(first, QByteArray("\x11"));
        QCOMPARE(second, QByteArray("\x12"));
        QCOMPARE(asked, (QList<EscPosQuery>{{EscPosQuery::Kind::transmitStatus, 1},
                                            {EscPosQuery::Kind::realTimeStatus, 2}}));
    } else {
        QVERIFY(first.isEmpty());
        QVERIFY(second.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestLanListener)
#include "tst_lan_listener.moc"
