#include "http_client.h"
#include "hub/printer_hub.h"
#include "net/http_guard.h"
#include "stdout_capture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr quint16 bridgePort = 19655;
const PortPlan plan{19600, bridgePort};
const QString host = QStringLiteral("127.0.0.1");

QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray())
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// One request on a new connection.
Response exchange(const QByteArray &raw)
{
    return exchange(host, bridgePort, raw);
}

Response post(const QByteArray &path, const QByteArray &body)
{
    return exchange(request("POST", path, body));
}

const QByteArray json = QByteArrayLiteral("application/json; charset=utf-8");

} // namespace

class TestBridgeServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void healthAndPrinters();
    void print();
    void targets();
    void refusals_data();
    void refusals();
    void failures_data();
    void failures();
    void testAndDrawer();
    void notFound_data();
    void notFound();
    void pipelinedRequests();
    void hostileBodies();
    void tooLarge();
    void connectionCap();
    void protocolEdges_data();
    void protocolEdges();
    void expectContinue();
    void trickledHeadsTimeOut();
    void tricklersCannotLockOut();
    void idleConnectionsClose();
    void lateReplyIsNotIdle();
    void portTaken();
    void stopCutsAtOnce();

private:
    std::unique_ptr<PrinterHub> m_hub;
};

void TestBridgeServer::init()
{
    m_hub = std::make_unique<PrinterHub>(plan);
    m_hub->init();
    m_hub->createPrinter(QStringLiteral("USB Printer 3"), 80, PrinterType::usb);
    m_hub->createPrinter(QStringLiteral("Bar"), 58, PrinterType::lan);
    m_hub->createPrinter(QStringLiteral("Bar USB"), 58, PrinterType::usb);
}

void TestBridgeServer::cleanup()
{
    m_hub.reset();
}

