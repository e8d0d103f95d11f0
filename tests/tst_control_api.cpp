// The control API in process: what it refuses and how it answers requests it
// cannot take. The process-level cases live with the headless mode's tests.

#include "api_client.h"
#include "net/control_api.h"
#include "hub/printer_hub.h"

#include "proc_status.h"
#include "test_client.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

const PortPlan plan{19870, 19895};
constexpr quint16 apiPort = 19896;

} // namespace

class TestControlApi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        m_api.reset();
        m_hub.reset();
    }
    void malformedRequests_data();
    void malformedRequests();
    void refusals_data();
    void refusals();
    void journalPages();
    void longRepliesKeepPlacesForRequests();
    void slowStreamsShareTheirEvents();
    void statusFloodMakesFewEvents();

private:
    // The two default printers, and a USB printer when asked for.
    void start(bool usb)
    {
        m_hub = std::make_unique<PrinterHub>(plan);
        m_hub->init();
        if (usb)
            m_hub->createPrinter(QString(), 80, PrinterType::usb);
        m_api = std::make_unique<ControlApi>(m_hub.get());
        QVERIFY2(m_api->listen(apiPort), qPrintable(m_api->errorString()));
    }

    std::unique_ptr<PrinterHub> m_hub;
    std::unique_ptr<ControlApi> m_api;
};

// GET /api/journal in pages: 100 by default, `limit` up to 2000, `before`
// the oldest of the last page, the next page's address in a Link header that
// keeps the filters; a full journal walked exactly once.
// Event streams have places of their own: past them a new stream closes the
// oldest, and however many streams and idle connections are open, an
// ordinary request is answered.
void TestControlApi::longRepliesKeepPlacesForRequests()
{
    start(false);
    const QByteArray request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<std::unique_ptr<TestClient>> streams;
    constexpr qsizetype extra = 8;
    for (qsizetype i = 0; i < ControlApi::maxLongReplies + extra; ++i) {
        streams.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), apiPort));
        QVERIFY(streams.back()->send(request));
        QVERIFY(streams.back()->receive([](const QByteArray &in) { return in.contains("event: ready"); })
                    .startsWith("HTTP/1.1 200 OK"));
    }
    for (qsizetype i = 0; i < qsizetype(streams.size()); ++i)
        QTRY_COMPARE(streams[size_t(i)]->peerClosed(), i < extra);
    // Connections that send nothing take the places that are left.
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 64; ++i)
        idle.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), apiPort));
    QTest::qWait(200);
    QCOMPARE(apiCall(apiPort, "GET", "/api/printers").status(), 200);
    // The streams still follow the hub.
    m_hub->setMode(1, PrinterMode::offline);
    QVERIFY(streams.back()->receive([](const QByteArray &in) { return in.contains("event: printer"); })
                .contains("\"mode\":\"offline\""));
}

// Streams whose clients do not read share each event's text: the memory
// they hold stays near what one of them holds, and past the bound of all
// streams together the slowest are cut, while a client that reads gets
// every event.
void TestControlApi::slowStreamsShareTheirEvents()
{
#ifndef Q_OS_LINUX
    QSKIP("the peak resident size is read from /proc, which only Linux has");
#endif
    start(false);
    const QByteArray request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    TestClient reader(QStringLiteral("127.0.0.1"), apiPort);
    QVERIFY(reader.send(request));
    QVERIFY(reader.receive([](const QByteArray &in) { return in.contains("event: ready"); }).startsWith("HTTP/1.1 200"));
    std::vector<std::unique_ptr<TestClient>> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<TestClient>(QStringLiteral("127.0.0.1"), apiPort));
        QVERIFY(silent.back()->send(request));
    }
    QTest::qWait(200);
    // Entries of about 3 KB of JSON each, as short receipts make: each event
    // smaller than what a socket's buffer would share by itself.
    QList<DecodedLine> lines;
    for (int i = 0; i < 16; ++i)
        lines.append(DecodedLine(QStringLiteral("Item %1 x Tike kabab with ayran and bread 12.50").arg(i),
                                 QStringLiteral("left"), false, 1, 1, false, false));
    const auto ticket = std::make_shared<const DecodedTicket>(lines, true, QStringList{}, QList<RasterImage>{});
    const qint64 before = processStatusBytes("VmHWM");
    QByteArray read;
    for (int round = 0; round < 120; ++round) {
        for (int k = 0; k < 250; ++k)
            m_hub->recordPrint(*m_hub->printer(1), ticket, 100, QByteArray(), true);
        const QByteArray id = "id: " + QByteArray::number(m_hub->jobs().first().seq()) + '\n';
        read += reader.receive([&](const QByteArray &in) { return (read + in).contains(id); }, 10000);
        QVERIFY2(read.contains(id), qPrintable(QStringLiteral("round %1").arg(round)));
        read = read.right(4096);
    }
    const qint64 grown = processStatusBytes("VmHWM") - before;
    QVERIFY2(grown < (qint64(300) << 20), qPrintable(QStringLiteral("%1 MiB more at the peak").arg(grown >> 20)));
    // The silent streams were cut; the reading one is open.
    for (const auto &client : silent)
        QTRY_VERIFY(client->peerClosedAfterItsData());
    QVERIFY(!reader.peerClosed());
}

