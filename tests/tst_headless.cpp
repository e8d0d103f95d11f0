// The headless mode and the control API, end to end through the real process.

#include "api_client.h"
#include "proc_status.h"
#include "test_wait.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

// Unix facilities some tests need (descriptor limits, pipes, signals);
// those tests are skipped elsewhere.
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

constexpr quint16 lanBase = 19800;
constexpr quint16 bridgePort = 19855;
constexpr quint16 apiPort = 19856;
const QString loopback = QStringLiteral("127.0.0.1");

const QStringList portArgs{QStringLiteral("--api=%1").arg(apiPort), QStringLiteral("--lan-port=%1").arg(lanBase),
                           QStringLiteral("--bridge-port=%1").arg(bridgePort)};

QByteArray request(const QByteArray &method, const QByteArray &path)
{
    return apiRequest(apiPort, method, path);
}

Response call(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray())
{
    return apiCall(apiPort, method, path, body);
}

json get(const QByteArray &path)
{
    return bodyOf(call("GET", path));
}

QList<qint64> seqs(const json &entries)
{
    QList<qint64> out;
    for (const json &entry : entries)
        out.append(entry.value("seq", qint64(-1)));
    return out;
}

QStringList keysOf(const json &object)
{
    QStringList out;
    for (const auto &[key, value] : object.items())
        out.append(QString::fromStdString(key));
    return out;
}

// A raw LAN print: the bytes, then an orderly close.
bool printLan(quint16 port, const QByteArray &bytes)
{
    TestClient client(loopback, port);
    return client.connected() && client.send(bytes);
}

int bridgePrint(const QByteArray &body)
{
    const QByteArray raw = "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: "
                           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return exchange(loopback, bridgePort, raw).status();
}

// One Server-Sent Events subscription.
class EventStream
{
public:
    struct Event
    {
        QByteArray name;
        QByteArray id;
        json data;
    };

    explicit EventStream(const QByteArray &path = "/api/events", const QByteArray &extraHeaders = QByteArray())
        : m_client(loopback, apiPort)
    {
        m_client.send("GET " + path + " HTTP/1.1\r\nHost: localhost:" + QByteArray::number(apiPort) + "\r\n"
                      + extraHeaders + "\r\n");
        m_buffer = m_client.receive([](const QByteArray &in) { return in.contains("\r\n\r\n"); });
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        m_head = m_buffer.left(end);
        m_buffer.remove(0, end < 0 ? m_buffer.size() : end + 4);
    }

    const QByteArray &head() const { return m_head; }

    // The next event, skipping comments; an empty name when none came in time.
    Event next(int timeoutMs = 5000)
    {
        if (!m_buffer.contains("\n\n"))
            m_buffer += m_client.receive([this](const QByteArray &in) { return (m_buffer + in).contains("\n\n"); },
                                         timeoutMs);
        const qsizetype end = m_buffer.indexOf("\n\n");
        if (end < 0)
            return {};
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 2);
        Event event;
        for (const QByteArray &line : lines) {
            if (line.startsWith("event: "))
                event.name = line.mid(7);
            else if (line.startsWith("id: "))
                event.id = line.mid(4);
            else if (line.startsWith("data: "))
                event.data = json::parse(line.begin() + 6, line.end(), nullptr, false);
        }
        return event.name.isEmpty() && lines.value(0).startsWith(':') ? next(timeoutMs) : event;
    }

    // The next event of the given name, skipping others.
    Event nextNamed(const QByteArray &name, int timeoutMs = 5000)
    {
        for (Event event = next(timeoutMs); !event.name.isEmpty(); event = next(timeoutMs)) {
            if (event.name == name)
                return event;
        }
        return {};
    }

private:
    TestClient m_client;
    QByteArray m_head;
    QByteArray m_buffer;
};

} // namespace

class TestHeadless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void startupPrinters_data();
    void startupPrinters();
    void badCommandLines_data();
    void badCommandLines();
    void apiPortTaken();
    void printsReachOutputJournalAndStream();
    void journalFilters();
    void receiptPictures();
    void tallPicturesLeaveTheApiFree();
    void operations();
    void printerLimit();
    void faithfulPrinters();
    void captureAndReplay();
    void streamReplayAndPrinterEvents();
    void terminationSignals_data();
    void terminationSignals();
    void windowWithApi();
    void listenersOutliveDescriptorExhaustion();
    void stdoutNotRead();
    void shortLinesIntoUnreadPipe();
    void burstOfPrintsLineByLine();
    void largeJournalReplies();

private:
    // openFiles, when set, is the child's limit of open descriptors, soft and
    // hard; stdoutFd, when set, becomes the child's standard output.
    bool start(const QStringList &args, bool headless = true, int openFiles = 0, int stdoutFd = -1);
    // The JSON lines written so far on standard output.
    std::vector<json> outputLines();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;
};

bool TestHeadless::start(const QStringList &args, bool headless, int openFiles, int stdoutFd)
{
    m_process = std::make_unique<QProcess>();
    m_stdout.clear();
#ifdef Q_OS_UNIX
    m_process->setChildProcessModifier([openFiles, stdoutFd] {
        if (openFiles > 0) {
            const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
    });
#else
    Q_UNUSED(openFiles);
    Q_UNUSED(stdoutFd);
#endif
    m_process->start(QStringLiteral(QUILLET_EXE),
                     (headless ? QStringList{QStringLiteral("--headless")} : QStringList{}) + portArgs + args);
    if (!m_process->waitForStarted(5000))
        return false;
    // Ready once the API answers.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && m_process->state() == QProcess::Running) {
        if (call("GET", "/api/printers").status() == 200)
            return true;
        QTest::qWait(20);
    }
    return false;
}

std::vector<json> TestHeadless::outputLines()
{
    m_process->waitForReadyRead(50);
    m_stdout += m_process->readAllStandardOutput();
    std::vector<json> out;
    for (const QByteArray &line : m_stdout.split('\n')) {
        if (!line.isEmpty())
            out.push_back(json::parse(line.begin(), line.end(), nullptr, false));
    }
    return out;
}

void TestHeadless::cleanup()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