void TestBridgeServer::healthAndPrinters()
{
    QCOMPARE(m_hub->bridgeStatus(), QStringLiteral("Aktiv — :%1 (USB emulyasiyası)").arg(bridgePort));
    const Response health = exchange(request("GET", "/health?x=1"));
    QCOMPARE(health.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(health.contentType, json);
    QCOMPARE(health.body, QByteArray(R"({"status":"ok"})"));

    m_hub->setMode(5, PrinterMode::offline); // offline printers are listed too
    const Response printers = exchange(request("GET", "/printers"));
    QCOMPARE(printers.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(printers.contentType, json);
    QCOMPARE(printers.body, QByteArray(R"({"data":[{"type":"usb","target":"usb:fake:3","label":"USB Printer 3"},)"
                                       R"({"type":"usb","target":"usb:fake:5","label":"Bar USB"}]})"));
    QVERIFY(m_hub->jobs().isEmpty());
}

void TestBridgeServer::print()
{
    const QByteArray body = R"({"target":"usb:fake:3","content":[{"type":"text","text":"Çay — 2 ədəd","bold":true},{"type":"cut"}]})";
    const Response response = post("/print", body);
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(response.contentType, json);
    QCOMPARE(response.body, QByteArray(R"({"ok":true})"));
    QCOMPARE(m_hub->jobCount(), 1);
    const PrintJob job = m_hub->jobs().first();
    QVERIFY(job.ok());
    QVERIFY(!job.note());
    QCOMPARE(job.printerId(), 3);
    QCOMPARE(job.printerType(), PrinterType::usb);
    QCOMPARE(job.byteCount(), body.size()); // bytes, not characters
    QVERIFY(body.size() > QString::fromUtf8(body).size());
    QCOMPARE(job.firstLine(), QStringLiteral("Çay — 2 ədəd"));
    QVERIFY(job.ticket()->lines().first().bold());
    QVERIFY(job.ticket()->cut());
    QCOMPARE(job.hex(), QString());

    // Absent and null content print an empty ticket.
    QCOMPARE(post("/print", R"({"target":"usb:fake:3"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(post("/print", R"({"target":"usb:fake:3","content":null})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(m_hub->jobCount(), 3);
    QVERIFY(m_hub->jobs().first().ticket()->lines().isEmpty());
}

void TestBridgeServer::targets()
{
    QCOMPARE(post("/print", R"({"target":"usb:fake:99","content":[]})").body,
             QByteArray(R"({"ok":false,"error":"printer yoxdur"})"));
    QCOMPARE(m_hub->jobCount(), 0);

    // No "fake:" number: the USB printer with the lowest id.
    for (const QByteArray &target : {QByteArray(R"("usb")"), QByteArray(R"("fake:x")"),
                                    QByteArray(R"("usb:fake:99999999999999999999")")}) {
        QCOMPARE(post("/print", R"({"target":)" + target + R"(,"content":[]})").body, QByteArray(R"({"ok":true})"));
        QCOMPARE(m_hub->jobs().first().printerId(), 3);
    }
    // An absent or null target names no printer at all.
    QCOMPARE(post("/print", R"({"content":[]})").body, QByteArray(R"({"ok":false,"error":"printer yoxdur"})"));
    QCOMPARE(post("/print", R"({"target":null})").body, QByteArray(R"({"ok":false,"error":"printer yoxdur"})"));

    // The number is found anywhere in the text, and a LAN printer's id selects it.
    QCOMPARE(post("/print", R"({"target":"printer fake:5 please"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(m_hub->jobs().first().printerId(), 5);
    QCOMPARE(post("/print", R"({"target":"usb:fake:1"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(m_hub->jobs().first().printerLabel(), QStringLiteral("Kassa printeri"));
}

void TestBridgeServer::refusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("offline") << int(PrinterMode::offline);
    QTest::newRow("error") << int(PrinterMode::error);
}

void TestBridgeServer::refusals()
{
    QFETCH(int, mode);
    m_hub->setMode(3, PrinterMode(mode));
    // The content is not looked at: even a bad one is refused as offline.
    const Response response = post("/print", R"({"target":"usb:fake:3","content":"bad"})");
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(response.body, QByteArray(R"({"ok":false,"error":"offline"})"));
    QCOMPARE(m_hub->jobCount(), 1);
    const PrintJob job = m_hub->jobs().first();
    QVERIFY(!job.ok());
    QCOMPARE(job.note(), QStringLiteral("USB printer offline — çap rədd edildi"));
    QCOMPARE(job.byteCount(), 0);

    // Slow and drop are online for the bridge.
    m_hub->setMode(3, PrinterMode::drop);
    QCOMPARE(post("/print", R"({"target":"usb:fake:3"})").body, QByteArray(R"({"ok":true})"));
}

void TestBridgeServer::failures_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected"); // empty: status 500 with an empty body

    const QByteArray missing = R"({"ok":false,"error":"printer yoxdur"})";
    QTest::newRow("not JSON") << QByteArray(R"({"target":"usb:fake:3",)") << missing;
    QTest::newRow("JSON array") << QByteArray(R"([{"target":"usb:fake:3"}])") << missing;
    QTest::newRow("empty body") << QByteArray() << missing;
    QTest::newRow("number overflow") << QByteArray(R"({"target":"usb:fake:3","content":[{"type":"feed","lines":1e999}]})")
                                     << missing;
    QTest::newRow("content is a string") << QByteArray(R"({"target":"usb:fake:3","content":"x"})") << QByteArray();
    QTest::newRow("content is an object") << QByteArray(R"({"target":"usb:fake:3","content":{}})") << QByteArray();
    QTest::newRow("target is a number") << QByteArray(R"({"target":3,"content":[]})") << QByteArray();
    QTest::newRow("malformed UTF-8") << QByteArray("{\"target\":\"usb:fake:3\",\"x\":\"\xc3\x28\"}") << QByteArray();
    QTest::newRow("malformed UTF-8 outside JSON") << QByteArray("\xff{\"target\":\"usb:fake:3\"}") << QByteArray();
}

void TestBridgeServer::failures()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    const Response response = post("/print", body);
    QCOMPARE(response.contentType, json);
    if (expected.isEmpty()) {
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));
        QCOMPARE(response.body, QByteArray());
    } else {
        QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(response.body, expected);
    }
    QCOMPARE(m_hub->jobCount(), 0);
}

void TestBridgeServer::testAndDrawer()
{
    m_hub->setMode(3, PrinterMode::offline);
    QCOMPARE(post("/test", R"({"target":"usb:fake:3"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(post("/cash-drawer/open", R"({"target":"usb:fake:5"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(post("/test", R"({"target":"usb:fake:42"})").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(post("/cash-drawer/open", "not json").body, QByteArray(R"({"ok":true})"));
    QCOMPARE(post("/test", R"({"target":["usb:fake:3"]})").statusLine, QByteArray("HTTP/1.1 500 Internal Server Error"));

    const QList<PrintJob> jobs = m_hub->jobs();
    QCOMPARE(jobs.size(), 2);
    const PrintJob &drawer = jobs[0];
    QCOMPARE(drawer.printerId(), 5);
    QVERIFY(drawer.ok());
    QVERIFY(!drawer.note());
    QCOMPARE(drawer.byteCount(), 0);
    QCOMPARE(drawer.ticket()->lines().size(), 1);
    QCOMPARE(drawer.ticket()->lines().first().text(), QStringLiteral("💵 Kassa qutusu açıldı"));
    QVERIFY(drawer.ticket()->lines().first().text().startsWith(QString::fromUcs4(U"\U0001F4B5 ")));
    QCOMPARE(drawer.ticket()->lines().first().align(), QStringLiteral("center"));
    QVERIFY(!drawer.ticket()->lines().first().bold());
    QCOMPARE(drawer.ticket()->notes(), QStringList{QStringLiteral("Kassa qutusu impulsu")});
    QVERIFY(!drawer.ticket()->cut());

    const PrintJob &test = jobs[1];
    QCOMPARE(test.printerId(), 3);
    QVERIFY(test.ok()); // the mode is not consulted
    QCOMPARE(test.firstLine(), QStringLiteral("USB TEST ÇEK"));
    QVERIFY(test.ticket()->lines().first().bold());
    QVERIFY(test.ticket()->cut());
    QVERIFY(test.ticket()->notes().isEmpty());

    // One shared ticket per receipt.
    post("/test", R"({"target":"usb:fake:3"})");
    QCOMPARE(m_hub->jobs().first().ticket().get(), test.ticket().get());
}

void TestBridgeServer::notFound_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("GET /print") << request("GET", "/print");
    QTest::newRow("POST /health") << request("POST", "/health");
    QTest::newRow("PUT /print") << request("PUT", "/print", R"({"target":"usb:fake:3"})");
    QTest::newRow("OPTIONS /print") << request("OPTIONS", "/print");
    QTest::newRow("POST /print/") << request("POST", "/print/", R"({"target":"usb:fake:3"})");
    QTest::newRow("GET /Health") << request("GET", "/Health");
    QTest::newRow("GET /") << request("GET", "/");
}

void TestBridgeServer::notFound()
{
    QFETCH(QByteArray, raw);
    const Response response = exchange(raw);
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 404 Not Found"));
    QCOMPARE(response.contentType, json);
    QCOMPARE(response.body, QByteArray(R"({"ok":false,"error":"yoxdur"})"));
    QCOMPARE(m_hub->jobCount(), 0);
}

void TestBridgeServer::pipelinedRequests()
{
    TestClient client(host, bridgePort);
    QVERIFY(client.send(request("GET", "/health") + request("POST", "/print", R"({"target":"usb:fake:3"})")
                        + request("GET", "/nope")));
    const QList<Response> responses =
        parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 3); }));
    QCOMPARE(responses.size(), 3);
    QCOMPARE(responses[0].body, QByteArray(R"({"status":"ok"})"));
    QCOMPARE(responses[1].body, QByteArray(R"({"ok":true})"));
    QCOMPARE(responses[2].statusLine, QByteArray("HTTP/1.1 404 Not Found"));
    QCOMPARE(m_hub->jobCount(), 1);
}

void TestBridgeServer::hostileBodies()
{
    const QByteArray deep(1000000, '[');
    QCOMPARE(post("/print", deep + QByteArray(1000000, ']')).body, QByteArray(R"({"ok":false,"error":"printer yoxdur"})"));
    const QByteArray nestedText = R"({"target":"usb:fake:3","content":[{"text":)" + deep + QByteArray(1000000, ']') + "}]}";
    QCOMPARE(post("/print", nestedText).body, QByteArray(R"({"ok":true})"));
    QVERIFY(m_hub->jobs().first().firstLine().size() < 100);

    QByteArray many = R"({"target":"usb:fake:3","content":[)";
    for (int i = 0; i < 200000; ++i)
        many += R"({"type":"feed","lines":1e300},)";
    many += "{}]}";
    QCOMPARE(post("/print", many).body, QByteArray(R"({"ok":true})"));
    // 65,536 blank lines fill the ticket; the closing empty text item is counted.
    QCOMPARE(m_hub->jobs().first().ticket()->lines().size(), 65536);
    QCOMPARE(m_hub->jobs().first().ticket()->notes(), QStringList{QStringLiteral("... (+1 sətir daha)")});

    // A body of the largest size made of one-character items: 65,536 lines
    // are kept and the rest counted, as for a LAN print.
    QByteArray items = R"({"target":"usb:fake:3","content":[)";
    const QByteArray item = R"({"text":"x"},)";
    const qsizetype count = (16 * 1024 * 1024 - 64) / item.size();
    items.reserve(16 * 1024 * 1024);
    for (qsizetype i = 0; i < count; ++i)
        items += item;
    items += R"({"type":"cut"}]})";
    TestClient client(host, bridgePort);
    QVERIFY(client.send(request("POST", "/print", items)));
    // A debug build takes its time over a million items.
    const QList<Response> responses =
        parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 60000));
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].body, QByteArray(R"({"ok":true})"));
    const TicketPtr ticket = m_hub->jobs().first().ticket();
    QCOMPARE(ticket->lines().size(), 65536);
    QVERIFY(ticket->cut()); // items after the limit still count
    QCOMPARE(ticket->notes(), QStringList{QStringLiteral("... (+%1 sətir daha)").arg(count - 65536)});
}