// A thousand status requests at once make a few events, each with the
// count of the answers it stands for, and the printer's count changes in a
// few printer events, not a thousand.
void TestControlApi::statusFloodMakesFewEvents()
{
    start(false);
    m_hub->setProfile(1, PrinterProfile::faithful);
    TestClient stream(QStringLiteral("127.0.0.1"), apiPort);
    QVERIFY(stream.send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    QByteArray events = stream.receive([](const QByteArray &in) { return in.contains("event: ready"); });
    QVERIFY(events.contains("event: ready"));
    events.clear();
    TestClient pos(QStringLiteral("127.0.0.1"), plan.lanBasePort);
    QByteArray requests;
    for (int i = 0; i < 1000; ++i)
        requests += QByteArray("\x10\x04\x01", 3);
    QVERIFY(pos.send(requests));
    QTRY_COMPARE(m_hub->printer(1)->statusRequests, 1000);
    QTest::qWait(200);
    events += stream.receive([](const QByteArray &) { return false; }, 300);
    qint64 answered = 0;
    int statusEvents = 0;
    int printerEvents = 0;
    for (const QByteArray &event : events.split('\n')) {
        if (event.startsWith("event: printer"))
            ++printerEvents;
        if (!event.startsWith("data: ") || !event.contains("\"type\":\"status\""))
            continue;
        ++statusEvents;
        const json data = json::parse(event.mid(6).toStdString());
        QCOMPARE(data.value("request", std::string()), std::string("DLE EOT 1"));
        answered += data.value("count", qint64(1));
    }
    QCOMPARE(answered, qint64(1000));
    QVERIFY2(statusEvents < 100, qPrintable(QString::number(statusEvents)));
    QVERIFY2(printerEvents < 100, qPrintable(QString::number(printerEvents)));
}

void TestControlApi::journalPages()
{
    start(false);
    for (int i = 0; i < PrinterHub::maxJobs; ++i)
        m_hub->recordPrint(*m_hub->printer(1 + i % 2), DecodedTicket::empty(), 0, QByteArray(), true);
    QCOMPARE(bodyOf(apiCall(apiPort, "GET", "/api/journal")).size(), size_t(100));
    const auto nextOf = [](const Response &response) {
        for (const auto &[name, value] : response.headers) {
            if (name == "link" && value.endsWith("rel=\"next\""))
                return value.mid(1, value.indexOf('>') - 1);
        }
        return QByteArray();
    };
    QList<qint64> seen;
    QByteArray path = "/api/journal?limit=700";
    while (!path.isEmpty()) {
        const Response page = apiCall(apiPort, "GET", path);
        QCOMPARE(page.status(), 200);
        for (const json &entry : bodyOf(page))
            seen.append(entry["seq"].get<qint64>());
        path = nextOf(page);
    }
    QCOMPARE(seen.size(), PrinterHub::maxJobs);
    for (qsizetype i = 0; i < seen.size(); ++i)
        QCOMPARE(seen[i], qint64(PrinterHub::maxJobs - i));
    // The filters stay on the next page.
    const Response filtered = apiCall(apiPort, "GET", "/api/journal?printer=1&limit=10");
    QVERIFY(nextOf(filtered).contains("printer=1"));
    const json second = bodyOf(apiCall(apiPort, "GET", nextOf(filtered)));
    QCOMPARE(second.size(), size_t(10));
    for (const json &entry : second)
        JSON_COMPARE(entry["printerId"], 1);
    JSON_COMPARE(second[0]["seq"], bodyOf(filtered)[9]["seq"].get<qint64>() - 2);
    QCOMPARE(apiCall(apiPort, "GET", "/api/journal?limit=2001").status(), 400);
    QCOMPARE(apiCall(apiPort, "GET", "/api/journal?limit=0").status(), 400);
    QVERIFY(nextOf(apiCall(apiPort, "GET", "/api/journal?limit=2000")).isEmpty());
}

void TestControlApi::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("/api/printers") << QByteArray("{type:lan") << 400;
    QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/api/printers") << QByteArray() << 400;
    QTest::newRow("an array") << QByteArray("POST") << QByteArray("/api/printers") << QByteArray(R"(["lan"])") << 400;
    QTest::newRow("no type") << QByteArray("POST") << QByteArray("/api/printers") << QByteArray("{}") << 400;
    QTest::newRow("bad type") << QByteArray("POST") << QByteArray("/api/printers") << QByteArray(R"({"type":"serial"})")
                              << 400;
    QTest::newRow("paper 57") << QByteArray("POST") << QByteArray("/api/printers")
                              << QByteArray(R"({"type":"lan","paperMm":57})") << 400;
    QTest::newRow("paper as text") << QByteArray("POST") << QByteArray("/api/printers")
                                   << QByteArray(R"({"type":"lan","paperMm":"80"})") << 400;
    QTest::newRow("label a number") << QByteArray("POST") << QByteArray("/api/printers")
                                    << QByteArray(R"({"type":"lan","label":5})") << 400;
    QTest::newRow("unknown field") << QByteArray("POST") << QByteArray("/api/printers")
                                   << QByteArray(R"({"type":"lan","paper":58})") << 400;
    QTest::newRow("invalid UTF-8") << QByteArray("POST") << QByteArray("/api/printers")
                                   << QByteArray("{\"type\":\"lan\",\"label\":\"\xff\xfe\"}") << 400;
    QTest::newRow("mode error") << QByteArray("PATCH") << QByteArray("/api/printers/1") << QByteArray(R"({"mode":"error"})")
                                << 400;
    QTest::newRow("blank label") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                 << QByteArray(R"({"label":"   "})") << 400;
    QTest::newRow("USB printer dropping") << QByteArray("PATCH") << QByteArray("/api/printers/3")
                                          << QByteArray(R"({"mode":"drop"})") << 400;
    QTest::newRow("USB printer with a profile") << QByteArray("POST") << QByteArray("/api/printers")
                                                << QByteArray(R"({"type":"usb","profile":"faithful"})") << 400;
    QTest::newRow("unknown profile") << QByteArray("POST") << QByteArray("/api/printers")
                                     << QByteArray(R"({"type":"lan","profile":"real"})") << 400;
    QTest::newRow("USB printer's profile") << QByteArray("PATCH") << QByteArray("/api/printers/3")
                                           << QByteArray(R"({"profile":"basic"})") << 400;
    QTest::newRow("USB printer's paper") << QByteArray("PATCH") << QByteArray("/api/printers/3")
                                         << QByteArray(R"({"paper":"out"})") << 400;
    QTest::newRow("paper empty") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                 << QByteArray(R"({"paper":"empty"})") << 400;
    QTest::newRow("cover as a flag") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                     << QByteArray(R"({"cover":true})") << 400;
    QTest::newRow("unknown code page") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                       << QByteArray(R"({"codePage":"PC999"})") << 400;
    QTest::newRow("USB printer's code page") << QByteArray("PATCH") << QByteArray("/api/printers/3")
                                             << QByteArray(R"({"codePage":"PC857"})") << 400;
    QTest::newRow("unknown emulation") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                       << QByteArray(R"({"emulation":"zpl"})") << 400;
    QTest::newRow("USB printer's emulation") << QByteArray("PATCH") << QByteArray("/api/printers/3")
                                             << QByteArray(R"({"emulation":"star"})") << 400;
    QTest::newRow("drawer ajar") << QByteArray("PATCH") << QByteArray("/api/printers/1")
                                 << QByteArray(R"({"drawer":"ajar"})") << 400;
    QTest::newRow("bad address mode") << QByteArray("PUT") << QByteArray("/api/address-mode")
                                      << QByteArray(R"({"mode":"wifi"})") << 400;
    QTest::newRow("journal ok=maybe") << QByteArray("GET") << QByteArray("/api/journal?ok=maybe") << QByteArray() << 400;
    QTest::newRow("journal since=-1") << QByteArray("GET") << QByteArray("/api/journal?since=-1") << QByteArray() << 400;
    QTest::newRow("journal unknown filter") << QByteArray("GET") << QByteArray("/api/journal?page=5") << QByteArray()
                                            << 400;
    QTest::newRow("events bad since") << QByteArray("GET") << QByteArray("/api/events?since=x") << QByteArray() << 400;
    QTest::newRow("unknown id") << QByteArray("PATCH") << QByteArray("/api/printers/99") << QByteArray("{}") << 404;
    QTest::newRow("id not a number") << QByteArray("DELETE") << QByteArray("/api/printers/abc") << QByteArray() << 404;
    QTest::newRow("huge id") << QByteArray("GET") << QByteArray("/api/printers/99999999999999999999999") << QByteArray()
                             << 404;
    QTest::newRow("test print of unknown id") << QByteArray("POST") << QByteArray("/api/printers/99/test-print")
                                              << QByteArray() << 404;
    QTest::newRow("unknown path") << QByteArray("GET") << QByteArray("/api/nope") << QByteArray() << 404;
    QTest::newRow("outside the API") << QByteArray("GET") << QByteArray("/") << QByteArray() << 404;
    QTest::newRow("below a printer") << QByteArray("GET") << QByteArray("/api/printers/1/x") << QByteArray() << 404;
    QTest::newRow("PUT on the list") << QByteArray("PUT") << QByteArray("/api/printers") << QByteArray("{}") << 405;
    QTest::newRow("GET of a test print") << QByteArray("GET") << QByteArray("/api/printers/1/test-print")
                                         << QByteArray() << 405;
    QTest::newRow("preflight") << QByteArray("OPTIONS") << QByteArray("/api/printers") << QByteArray() << 405;
}