void TestHeadless::startupPrinters_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected"); // "target label paperMm" per printer

    QTest::newRow("defaults") << QStringList{}
                              << QStringList{QStringLiteral("network:127.0.0.1:19800 Kassa printeri 80"),
                                             QStringLiteral("network:127.0.0.1:19801 Mətbəx printeri 80")};
    QTest::newRow("no defaults") << QStringList{QStringLiteral("--no-defaults")} << QStringList{};
    QTest::newRow("printers after the defaults")
        << QStringList{QStringLiteral("--printer=usb:58:Bar USB"), QStringLiteral("--printer"),
                       QStringLiteral("lan:Terras: bayır")}
        << QStringList{QStringLiteral("network:127.0.0.1:19800 Kassa printeri 80"),
                       QStringLiteral("network:127.0.0.1:19801 Mətbəx printeri 80"),
                       QStringLiteral("usb:fake:3 Bar USB 58"), QStringLiteral("network:127.0.0.1:19802 Terras: bayır 80")};
    QTest::newRow("faithful profile")
        << QStringList{QStringLiteral("--profile=faithful"), QStringLiteral("--printer=usb"), QStringLiteral("--printer=lan")}
        << QStringList{QStringLiteral("network:127.0.0.1:19800 Kassa printeri 80 faithful"),
                       QStringLiteral("network:127.0.0.1:19801 Mətbəx printeri 80 faithful"),
                       QStringLiteral("usb:fake:3 USB Printer 3 80"),
                       QStringLiteral("network:127.0.0.1:19802 LAN Printer 4 80 faithful")};
    QTest::newRow("hub's own labels")
        << QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--printer=lan:58"), QStringLiteral("--printer=usb")}
        << QStringList{QStringLiteral("network:127.0.0.1:19800 LAN Printer 1 58"),
                       QStringLiteral("usb:fake:2 USB Printer 2 80")};
    QTest::newRow("ip address mode")
        << QStringList{QStringLiteral("--address-mode=ip")}
        << QStringList{QStringLiteral("network:127.0.0.2:19800 Kassa printeri 80"),
                       QStringLiteral("network:127.0.0.3:19800 Mətbəx printeri 80")};
}

void TestHeadless::startupPrinters()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    QVERIFY(start(args));
    const Response response = call("GET", "/api/printers");
    QCOMPARE(response.status(), 200);
    QCOMPARE(response.contentType, QByteArrayLiteral("application/json; charset=utf-8"));
    QStringList seen;
    for (const json &printer : bodyOf(response)) {
        QStringList keys{"id", "type", "label", "paperMm", "host", "port", "target", "address", "mode", "ticketCount"};
        // USB printers have no profile and no state.
        if (printer["type"] == "lan")
            keys << "profile" << "emulation" << "paper" << "cover" << "drawer" << "codePage" << "statusRequests"
                 << "receiveBuffer" << "heldBytes";
        QCOMPARE(keysOf(printer), keys);
        QString line = QStringLiteral("%1 %2 %3").arg(str(printer["target"]), str(printer["label"])).arg(
            printer["paperMm"].get<qint64>());
        if (printer.value("profile", "basic") != "basic")
            line += u' ' + str(printer["profile"]);
        seen.append(line);
    }
    QCOMPARE(seen, expected);
    QCOMPARE(str(get("/api/address-mode")["mode"]),
             args.contains(QStringLiteral("--address-mode=ip")) ? QStringLiteral("ip") : QStringLiteral("port"));
}

void TestHeadless::badCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QStringLiteral("unknown option");
    QTest::newRow("output buffer") << QStringList{QStringLiteral("--output-buffer=0")} << 2
                                   << QStringLiteral("--output-buffer needs a size in MiB");
    QTest::newRow("printer type") << QStringList{QStringLiteral("--printer=serial:80:X")} << 2
                                  << QStringLiteral("--printer needs");
    QTest::newRow("printer without value") << QStringList{QStringLiteral("--printer")} << 2
                                           << QStringLiteral("--printer needs");
    QTest::newRow("profile") << QStringList{QStringLiteral("--profile=real")} << 2
                             << QStringLiteral("--profile needs basic or faithful");
    QTest::newRow("api port 0") << QStringList{QStringLiteral("--api=0")} << 2 << QStringLiteral("not a port");
    QTest::newRow("address mode") << QStringList{QStringLiteral("--address-mode=wifi")} << 2
                                  << QStringLiteral("--address-mode needs");
    QTest::newRow("lan port near the top") << QStringList{QStringLiteral("--lan-port=65530")} << 2
                                           << QStringLiteral("no room");
    QStringList tooMany;
    for (int i = 0; i < 19; ++i)
        tooMany << QStringLiteral("--printer=lan");
    QTest::newRow("21 printers") << tooMany << 1 << QStringLiteral("Maksimum 20 printer yaratmaq olar.");
}

void TestHeadless::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QProcess process;
    // Later options win over the test ports, so nothing here can touch a default port.
    process.start(QStringLiteral(QUILLET_EXE), QStringList{QStringLiteral("--headless")} + portArgs + args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains(message), qPrintable(message));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestHeadless::apiPortTaken()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, apiPort));
    QProcess process;
    process.start(QStringLiteral(QUILLET_EXE), QStringList{QStringLiteral("--headless")} + portArgs);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError())
                .contains(QStringLiteral("the control API cannot listen on 127.0.0.1:%1").arg(apiPort)));
}