void TestBridgeServer::tooLarge()
{
    const QByteArray refusal = R"({"ok":false,"error":"sorğu çox böyükdür"})";
    {
        // Refused on the announced length alone, before any body byte.
        TestClient client(host, bridgePort);
        QVERIFY(client.send("POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16777217\r\n\r\n"));
        const QList<Response> responses = parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].statusLine, QByteArray("HTTP/1.1 413 Payload Too Large"));
        QCOMPARE(responses[0].contentType, json);
        QCOMPARE(responses[0].body, refusal);
        QTRY_VERIFY(client.peerClosed());
    }
    {
        // Without a length, by the bytes counted so far.
        TestClient client(host, bridgePort);
        QVERIFY(client.send("POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
        const QByteArray chunk = QByteArray::number(1 << 20, 16) + "\r\n" + QByteArray(1 << 20, ' ') + "\r\n";
        for (int i = 0; i < 17 && client.send(chunk); ++i) {
        }
        const QList<Response> responses = parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].statusLine, QByteArray("HTTP/1.1 413 Payload Too Large"));
        QCOMPARE(responses[0].body, refusal);
    }
    {
        // Body bytes that look like a header line are not a new announcement.
        const QByteArray body = "{\"target\":\"usb:fake:3\",\r\ncontent-length: 999999999\r\n}";
        TestClient client(host, bridgePort);
        QVERIFY(client.send("POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                            + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(10)));
        QTest::qWait(100); // the rest arrives as a chunk of its own
        QVERIFY(client.send(body.mid(10)));
        const QList<Response> responses = parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(responses[0].body, QByteArray(R"({"ok":false,"error":"printer yoxdur"})"));
    }
    QCOMPARE(m_hub->jobCount(), 0);
    // A body just under the limit is still read and answered.
    const QByteArray big = R"({"target":"usb:fake:3","pad":")" + QByteArray(16 * 1024 * 1024 - 64, 'x') + R"("})";
    QCOMPARE(post("/print", big).body, QByteArray(R"({"ok":true})"));
}

// At the cap a newcomer takes the place of the oldest connection that is not
// being answered; the younger ones stay.
void TestBridgeServer::connectionCap()
{
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 256; ++i) {
        clients.push_back(std::make_unique<TestClient>(host, bridgePort));
        QVERIFY(clients.back()->connected());
        QCoreApplication::processEvents();
    }
    QVERIFY(clients.front()->send("GET /hea")); // half a request counts as not answered
    QTest::qWait(200);
    TestClient newcomer(host, bridgePort);
    QVERIFY(newcomer.send(request("GET", "/health")));
    const QList<Response> responses =
        parseResponses(newcomer.receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 2000));
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].body, QByteArray(R"({"status":"ok"})"));
    QTRY_VERIFY_WITH_TIMEOUT(clients.front()->peerClosed(), 1000);
    QVERIFY(!clients[1]->peerClosed());
    QVERIFY(!clients.back()->peerClosed());
}