void TestControlApi::malformedRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    start(true);
    const Response response = apiCall(apiPort, method, path, body);
    QCOMPARE(response.status(), status);
    QCOMPARE(response.contentType, QByteArrayLiteral("application/json; charset=utf-8"));
    QVERIFY2(bodyOf(response)["error"].is_string(), response.body.constData());
    QVERIFY(!response.hasHeaderStartingWith("access-control-"));
    // Nothing changed.
    const json printers = bodyOf(apiCall(apiPort, "GET", "/api/printers"));
    QCOMPARE(printers.size(), size_t(3));
    JSON_COMPARE(printers[0]["mode"], "online");
    JSON_COMPARE(printers[0]["label"], "Kassa printeri");
    JSON_COMPARE(printers[2]["mode"], "online");
    JSON_COMPARE(printers[0]["profile"], "basic");
    JSON_COMPARE(printers[0]["paper"], "ok");
    JSON_COMPARE(printers[0]["codePage"], "PC437");
}

void TestControlApi::refusals_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    const QByteArray create = "POST /api/printers HTTP/1.1\r\nContent-Length: 14\r\n";
    const QByteArray body = "\r\n{\"type\":\"lan\"}";
    const QByteArray json = "Content-Type: application/json\r\n";
    QTest::newRow("foreign host") << create + "Host: printers.example\r\n" + json + body << 403;
    QTest::newRow("rebound name") << create + "Host: 127.0.0.1.attacker.example:19856\r\n" + json + body << 403;
    QTest::newRow("localhost as a prefix") << create + "Host: localhost.attacker.example\r\n" + json + body << 403;
    QTest::newRow("no host") << create + json + body << 403;
    QTest::newRow("foreign host, reading") << QByteArray("GET /api/journal HTTP/1.1\r\nHost: attacker.example\r\n\r\n")
                                           << 403;
    QTest::newRow("no content type") << create + "Host: 127.0.0.1:19856\r\n" + body << 415;
    QTest::newRow("form") << create + "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + body
                          << 415;
    QTest::newRow("plain text") << create + "Host: 127.0.0.1\r\nContent-Type: text/plain\r\n" + body << 415;
    QTest::newRow("delete without content type")
        << QByteArray("DELETE /api/journal HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 415;
    QTest::newRow("body over 1 MiB") << QByteArray("POST /api/printers HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                   "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n{")
                                     << 413;
    QTest::newRow("localhost with port") << create + "Host: localhost:19856\r\n" + json + body << 201;
    QTest::newRow("IPv6 loopback") << create + "Host: [::1]:19856\r\n" + json + body << 201;
    QTest::newRow("JSON with charset")
        << create + "Host: LOCALHOST\r\nContent-Type: Application/JSON; charset=utf-8\r\n" + body << 201;
}

void TestControlApi::refusals()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    start(false);
    const Response response = exchange(QStringLiteral("127.0.0.1"), apiPort, raw);
    QCOMPARE(response.status(), status);
    QCOMPARE(response.contentType, QByteArrayLiteral("application/json; charset=utf-8"));
    QVERIFY(!response.hasHeaderStartingWith("access-control-"));
    QCOMPARE(bodyOf(apiCall(apiPort, "GET", "/api/printers")).size(), size_t(status == 201 ? 3 : 2));
}


QTEST_GUILESS_MAIN(TestControlApi)
#include "tst_control_api.moc"