void TestHeadless::printsReachOutputJournalAndStream()
{
    QVERIFY(start({QStringLiteral("--printer=usb:58:Bar USB")}));
    EventStream stream;
    QVERIFY(stream.head().startsWith("HTTP/1.1 200"));
    QVERIFY(stream.head().toLower().contains("content-type: text/event-stream"));
    const EventStream::Event ready = stream.next();
    QCOMPARE(ready.name, QByteArrayLiteral("ready"));
    JSON_COMPARE(ready.data["lastSeq"], 0);

    QVERIFY(printLan(lanBase + 1, QByteArrayLiteral("\x1b@Metbex sifaris\n\x1b\x45\x01Plov x2\n\x1dV\x00")));
    const EventStream::Event first = stream.nextNamed("job");
    QCOMPARE(first.id, QByteArrayLiteral("1"));
    QCOMPARE(bridgePrint(R"({"target":"usb:fake:3","content":[{"text":"Bar çeki","bold":true},{"type":"cut"}]})"), 200);
    // The bridge answers before it journals the print, but no request that
    // follows its answer finds the print missing.
    QCOMPARE(seqs(get("/api/journal?limit=1")), QList<qint64>{2});
    const EventStream::Event second = stream.nextNamed("job");
    QCOMPARE(second.id, QByteArrayLiteral("2"));

    // The stream, standard output and the journal carry the same entries.
    const json lan = first.data;
    QCOMPARE(keysOf(lan), (QStringList{"seq", "time", "printerId", "printerLabel", "printerType", "ok", "note",
                                       "byteCount", "firstLine", "ticket", "hex"}));
    JSON_COMPARE(lan["seq"], 1);
    JSON_COMPARE(lan["printerId"], 2);
    QCOMPARE(str(lan["printerLabel"]), QStringLiteral("Mətbəx printeri"));
    JSON_COMPARE(lan["printerType"], "lan");
    JSON_COMPARE(lan["ok"], true);
    QVERIFY(lan["note"].is_null());
    JSON_COMPARE(lan["byteCount"], QByteArrayLiteral("\x1b@Metbex sifaris\n\x1b\x45\x01Plov x2\n\x1dV\x00").size());
    QCOMPARE(str(lan["firstLine"]), QStringLiteral("Metbex sifaris"));
    QCOMPARE(str(lan["ticket"]["lines"][1]["text"]), QStringLiteral("Plov x2"));
    JSON_COMPARE(lan["ticket"]["lines"][1]["bold"], true);
    JSON_COMPARE(lan["ticket"]["cut"], true);
    QVERIFY(str(lan["hex"]).startsWith(QStringLiteral("0000  1b 40 4d 65 74 62 65 78")));
    // ISO 8601, local, with microseconds and the offset.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d$)"))
                 .match(str(lan["time"]))
                 .hasMatch(),
             qPrintable(str(lan["time"])));

    const json usb = second.data;
    JSON_COMPARE(usb["printerType"], "usb");
    QCOMPARE(str(usb["firstLine"]), QStringLiteral("Bar çeki"));
    JSON_COMPARE(usb["hex"], "");

    QTRY_COMPARE(outputLines().size(), size_t(2));
    const std::vector<json> lines = outputLines();
    JSON_COMPARE(lines[0], lan);
    JSON_COMPARE(lines[1], usb);
    const json journal = get("/api/journal");
    QCOMPARE(seqs(journal), (QList<qint64>{2, 1}));
    JSON_COMPARE(journal[1], lan);

    // Each print also changes its printer's count.
    const json printers = get("/api/printers");
    JSON_COMPARE(printers[1]["ticketCount"], 1);
    JSON_COMPARE(printers[2]["ticketCount"], 1);
}

// Each entry's printout as a PNG, on its printer's paper: the same bytes as
// `quillet render` makes of the same print.
void TestHeadless::receiptPictures()
{
    QVERIFY(start({QStringLiteral("--printer=usb:58")}));
    const QByteArray print = "\x1b@\x1b" "a\x01Plov 12.50\n\x1dV\x01";
    QVERIFY(printLan(lanBase, print));
    QCOMPARE(bridgePrint(R"({"target":"usb:fake:3","content":["Bar çeki"]})"), 200);
    QTRY_COMPARE(get("/api/journal").size(), size_t(2));

    const Response wide = call("GET", "/api/journal/1/receipt.png");
    QCOMPARE(wide.status(), 200);
    QCOMPARE(wide.contentType, QByteArrayLiteral("image/png"));
    QCOMPARE(QImage::fromData(wide.body, "PNG").width(), 576);
    QCOMPARE(QImage::fromData(call("GET", "/api/journal/2/receipt.png").body, "PNG").width(), 384);

    QTemporaryDir folder;
    QFile capture(folder.filePath(QStringLiteral("plov.bin")));
    QVERIFY(capture.open(QIODevice::WriteOnly) && capture.write(print) == print.size());
    capture.close();
    QProcess render;
    render.start(QStringLiteral(QUILLET_EXE),
                 {QStringLiteral("render"), capture.fileName(), QStringLiteral("-o"), folder.path()});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    QFile rendered(folder.filePath(QStringLiteral("plov.png")));
    QVERIFY(rendered.open(QIODevice::ReadOnly));
    QCOMPARE(rendered.readAll(), wide.body);

    const Response head = exchange(loopback, apiPort, apiRequest(apiPort, "HEAD", "/api/journal/1/receipt.png"));
    QCOMPARE(head.status(), 200);
    QVERIFY(head.body.isEmpty());
    QCOMPARE(call("POST", "/api/journal/1/receipt.png").status(), 405);
    for (const QByteArray path : {"/api/journal/99/receipt.png", "/api/journal/x/receipt.png",
                                  "/api/journal/1/receipt.jpg"}) {
        const Response missing = call("GET", path);
        QCOMPARE(missing.status(), 404);
        QVERIFY(bodyOf(missing)["error"].is_string());
    }
    // An entry the journal let go of has no picture either.
    QCOMPARE(call("DELETE", "/api/journal").status(), 200);
    QCOMPARE(call("GET", "/api/journal/1/receipt.png").status(), 404);
}

void TestHeadless::journalFilters()
{
    QVERIFY(start({QStringLiteral("--printer=usb")}));
    QVERIFY(printLan(lanBase, "one\n"));
    QTRY_COMPARE(get("/api/journal").size(), size_t(1));
    QCOMPARE(call("PATCH", "/api/printers/3", R"({"mode":"offline"})").status(), 200);
    QCOMPARE(bridgePrint(R"({"target":"usb:fake:3","content":[]})"), 200); // refused: a failed entry
    QVERIFY(printLan(lanBase + 1, "two\n"));
    QTRY_COMPARE(get("/api/journal").size(), size_t(3));

    QCOMPARE(seqs(get("/api/journal?printer=1")), (QList<qint64>{1}));
    QCOMPARE(seqs(get("/api/journal?printer=3")), (QList<qint64>{2}));
    QCOMPARE(seqs(get("/api/journal?printer=9")), (QList<qint64>{}));
    QCOMPARE(seqs(get("/api/journal?ok=false")), (QList<qint64>{2}));
    QCOMPARE(seqs(get("/api/journal?ok=true")), (QList<qint64>{3, 1}));
    QCOMPARE(seqs(get("/api/journal?since=1")), (QList<qint64>{3, 2}));
    QCOMPARE(seqs(get("/api/journal?since=1&ok=true&printer=2")), (QList<qint64>{3}));
    QCOMPARE(seqs(get("/api/journal?since=3")), (QList<qint64>{}));

    // Clearing empties the journal; sequence numbers go on.
    const Response cleared = call("DELETE", "/api/journal");
    QCOMPARE(cleared.status(), 200);
    QCOMPARE(seqs(get("/api/journal")), (QList<qint64>{}));
    QVERIFY(printLan(lanBase, "three\n"));
    QTRY_COMPARE(seqs(get("/api/journal")), (QList<qint64>{4}));
}