void TestBridgeServer::protocolEdges_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("expected"); // every byte the client receives
    QTest::addColumn<bool>("closed");

    const QByteArray head = "Content-Type: application/json; charset=utf-8\r\n";
    const QByteArray health = "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 15\r\n\r\n{\"status\":\"ok\"}";
    const auto refusal = [&](const QByteArray &status, const QByteArray &message) {
        const QByteArray body = R"({"ok":false,"error":")" + message + "\"}";
        return "HTTP/1.1 " + status + "\r\n" + head + "Content-Length: " + QByteArray::number(body.size())
               + "\r\nConnection: close\r\n\r\n" + body;
    };
    const QByteArray badRequest = refusal("400 Bad Request", "sorğu düzgün deyil");

    QTest::newRow("HEAD has no body, then GET")
        << QByteArray("HEAD /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\n" + head + "Content-Length: 15\r\n\r\n" + health) << false;
    QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << badRequest << true;
    QTest::newRow("space before the colon")
        << QByteArray("GET /health HTTP/1.1\r\nHost : x\r\n\r\n") << badRequest << true;
    QTest::newRow("folded header")
        << QByteArray("GET /health HTTP/1.1\r\nHost: x\r\n  y\r\n\r\n") << badRequest << true;
    QTest::newRow("length and chunked")
        << QByteArray("POST /print HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}")
        << badRequest << true;
    QTest::newRow("HTTP/2.0") << QByteArray("GET /health HTTP/2.0\r\n\r\n")
                              << refusal("505 HTTP Version Not Supported", "HTTP versiyası dəstəklənmir") << true;
    QTest::newRow("path as sent")
        << QByteArray("GET /h%65alth HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 404 Not Found\r\n" + head + "Content-Length: 29\r\n\r\n{\"ok\":false,\"error\":\"yoxdur\"}")
        << false;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("GET /health HTTP/1.0\r\n\r\n") << health << true;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << health << false;
    QTest::newRow("Connection: close") << QByteArray("GET /health HTTP/1.1\r\nConnection: close\r\n\r\n") << health
                                       << true;
    QTest::newRow("chunked body")
        << QByteArray("POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "e\r\n{\"target\":\"usb\r\n19;ext=1\r\n:fake:3\",\"content\":[\"x\"]}\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\n" + head + "Content-Length: 11\r\n\r\n{\"ok\":true}") << false;
    QTest::newRow("head over 64 KiB")
        << QByteArray("GET /health HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n")
        << refusal("431 Request Header Fields Too Large", "sorğunun başlıqları çox böyükdür") << true;
}