void TestHeadless::operations()
{
    QVERIFY(start({}));
    EventStream stream;
    QCOMPARE(stream.next().name, QByteArrayLiteral("ready"));

    const Response created = call("POST", "/api/printers", R"({"type":"usb","label":"  Bar USB  ","paperMm":58})");
    QCOMPARE(created.status(), 201);
    const json usb = bodyOf(created);
    JSON_COMPARE(usb["id"], 3);
    QCOMPARE(str(usb["label"]), QStringLiteral("Bar USB"));
    JSON_COMPARE(usb["target"], "usb:fake:3");
    JSON_COMPARE(usb["paperMm"], 58);
    JSON_COMPARE(stream.nextNamed("printer").data, usb);

    // The kitchen printer drops its connections: the print fails and says so.
    const Response dropping = call("PATCH", "/api/printers/2", R"({"label":"Mətbəx 2","mode":"drop"})");
    QCOMPARE(dropping.status(), 200);
    QCOMPARE(str(bodyOf(dropping)["label"]), QStringLiteral("Mətbəx 2"));
    JSON_COMPARE(bodyOf(dropping)["mode"], "drop");
    // One event per change: the new label, then the new mode.
    JSON_COMPARE(stream.nextNamed("printer").data["label"], "Mətbəx 2");
    JSON_COMPARE(stream.nextNamed("printer").data, bodyOf(dropping));
    printLan(lanBase + 1, "order\n");
    const json dropped = stream.nextNamed("job").data;
    JSON_COMPARE(dropped["ok"], false);
    JSON_COMPARE(dropped["printerLabel"], "Mətbəx 2");
    QVERIFY(!str(dropped["note"]).isEmpty());

    // A test print arrives in the journal like any other.
    const Response test = call("POST", "/api/printers/1/test-print");
    QCOMPARE(test.status(), 202);
    const json sample = stream.nextNamed("job").data;
    JSON_COMPARE(sample["printerId"], 1);
    JSON_COMPARE(sample["ok"], true);

    // The ip address mode moves every LAN printer.
    const Response ip = call("PUT", "/api/address-mode", R"({"mode":"ip"})");
    QCOMPARE(ip.status(), 200);
    JSON_COMPARE(bodyOf(ip)["mode"], "ip");
    JSON_COMPARE(get("/api/printers/1")["target"], "network:127.0.0.2:19800");
    JSON_COMPARE(stream.nextNamed("address-mode").data["mode"], "ip");

    const Response deleted = call("DELETE", "/api/printers/3");
    QCOMPARE(deleted.status(), 200);
    QCOMPARE(call("GET", "/api/printers/3").status(), 404);
    JSON_COMPARE(stream.nextNamed("printer-deleted").data["id"], 3);
    QCOMPARE(get("/api/printers").size(), size_t(2));
}

void TestHeadless::printerLimit()
{
    QVERIFY(start({}));
    for (int i = 3; i <= 20; ++i)
        QCOMPARE(call("POST", "/api/printers", R"({"type":"lan"})").status(), 201);
    const Response full = call("POST", "/api/printers", R"({"type":"usb","label":"21"})");
    QCOMPARE(full.status(), 409);
    QCOMPARE(str(bodyOf(full)["error"]), QStringLiteral("Maksimum 20 printer yaratmaq olar."));
    QCOMPARE(get("/api/printers").size(), size_t(20));
    JSON_COMPARE(get("/api/printers")[19]["target"], "network:127.0.0.1:19819");
}

// A faithful printer as a POS test drives it: state set through the API,
// each answer on the event stream, a refused print in the journal.
void TestHeadless::faithfulPrinters()
{
    QVERIFY(start({QStringLiteral("--profile=faithful")}));
    EventStream stream;
    QCOMPARE(stream.next().name, QByteArrayLiteral("ready"));

    const Response changed = call("PATCH", "/api/printers/1", R"({"paper":"out","cover":"open"})");
    QCOMPARE(changed.status(), 200);
    JSON_COMPARE(bodyOf(changed)["paper"], "out");
    JSON_COMPARE(bodyOf(changed)["cover"], "open");
    JSON_COMPARE(bodyOf(changed)["drawer"], "closed");
    JSON_COMPARE(bodyOf(changed)["profile"], "faithful");

    {
        TestClient client(loopback, lanBase);
        QVERIFY(client.send("\x10\x04\x01"));
        QCOMPARE(client.receive([](const QByteArray &in) { return !in.isEmpty(); }), QByteArray("\x1e"));
        QVERIFY(client.send("Sifariş 12\n"));
    }
    JSON_COMPARE(stream.nextNamed("status").data,
                 (json{{"type", "status"}, {"printerId", 1}, {"request", "DLE EOT 1"}, {"reply", "1e"}}));
    // The print waits in the printer's buffer, and prints once when the paper is back.
    QTRY_COMPARE(get("/api/printers/1")["heldBytes"].get<int>(), 12);
    JSON_COMPARE(get("/api/printers/1")["receiveBuffer"], 4096);
    QCOMPARE(get("/api/journal").size(), size_t(0));
    QCOMPARE(call("PATCH", "/api/printers/1", R"({"paper":"ok","cover":"closed"})").status(), 200);
    const json held = stream.nextNamed("job").data;
    JSON_COMPARE(held["ok"], true);
    JSON_COMPARE(held["note"], "Printer hazır olana qədər buferdə gözlədi");
    JSON_COMPARE(held["byteCount"], 15);
    QVERIFY(str(held["ticket"]["lines"][0]["text"]).startsWith(u"Sifari"));
    JSON_COMPARE(get("/api/printers/1")["heldBytes"], 0);
    JSON_COMPARE(get("/api/printers/1")["statusRequests"], 1);
    QCOMPARE(get("/api/journal").size(), size_t(1));
    QCOMPARE(call("PATCH", "/api/printers/1", R"({"receiveBuffer":0})").status(), 400);
    JSON_COMPARE(bodyOf(call("PATCH", "/api/printers/1", R"({"receiveBuffer":65536})"))["receiveBuffer"], 65536);

    // The POS opens the kitchen printer's drawer; the API closes it.
    QVERIFY(printLan(lanBase + 1, QByteArray("\x1bp\x00\x19\xfa", 5)));
    QTRY_COMPARE(str(get("/api/printers/2")["drawer"]), QStringLiteral("open"));
    JSON_COMPARE(bodyOf(call("PATCH", "/api/printers/2", R"({"drawer":"closed"})"))["drawer"], "closed");

    // Switched to basic, the printer answers nothing again.
    JSON_COMPARE(bodyOf(call("PATCH", "/api/printers/2", R"({"profile":"basic"})"))["profile"], "basic");
    TestClient client(loopback, lanBase + 1);
    QVERIFY(client.send("\x10\x04\x01"));
    QVERIFY(client.receive([](const QByteArray &in) { return !in.isEmpty(); }, 300, false).isEmpty());
    QCOMPARE(call("POST", "/api/printers", R"({"type":"lan","profile":"faithful","codePage":"PC857"})").status(), 201);
    JSON_COMPARE(get("/api/printers/3")["profile"], "faithful");
    JSON_COMPARE(get("/api/printers/3")["codePage"], "PC857");
    // It prints what the POS sends as a real printer does: styles, its code page.
    // The next print of a printer, past the others' on the stream.
    const auto nextJobOf = [&stream](qint64 printerId) {
        json job = stream.nextNamed("job").data;
        while (job.is_object() && job.value("printerId", 0) != printerId)
            job = stream.nextNamed("job").data;
        return job;
    };
    QVERIFY(printLan(lanBase + 2, QByteArray("\x1b" "E\x01" "\x9e" "i\x9f kebab\x1b" "E\x00" "\n", 17)));
    const json job = nextJobOf(3);
    QVERIFY2(job.is_object(), "no print on the new printer");
    const json lines = job["ticket"]["lines"];
    QCOMPARE(lines.size(), size_t(1));
    JSON_COMPARE(lines[0]["text"], "Şiş kebab");
    JSON_COMPARE(lines[0]["bold"], true);

    // Made to speak Star, it reads Star's bold (ESC E) and code page numbers.
    QCOMPARE(call("POST", "/api/printers", R"({"type":"lan","profile":"faithful","emulation":"star"})").status(), 201);
    JSON_COMPARE(get("/api/printers/4")["emulation"], "star");
    QVERIFY(printLan(lanBase + 3, QByteArray("\x1b" "E" "\x1b\x1d" "t\x0c" "\x9e" "i\x9f kebab\x1b" "F\n")));
    const json starJob = nextJobOf(4);
    QVERIFY2(starJob.is_object(), "no print on the Star printer");
    JSON_COMPARE(starJob["ticket"]["lines"][0]["text"], "Şiş kebab");
    JSON_COMPARE(starJob["ticket"]["lines"][0]["bold"], true);
    // A two-colour impact printer prints Star's highlight red.
    JSON_COMPARE(bodyOf(call("PATCH", "/api/printers/4", R"({"emulation":"starImpact"})"))["emulation"], "starImpact");
    QVERIFY(printLan(lanBase + 3, QByteArray("\x1b" "4" "Acili\x1b" "5\n")));
    const json redJob = nextJobOf(4);
    QVERIFY2(redJob.is_object(), "no print on the impact printer");
    JSON_COMPARE(redJob["ticket"]["lines"][0]["text"], "Acili");
    JSON_COMPARE(redJob["ticket"]["lines"][0]["colour"], 2);
    JSON_COMPARE(redJob["ticket"]["lines"][0]["inverted"], false);
    JSON_COMPARE(bodyOf(call("PATCH", "/api/printers/4", R"({"emulation":"escpos"})"))["emulation"], "escpos");
}