void TestBridgeServer::protocolEdges()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, expected);
    QFETCH(bool, closed);
    TestClient client(host, bridgePort);
    QVERIFY(client.send(raw));
    const qsizetype size = expected.size();
    QCOMPARE(client.receive([size](const QByteArray &in) { return in.size() >= size; }, 2000), expected);
    if (closed) {
        QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 1000);
    } else {
        QTest::qWait(50);
        QVERIFY(!client.peerClosed());
    }
}

// The client waits for "100 Continue" before it sends the body; it comes at
// once, not after the client's own time-out.
void TestBridgeServer::expectContinue()
{
    const QByteArray body = R"({"target":"usb:fake:3","content":[{"text":"after continue"}]})";
    TestClient client(host, bridgePort);
    QVERIFY(client.send("POST /print HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n"));
    const QByteArray interim("HTTP/1.1 100 Continue\r\n\r\n");
    QCOMPARE(client.receive([&](const QByteArray &in) { return in.size() >= interim.size(); }, 300), interim);
    QVERIFY(client.send(body));
    const QList<Response> responses =
        parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }));
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].body, QByteArray(R"({"ok":true})"));
    QCOMPARE(m_hub->jobs().first().firstLine(), QStringLiteral("after continue"));
}

// A head must be complete 10 s after its first byte, however steadily it trickles.
void TestBridgeServer::trickledHeadsTimeOut()
{
    TestClient client(host, bridgePort);
    const QByteArray raw = request("GET", "/health");
    QElapsedTimer clock;
    clock.start();
    QByteArray in;
    for (qsizetype i = 0; !client.peerClosed() && clock.elapsed() < 13000; ++i) {
        client.send(raw.mid(i % (raw.size() - 4), 1)); // never the empty line that ends the head
        in += client.receive([](const QByteArray &bytes) { return !bytes.isEmpty(); }, 400);
        if (clock.elapsed() < 9500)
            QVERIFY2(in.isEmpty(), in.constData());
    }
    QVERIFY(clock.elapsed() >= 9900);
    QVERIFY(in.startsWith("HTTP/1.1 408 Request Timeout\r\n"));
    QVERIFY(in.endsWith(R"({"ok":false,"error":"sorğu vaxtında gəlmədi"})"));
}

// More trickling clients than the bridge has places: a real request still gets in at once.
void TestBridgeServer::tricklersCannotLockOut()
{
    std::vector<std::unique_ptr<TestClient>> tricklers;
    for (int i = 0; i < 300; ++i) {
        tricklers.push_back(std::make_unique<TestClient>(host, bridgePort));
        tricklers.back()->send("G");
        QCoreApplication::processEvents();
    }
    for (int round = 0; round < 3; ++round) {
        for (auto &trickler : tricklers)
            trickler->send("E");
        QElapsedTimer clock;
        clock.start();
        const Response response = exchange(request("GET", "/health"));
        QCOMPARE(response.body, QByteArray(R"({"status":"ok"})"));
        QVERIFY(clock.elapsed() < 1000);
    }
}

void TestBridgeServer::idleConnectionsClose()
{
    // The idle time runs from the last request, not from the connection's
    // start: past 30 s from the first one it stays open.
    TestClient client(host, bridgePort);
    QVERIFY(client.send(request("GET", "/health")));
    QVERIFY(responsesComplete(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }), 1));
    QTest::qWait(10000);
    QVERIFY(client.send(request("GET", "/health")));
    QVERIFY(responsesComplete(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }), 1));
    QTest::qWait(28000);
    QVERIFY(!client.peerClosed());
    QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 4000);
}