// A print's bytes come back byte for byte, go again to another printer
// through its own road, and reach Quillet from `quillet send` as from a POS.
void TestHeadless::captureAndReplay()
{
    QVERIFY(start({QStringLiteral("--printer=usb"), QStringLiteral("--raw")}));
    EventStream stream;
    QCOMPARE(stream.next().name, QByteArrayLiteral("ready"));
    const QByteArray print = QByteArray("\x1b@Kassa 1\n", 10) + QByteArray(600, 'x') + QByteArray("\n\x1dV\x01", 4);
    QVERIFY(printLan(lanBase, print));
    const json first = stream.nextNamed("job").data;
    const QByteArray seq = QByteArray::number(first["seq"].get<qint64>());
    const Response raw = call("GET", "/api/journal/" + seq + "/raw");
    QCOMPARE(raw.status(), 200);
    QCOMPARE(raw.contentType, QByteArrayLiteral("application/octet-stream"));
    QCOMPARE(raw.body, print);
    JSON_COMPARE(get("/api/journal/" + seq), first);
    QCOMPARE(call("GET", "/api/journal/999/raw").status(), 404);
    // Only with --raw do the standard output's lines carry the bytes.
    QTRY_VERIFY(!outputLines().empty());
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(outputLines().front()["raw"].get<std::string>())), print);

    const QByteArray bridgeBody = R"({"target":"usb:fake:3","content":[{"text":"USB çek","bold":true}]})";
    QCOMPARE(bridgePrint(bridgeBody), 200);
    const json usb = stream.nextNamed("job").data;
    QCOMPARE(call("GET", "/api/journal/" + QByteArray::number(usb["seq"].get<qint64>()) + "/raw").body, bridgeBody);

    // The same bytes to the kitchen printer, through its listener.
    const auto printTo = [](int id, const QByteArray &bytes) {
        const QByteArray request = "POST /api/printers/" + QByteArray::number(id) + "/print HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/octet-stream\r\nContent-Length: "
                                   + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes;
        return exchange(loopback, apiPort, request).status();
    };
    QCOMPARE(printTo(2, print), 202);
    const json again = stream.nextNamed("job").data;
    JSON_COMPARE(again["printerId"], 2);
    JSON_COMPARE(again["ticket"], first["ticket"]);
    JSON_COMPARE(again["byteCount"], first["byteCount"]);
    QCOMPARE(call("GET", "/api/journal/" + QByteArray::number(again["seq"].get<qint64>()) + "/raw").body, print);
    // The saved bridge request to the USB printer goes through the bridge.
    QCOMPARE(printTo(3, bridgeBody), 202);
    JSON_COMPARE(stream.nextNamed("job").data["ticket"], usb["ticket"]);
    // An offline printer refuses it, as it refuses a POS.
    QCOMPARE(call("PATCH", "/api/printers/2", R"({"mode":"offline"})").status(), 200);
    QCOMPARE(printTo(2, print), 202);
    const json refused = stream.nextNamed("job").data;
    JSON_COMPARE(refused["ok"], false);
    JSON_COMPARE(refused["printerId"], 2);
    QCOMPARE(printTo(3, "not json"), 400);

    // quillet send: a LAN target, a USB target, a closed port.
    QTemporaryDir folder;
    QFile bin(folder.filePath(QStringLiteral("print.bin")));
    QVERIFY(bin.open(QIODevice::WriteOnly) && bin.write(print) == print.size());
    bin.close();
    QFile content(folder.filePath(QStringLiteral("content.json")));
    QVERIFY(content.open(QIODevice::WriteOnly) && content.write(R"([{"text":"Göndərildi"}])") > 0);
    content.close();
    const auto send = [](const QStringList &args) {
        QProcess process;
        process.start(QStringLiteral(QUILLET_EXE), QStringList{QStringLiteral("send")} + args);
        process.waitForFinished(scaledWait(10000)); // 32 MiB takes a while under emulation
        return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };
    const auto lanSent = send({bin.fileName(), QStringLiteral("--to"), QStringLiteral("network:127.0.0.1:%1").arg(lanBase)});
    QCOMPARE(lanSent.first, 0);
    JSON_COMPARE(stream.nextNamed("job").data["ticket"], first["ticket"]);
    const auto usbSent = send({QStringLiteral("--bridge=127.0.0.1:%1").arg(bridgePort), content.fileName(),
                               QStringLiteral("--to"), QStringLiteral("usb:fake:3")});
    QCOMPARE(usbSent.first, 0);
    JSON_COMPARE(stream.nextNamed("job").data["ticket"]["lines"][0]["text"], "Göndərildi");
    const auto closed = send({bin.fileName(), QStringLiteral("--to"), QStringLiteral("network:127.0.0.1:19899")});
    QCOMPARE(closed.first, 1);
    QVERIFY2(closed.second.contains(u"refused"), qPrintable(closed.second));
    QCOMPARE(send({bin.fileName()}).first, 2);

    if (qEnvironmentVariableIsSet("QUILLET_UNDER_WINE"))
        QSKIP("Wine's recv() reports a reset as an orderly end, so send cannot see the printer's refusal");
    // A print the printer cuts at its size limit is no print sent: it resets
    // the connection, and send says how much it sent.
    QFile huge(folder.filePath(QStringLiteral("huge.bin")));
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.write(QByteArray((qint64(32) << 20) + 100, '\n')) > 0);
    huge.close();
    const auto cut = send({huge.fileName(), QStringLiteral("--to"), QStringLiteral("network:127.0.0.1:%1").arg(lanBase)});
    QCOMPARE(cut.first, 1);
    QVERIFY2(cut.second.contains(u"refused: the printer reset the connection") && cut.second.contains(u"of 33554532 bytes sent"),
             qPrintable(cut.second));
    JSON_COMPARE(stream.nextNamed("job").data["ok"], false);
    // A printer that drops its connections takes nothing either. It closes
    // before reading, so a print larger than the sockets' buffers is needed
    // to see it: a short one may fit them and be taken for delivered.
    QCOMPARE(call("PATCH", "/api/printers/1", R"({"mode":"drop"})").status(), 200);
    const auto dropped = send({huge.fileName(), QStringLiteral("--to"), QStringLiteral("network:127.0.0.1:%1").arg(lanBase)});
    QCOMPARE(dropped.first, 1);
    QVERIFY2(dropped.second.contains(u"refused"), qPrintable(dropped.second));
}

void TestHeadless::streamReplayAndPrinterEvents()
{
    QVERIFY(start({}));
    for (const char *text : {"one\n", "two\n", "three\n"})
        QVERIFY(printLan(lanBase, text));
    QTRY_COMPARE(get("/api/journal").size(), size_t(3));

    // A late subscriber asks for what it missed, oldest first, then hears "ready".
    EventStream replay("/api/events?since=1");
    QCOMPARE(replay.next().id, QByteArrayLiteral("2"));
    QCOMPARE(replay.next().id, QByteArrayLiteral("3"));
    const EventStream::Event ready = replay.next();
    QCOMPARE(ready.name, QByteArrayLiteral("ready"));
    JSON_COMPARE(ready.data["lastSeq"], 3);

    // As an EventSource does when it reconnects.
    EventStream reconnect("/api/events", "Last-Event-ID: 2\r\n");
    QCOMPARE(reconnect.next().id, QByteArrayLiteral("3"));
    QCOMPARE(reconnect.next().name, QByteArrayLiteral("ready"));

    QCOMPARE(call("POST", "/api/printers", R"({"type":"lan","label":"Bar"})").status(), 201);
    const EventStream::Event created = reconnect.next();
    QCOMPARE(created.name, QByteArrayLiteral("printer"));
    JSON_COMPARE(created.data["label"], "Bar");
    JSON_COMPARE(created.data["target"], "network:127.0.0.1:19802");
    QCOMPARE(call("PATCH", "/api/printers/3", R"({"mode":"offline"})").status(), 200);
    const EventStream::Event offline = reconnect.next();
    QCOMPARE(offline.name, QByteArrayLiteral("printer"));
    JSON_COMPARE(offline.data["mode"], "offline");
    // Unchanged printers make no events: the next one is the clearing.
    QCOMPARE(call("DELETE", "/api/journal").status(), 200);
    QCOMPARE(reconnect.next().name, QByteArrayLiteral("journal-cleared"));
    QCOMPARE(replay.nextNamed("journal-cleared").name, QByteArrayLiteral("journal-cleared"));
}

void TestHeadless::terminationSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestHeadless::terminationSignals()
{
#ifdef Q_OS_UNIX
    QFETCH(int, signal);
    QVERIFY(start({}));
    EventStream stream;
    QCOMPARE(stream.next().name, QByteArrayLiteral("ready"));
    ::kill(pid_t(m_process->processId()), signal);
    QVERIFY(m_process->waitForFinished(5000));
    QCOMPARE(m_process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process->exitCode(), 0);
    QVERIFY(!TestClient(loopback, lanBase).connected());
    QVERIFY(!TestClient(loopback, apiPort).connected());
#else
    QSKIP("SIGINT and SIGTERM are Unix signals; Windows ends a console program through its console");
#endif
}

// With its descriptors used up by LAN connections, every listener's accept
// fails (EMFILE); once they are free again the bridge and the API answer.
void TestHeadless::listenersOutliveDescriptorExhaustion()
{
#ifdef Q_OS_UNIX
    QVERIFY(start({QStringLiteral("--printer=usb")}, true, 256));
    // A slow printer neither reads nor times out for 4 s: the connections hold their descriptors.
    QCOMPARE(call("PATCH", "/api/printers/1", R"({"mode":"slow"})").status(), 200);
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 300; ++i)
        clients.push_back(std::make_unique<TestClient>(loopback, lanBase));
    QTest::qWait(500);
    TestClient bridge(loopback, bridgePort);
    QVERIFY(bridge.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    TestClient api(loopback, apiPort);
    QVERIFY(api.send(request("GET", "/api/printers/1")));
    QTest::qWait(300);
    // While every descriptor is taken, the listeners wait between tries
    // instead of calling accept again and again.
    const double cpuBefore = processCpuSeconds(m_process->processId());
    QTest::qWait(1000);
    const double cpuWhileExhausted = processCpuSeconds(m_process->processId()) - cpuBefore;
    if (cpuBefore >= 0)
        QVERIFY2(cpuWhileExhausted < 0.3, qPrintable(QString::number(cpuWhileExhausted)));
    clients.clear();
    const QList<Response> health =
        parseResponses(bridge.receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 10000));
    QCOMPARE(health.size(), 1);
    QCOMPARE(health[0].body, QByteArray(R"({"status":"ok"})"));
    const QList<Response> printer =
        parseResponses(api.receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 5000));
    QCOMPARE(printer.size(), 1);
    QCOMPARE(printer[0].status(), 200);
    QCOMPARE(bridgePrint(R"({"target":"usb:fake:3","content":["again"]})"), 200);