void TestBridgeServer::lateReplyIsNotIdle()
{
    // A reply made off the event loop can take longer than the idle time
    // (a tall picture on a slow machine); the connection waits for it.
    HttpLimits limits;
    limits.maxBodyBytes = 1024;
    limits.idleTimeoutMs = 300;
    limits.maxConnections = 4;
    GuardedHttpListener listener(limits, nullptr, [](const HttpHead &head, QTcpSocket *socket) {
        HttpConnectionGuard *guard = HttpConnectionGuard::of(socket);
        guard->answerLater();
        QTimer::singleShot(1000, socket, [guard, head, socket] {
            writeJsonReply(socket, head, R"({"late":true})", 200);
            guard->answeredLater();
        });
        return true;
    });
    QVERIFY(listener.listen(QHostAddress::LocalHost, bridgePort + 1));
    TestClient client(host, bridgePort + 1);
    QVERIFY(client.send(request("GET", "/late")));
    const QList<Response> replies =
        parseResponses(client.receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 3000));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0].body, QByteArray(R"({"late":true})"));
    // Idle from the reply on, it closes after its time.
    QVERIFY(!client.peerClosed());
    QTRY_VERIFY_WITH_TIMEOUT(client.peerClosed(), 2000);
}

void TestBridgeServer::portTaken()
{
    m_hub.reset();
    auto blocker = std::make_unique<QTcpServer>();
    QVERIFY(blocker->listen(QHostAddress::AnyIPv4, bridgePort));
    PrinterHub hub(plan);
    QSignalSpy spy(&hub, &PrinterHub::changed);
    {
        StdoutCapture capture;
        QVERIFY(hub.createPrinter(QStringLiteral("usb"), 80, PrinterType::usb).isNull());
        QVERIFY(capture.text().startsWith(u"Bridge bind xətası: "));
    }
    QCOMPARE(spy.count(), 2);
    QVERIFY(!hub.bridgeRunning());
    QCOMPARE(hub.bridgeStatus(),
             QStringLiteral("Port %1 tutulub — real Spoolgate-i bağla ki, USB emulyasiyası işləsin").arg(bridgePort));
    QCOMPARE(hub.printerCount(), 1);

    blocker.reset();
    hub.createPrinter(QStringLiteral("usb 2"), 80, PrinterType::usb);
    QVERIFY(hub.bridgeRunning());
    QCOMPARE(hub.bridgeStatus(), QStringLiteral("Aktiv — :%1 (USB emulyasiyası)").arg(bridgePort));
    QCOMPARE(exchange(request("GET", "/health")).body, QByteArray(R"({"status":"ok"})"));
}

void TestBridgeServer::stopCutsAtOnce()
{
    TestClient keptAlive(host, bridgePort);
    QVERIFY(keptAlive.send(request("GET", "/health")));
    QVERIFY(responsesComplete(keptAlive.receive([](const QByteArray &in) { return responsesComplete(in, 1); }), 1));

    m_hub->deletePrinter(3);
    QVERIFY(m_hub->bridgeRunning()); // another USB printer remains
    QSignalSpy spy(m_hub.get(), &PrinterHub::changed);
    m_hub->deletePrinter(5);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!m_hub->bridgeRunning());
    QCOMPARE(m_hub->bridgeStatus(), QStringLiteral("Deaktiv"));

    TestClient refused(host, bridgePort);
    QVERIFY(!refused.connected());
    QTRY_VERIFY_WITH_TIMEOUT(keptAlive.peerClosed(), 1000);
}

QTEST_GUILESS_MAIN(TestBridgeServer)
#include "tst_bridge_server.moc"