#else
    QSKIP("needs a lowered open-file limit (setrlimit), which Windows has no counterpart of for sockets");
#endif
}

// A long report's picture takes a while: it is drawn off the event loop, a
// few requests wait their turn, more are told to come back, and the API and
// the printers go on answering meanwhile.
void TestHeadless::tallPicturesLeaveTheApiFree()
{
    QVERIFY(start({}));
    QByteArray print = "\x1b@";
    for (int i = 0; i < 40000; ++i)
        print += "Mehsul " + QByteArray::number(i) + "\n";
    QVERIFY(printLan(lanBase, print));
    QTRY_COMPARE(get("/api/journal").size(), size_t(1));
    std::vector<std::unique_ptr<TestClient>> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.push_back(std::make_unique<TestClient>(loopback, apiPort));
        QVERIFY(pictures.back()->send(request("GET", "/api/journal/1/receipt.png")));
    }
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call("GET", "/api/printers").status(), 200);
    QVERIFY(printLan(lanBase, "\x1b@Kassa\n"));
    QTRY_VERIFY(get("/api/journal?limit=1").front()["seq"] == 2);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    int drawn = 0;
    int turnedAway = 0;
    for (const auto &client : pictures) {
        const QList<Response> replies =
            parseResponses(client->receive([](const QByteArray &in) { return responsesComplete(in, 1); }, 60000));
        QCOMPARE(replies.size(), 1);
        if (replies[0].status() == 200) {
            ++drawn;
            // Cut off at its bound, 100,000 dots, with its mark and note below:
            // the height in the PNG's header, as QImage reads none so large by default.
            QVERIFY(replies[0].body.startsWith("\x89PNG\r\n\x1a\n"));
            const quint32 height = qFromBigEndian<quint32>(replies[0].body.constData() + 20);
            QVERIFY2(height >= 100000 && height < 100300, qPrintable(QString::number(height)));
        } else {
            ++turnedAway;
            QCOMPARE(replies[0].status(), 503);
            QVERIFY(replies[0].headers.contains(qMakePair(QByteArray("retry-after"), QByteArray("1"))));
            QVERIFY(bodyOf(replies[0])["error"].is_string());
        }
    }
    QCOMPARE(drawn, 4);
    QCOMPARE(turnedAway, 1);
}

// Standard output is a pipe nobody reads: the tool goes on serving, keeps
// 64 MiB of lines waiting, skips the rest and says on standard error how many.
// A line that is being made or written no longer waits.
void TestHeadless::stdoutNotRead()
{
#ifdef Q_OS_UNIX
    int pipeFds[2];
    QVERIFY(::pipe2(pipeFds, O_CLOEXEC) == 0);
    const bool started = start({QStringLiteral("--output-buffer=64")}, true, 0, pipeFds[1]);
    ::close(pipeFds[1]);
    QVERIFY(started);
    const QByteArray print = QByteArray(1 << 20, 'x') + '\n';
    constexpr int prints = 80;
    for (int i = 0; i < prints; ++i)
        QVERIFY(printLan(lanBase, print));
    QElapsedTimer clock;
    clock.start();
    const auto printed = [] {
        const json printer = get("/api/printers/1");
        return printer.is_object() ? printer.value("ticketCount", 0) : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(printed(), prints, 20000);
    QVERIFY(clock.elapsed() < 20000);

    // Now read everything that waited.
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    QByteArray out;
    const auto drain = [&] {
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1500) {
            char buffer[1 << 16];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, n);
                quiet.restart();
            } else {
                QTest::qWait(10);
            }
        }
    };
    drain();
    QVERIFY(printLan(lanBase, "after\n"));
    QByteArray diagnostics;
    QTRY_VERIFY_WITH_TIMEOUT((diagnostics += m_process->readAllStandardError()).contains("skipped"), 10000);
    // Every line that waited comes, and "after" last.
    QTRY_VERIFY_WITH_TIMEOUT((drain(), out.contains(R"("firstLine":"after")")), 20000);
    ::close(pipeFds[0]);
    QVERIFY(out.endsWith("\n"));
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.at(lines.size() - 2).contains(R"("firstLine":"after")"));
    const qsizetype written = lines.size() - 2;
    // Each spell of skipping is reported when lines are taken again.
    diagnostics += m_process->readAllStandardError();
    qsizetype skipped = 0;
    QRegularExpressionMatchIterator reports =
        QRegularExpression(QStringLiteral("not read; (\\d+) lines? (was|were) skipped")).globalMatch(QString::fromUtf8(diagnostics));
    while (reports.hasNext())
        skipped += reports.next().captured(1).toInt();
    QCOMPARE(skipped + written, prints);
    // About the bound: every line holds the 1 MiB text twice (the line and firstLine).
    const qsizetype before = out.size() - lines.at(lines.size() - 2).size() - 1;
    QVERIFY2(before > (60 << 20) && before < (72 << 20), qPrintable(QString::number(written)));
#else
    QSKIP("needs a pipe handed to the child as its standard output (pipe2, dup2)");
#endif
}

// Short lines are written by the loop itself while the pipe is empty; once
// nobody reads, they must wait on the writer's thread, not stop the loop:
// every print is still taken, and every line comes, in order, once read.
void TestHeadless::shortLinesIntoUnreadPipe()
{
#ifdef Q_OS_UNIX
    int pipeFds[2];
    QVERIFY(::pipe2(pipeFds, O_CLOEXEC) == 0);
    const bool started = start({}, true, 0, pipeFds[1]);
    ::close(pipeFds[1]);
    QVERIFY(started);
    // About 3 KB of JSON each: 100 of them are far more than the pipe holds.
    constexpr int prints = 100;
    for (int i = 0; i < prints; ++i)
        QVERIFY(printLan(lanBase, "line " + QByteArray::number(i) + '\n' + QByteArray(400, 'x') + '\n'));
    QTRY_COMPARE_WITH_TIMEOUT(get("/api/printers/1").value("ticketCount", 0), prints, 20000);

    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 char buffer[1 << 16];
                                 ssize_t n;
                                 while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
                                     out.append(buffer, n);
                                 return out.count('\n') >= prints;
                             }()),
                             20000);
    ::close(pipeFds[0]);
    const QList<QByteArray> lines = out.split('\n');
    QCOMPARE(lines.size(), prints + 1);
    for (int i = 0; i < prints; ++i) {
        const json entry = json::parse(lines[i].toStdString(), nullptr, false);
        QCOMPARE(entry.value("seq", 0), i + 1);
        QCOMPARE(entry.value("firstLine", std::string()), "line " + std::to_string(i));
    }
#else
    QSKIP("needs a pipe handed to the child as its standard output (pipe2, dup2)");
#endif
}

// Prints that end together are handled in one turn of the loop, and their
// lines go out together: still one whole line per print, in the journal's
// order, with a long line among them in its place.
void TestHeadless::burstOfPrintsLineByLine()
{
    QVERIFY(start({}));
    constexpr int prints = 120;
    constexpr int longOne = 60;
    {
        std::vector<std::unique_ptr<TestClient>> clients;
        for (int i = 0; i < prints; ++i) {
            clients.push_back(std::make_unique<TestClient>(loopback, lanBase));
            const QByteArray text = i == longOne ? QByteArray(100000, 'L') : QByteArray(200, 'x');
            QVERIFY(clients.back()->connected());
            QVERIFY(clients.back()->send("print " + QByteArray::number(i) + '\n' + text + '\n'));
        }
    } // all of them closed at once
    std::vector<json> lines;
    QTRY_VERIFY_WITH_TIMEOUT((lines = outputLines()).size() >= size_t(prints), 20000);
    QCOMPARE(lines.size(), size_t(prints));
    // Every line is its entry, and the journal (newest first) has them in
    // the same order.
    const json journal = get("/api/journal?limit=" + QByteArray::number(prints));
    QVERIFY(journal.is_array());
    QCOMPARE(journal.size(), size_t(prints));
    QSet<QString> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        QVERIFY2(lines[i].is_object(), qPrintable(QString::number(i)));
        QCOMPARE(lines[i].value("seq", 0), int(i) + 1);
        JSON_COMPARE(lines[i], journal[prints - 1 - i]);
        seen.insert(QString::fromStdString(lines[i].value("firstLine", std::string())));
    }
    QCOMPARE(seen.size(), prints);
    QVERIFY(seen.contains(QStringLiteral("print %1").arg(longOne)));
}

// The body of a chunked reply, or an empty array when it is malformed.
QByteArray dechunked(const QByteArray &in)
{
    QByteArray body;
    for (qsizetype at = in.indexOf("\r\n\r\n") + 4; at > 3 && at < in.size();) {
        const qsizetype lineEnd = in.indexOf("\r\n", at);
        bool ok = false;
        const qsizetype size = in.mid(at, lineEnd - at).toLongLong(&ok, 16);
        if (lineEnd < 0 || !ok)
            return QByteArray();
        if (size == 0)
            return body;
        body += in.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return QByteArray();
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A journal of 40 MB of JSON: a reading client gets all of it, streamed;
// clients that do not read cost the tool little memory each.
void TestHeadless::largeJournalReplies()
{
    QVERIFY(start({}));
    // 128 bytes by 8192 rows: a 1 MiB picture, 1.4 MB of base64 in each entry.
    const QByteArray picture = QByteArray("\x1dv0\x00\x80\x00\x00\x20", 8) + QByteArray(128 * 8192, '\x3c');
    constexpr int prints = 30;
    for (int i = 0; i < prints; ++i)
        QVERIFY(printLan(lanBase, QByteArray::number(i) + '\n' + picture));
    QTRY_COMPARE_WITH_TIMEOUT(get("/api/printers/1").value("ticketCount", 0), prints, 20000);

    const qint64 before = residentKiB(m_process->processId());
    std::vector<std::unique_ptr<TestClient>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<TestClient>(loopback, apiPort));
        QVERIFY(stalled.back()->send(request("GET", i < 6 ? "/api/journal" : "/api/events?since=0")));
    }
    QTest::qWait(1000);
    const qint64 grown = residentKiB(m_process->processId()) - before;
    QVERIFY2(grown < 30 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));

    TestClient reader(loopback, apiPort);
    QVERIFY(reader.send(request("GET", "/api/journal")));
    const QByteArray in = reader.receive([](const QByteArray &bytes) { return bytes.endsWith("\r\n0\r\n\r\n"); },
                                         20000);
    QVERIFY(in.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(in.contains("\r\nTransfer-Encoding: chunked\r\n"));
    const QByteArray body = dechunked(in);
    const json entries = json::parse(body.begin(), body.end(), nullptr, false);
    QVERIFY(entries.is_array());
    QCOMPARE(entries.size(), size_t(prints));
    QCOMPARE(entries.front().value("firstLine", std::string()), std::to_string(prints - 1));
    QCOMPARE(entries.back().value("firstLine", std::string()), std::string("0"));
    QCOMPARE(entries.back()["ticket"]["rasters"][0].value("height", 0), 8192);
    QTRY_VERIFY_WITH_TIMEOUT(reader.peerClosed(), 2000);

    // A stream replays the same, then says ready; a print during the replay follows it.
    EventStream stream("/api/events?since=0");
    QVERIFY(printLan(lanBase, "during\n"));
    for (int i = 0; i < prints; ++i)
        QCOMPARE(stream.next(10000).id, QByteArray::number(i + 1));
    const EventStream::Event ready = stream.next();
    QCOMPARE(ready.name, QByteArray("ready"));
    QCOMPARE(ready.data.value("lastSeq", 0), prints);
    QCOMPARE(stream.nextNamed("job").data.value("firstLine", std::string()), std::string("during"));

    // A small journal still comes whole, with its length.
    QCOMPARE(call("DELETE", "/api/journal").status(), 200);
    QVERIFY(printLan(lanBase, "small\n"));
    QTRY_COMPARE_WITH_TIMEOUT(get("/api/journal").size(), size_t(1), 5000);
    QVERIFY(call("GET", "/api/journal").hasHeaderStartingWith("content-length"));
}

void TestHeadless::windowWithApi()
{
    // The window (offscreen here) with the API asked for: the same hub answers.
    QVERIFY(start({QStringLiteral("--printer=usb:Bar")}, false));
    const json printers = get("/api/printers");
    QCOMPARE(printers.size(), size_t(3));
    JSON_COMPARE(printers[2]["label"], "Bar");
    QVERIFY(printLan(lanBase, "hello\n"));
    QTRY_COMPARE(get("/api/journal").size(), size_t(1));
    // Standard output keeps its window-mode role: no JSON lines there.
    QVERIFY(outputLines().empty());
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
