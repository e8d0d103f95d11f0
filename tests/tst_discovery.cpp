#include "discovery/discovery.h"
#include "fake_powershell.h"
#include "hub/printer_hub.h"
#include "stuck_listener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Every probe of these tests goes to 127.0.0.1 … 127.0.0.254 on this port.
constexpr quint16 probePort = 19900;

Discovery::SystemListingSource powershell()
{
    return {Discovery::SystemListingSource::Kind::powershell, {}};
}

QStringList describe(const QList<DiscoveredPrinter> &printers)
{
    QStringList out;
    for (const DiscoveredPrinter &printer : printers)
        out.append(QStringList{printer.kind(), printer.name(), printer.detail(), printer.driver().value_or(QStringLiteral("-"))}.join(u'|'));
    return out;
}

Discovery::LanScanSource loopbackSource()
{
    return {[] { return std::optional<QString>(QStringLiteral("127.0.0.5")); }, probePort};
}

QStringList names(const QList<DiscoveredPrinter> &printers)
{
    QStringList out;
    for (const DiscoveredPrinter &printer : printers)
        out.append(printer.name());
    return out;
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void localIp_data();
    void localIp();
    void scanFindsListeners();
    void scanWithoutAddress();
    void scanTimesOut();
    void systemListing_data();
    void systemListing();
    void systemListingWithoutPowershell();
    void systemScanKeepsOldList();
    void cupsListing();
    void noListing();

private:
    void fakePowershell(const QByteArray &output);
    QTemporaryDir m_bin;
};

void TestDiscovery::localIp_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("first usable") << QStringList{"192.0.2.7", "198.51.100.2"} << QStringLiteral("192.0.2.7");
    QTest::newRow("loopback and link-local skipped")
        << QStringList{"127.0.0.1", "169.254.3.4", "198.51.100.2"} << QStringLiteral("198.51.100.2");
    QTest::newRow("IPv6 skipped") << QStringList{"::1", "fe80::1", "2001:db8::5", "203.0.113.9"}
                                  << QStringLiteral("203.0.113.9");
    QTest::newRow("only loopback and link-local") << QStringList{"127.0.0.1", "169.254.1.1"} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
}

void TestDiscovery::localIp()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    QList<QHostAddress> list;
    for (const QString &address : addresses)
        list.append(QHostAddress(address));
    QCOMPARE(Discovery::localIpFrom(list).value_or(QString()), expected);
}

void TestDiscovery::scanFindsListeners()
{
    std::vector<std::unique_ptr<QTcpServer>> printers;
    for (const char *address : {"127.0.0.2", "127.0.0.10", "127.0.0.200"}) {
        printers.push_back(std::make_unique<QTcpServer>());
        QVERIFY(printers.back()->listen(QHostAddress(QString::fromLatin1(address)), probePort));
    }
    int accepted = 0;
    for (const auto &printer : printers)
        connect(printer.get(), &QTcpServer::newConnection, this, [&accepted] { ++accepted; });

    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource());
    QList<double> progress;
    connect(&hub, &PrinterHub::changed, this, [&] { progress.append(hub.lanProgress()); });

    hub.runLanScan();
    QVERIFY(hub.lanScanning());
    hub.runLanScan(); // a second start while scanning changes nothing
    QCOMPARE(progress.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!hub.lanScanning(), 5000);

    QCOMPARE(names(hub.lanResults()), (QStringList{"127.0.0.10:19900", "127.0.0.200:19900", "127.0.0.2:19900"}));
    for (const DiscoveredPrinter &found : hub.lanResults()) {
        QCOMPARE(found.kind(), QStringLiteral("lan"));
        QCOMPARE(found.detail(), QStringLiteral("Şəbəkə printeri (TCP 19900 açıq)"));
        QVERIFY(!found.driver());
    }
    const QList<double> expected{0.0, 32.0 / 254, 64.0 / 254, 96.0 / 254, 128.0 / 254, 160.0 / 254,
                                 192.0 / 254, 224.0 / 254, 1.0, 1.0};
    QCOMPARE(progress, expected);
    QTRY_COMPARE(accepted, 3); // each host probed once

    // A new scan drops the old results first.
    QList<qsizetype> resultSizes;
    connect(&hub, &PrinterHub::changed, this, [&] { resultSizes.append(hub.lanResults().size()); });
    hub.runLanScan();
    QCOMPARE(resultSizes.first(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!hub.lanScanning(), 5000);
    QCOMPARE(hub.lanResults().size(), 3);
}

void TestDiscovery::scanWithoutAddress()
{
    PrinterHub hub(PortPlan{19800, 19855}, Discovery::LanScanSource{[] { return std::optional<QString>(); }, probePort});
    QSignalSpy spy(&hub, &PrinterHub::changed);
    hub.runLanScan();
    QCOMPARE(spy.count(), 2); // started and finished at once, no progress
    QVERIFY(!hub.lanScanning());
    QCOMPARE(hub.lanProgress(), 1.0);
    QVERIFY(hub.lanResults().isEmpty());

    bool called = false;
    Discovery::scanLan(this, Discovery::LanScanSource{[] { return std::optional<QString>(QStringLiteral("not.an.ip")); }, probePort},
                       [](double, int) { QFAIL("no progress without probes"); },
                       [&called](QList<DiscoveredPrinter> found) { called = found.isEmpty(); });
    QVERIFY(called);
}

void TestDiscovery::scanTimesOut()
{
    if (!StuckListener::available)
        QSKIP(StuckListener::unavailable);
    const StuckListener slowA("127.0.0.7", probePort);
    const StuckListener slowB("127.0.0.40", probePort);
    const StuckListener slowC("127.0.0.100", probePort);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    QList<DiscoveredPrinter> result;
    Discovery::scanLan(this, loopbackSource(), [](double, int) {}, [&](QList<DiscoveredPrinter> found) {
        result = std::move(found);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 8 * Discovery::probeTimeoutMs + 2000);
    QVERIFY(result.isEmpty()); // slower than 350 ms is not found
    QVERIFY2(clock.elapsed() >= 3 * Discovery::probeTimeoutMs, qPrintable(QString::number(clock.elapsed())));
}

void TestDiscovery::fakePowershell(const QByteArray &output)
{
    QFile fixture(m_bin.filePath(QStringLiteral("output")));
    QVERIFY(fixture.open(QIODevice::WriteOnly));
    fixture.write(output);
    fixture.close();
    QVERIFY(installFakePowershell(
        m_bin.path(), "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments\"\n"
                      "cat \"$(dirname \"$0\")/output\"\n"));
}

void TestDiscovery::systemListing_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected"); // "kind|name|detail|driver", "-" for no driver
    QTest::addColumn<bool>("listed"); // false: nothing came, so no PowerShell really ran

    QTest::newRow("one object") << QByteArray(R"({"Name":"POS-80","DriverName":"Generic / Text Only","PortName":"USB001","Shared":false})")
                                << QStringList{"usb|POS-80|Port: USB001|Generic / Text Only"} << true;
    QTest::newRow("array of three")
        << QByteArray(R"([{"Name":"Zebra","DriverName":"ZDesigner","PortName":"PORTPROMPT:"},)"
                      R"({"Name":"Mətbəx","DriverName":"EPSON TM-T20","PortName":"usb002","Shared":true},)"
                      R"({"Name":"Office","DriverName":"HP","PortName":"192.0.2.50"}])")
        << QStringList{"system|Zebra|Port: PORTPROMPT:|ZDesigner", "usb|Mətbəx|Port: usb002|EPSON TM-T20",
                       "system|Office|Port: 192.0.2.50|HP"} << true;
    QTest::newRow("USB inside the port") << QByteArray(R"({"Name":"a","PortName":"VIRTUAL-usb-3"})")
                                         << QStringList{"usb|a|Port: VIRTUAL-usb-3|-"} << true;
    QTest::newRow("empty port and driver") << QByteArray(R"({"Name":"Bare","DriverName":"","PortName":""})")
                                           << QStringList{"system|Bare|Port: —|-"} << true;
    QTest::newRow("null and missing values") << QByteArray(R"({"Name":null,"DriverName":null})")
                                             << QStringList{"system||Port: —|-"} << true;
    QTest::newRow("surrounding white space") << QByteArray("\r\n  {\"Name\":\"P\",\"PortName\":\"LPT1:\"}  \r\n")
                                             << QStringList{"system|P|Port: LPT1:|-"} << true;
    QTest::newRow("no printers") << QByteArray("[]") << QStringList{} << true;
    QTest::newRow("empty output") << QByteArray() << QStringList{} << false;
    QTest::newRow("only white space") << QByteArray(" \r\n\t ") << QStringList{} << false;
    QTest::newRow("not JSON") << QByteArray("Get-Printer : The term 'Get-Printer' is not recognized") << QStringList{} << true;
    QTest::newRow("elements not objects") << QByteArray(R"([1,"two",null,[3]])") << QStringList{} << true;
    QTest::newRow("objects among others") << QByteArray(R"([1,{"Name":"x","PortName":"USB1"}])")
                                          << QStringList{"usb|x|Port: USB1|-"} << true;
}

void TestDiscovery::systemListing()
{
    if (!fakePowershellWorks)
        QSKIP(fakePowershellMissing);
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QFETCH(bool, listed);
    const QByteArray path = qgetenv("PATH");
    fakePowershell(output);

    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource(), powershell());
    hub.runSystemScan();
    QVERIFY(hub.systemLoading());
    QTRY_VERIFY(!hub.systemLoading());
    qputenv("PATH", path);

    QStringList actual;
    for (const DiscoveredPrinter &printer : hub.systemPrinters())
        actual.append(QStringList{printer.kind(), printer.name(), printer.detail(), printer.driver().value_or(QStringLiteral("-"))}.join(u'|'));
    QCOMPARE(actual, expected);
    QCOMPARE(hub.systemListingAvailable(), listed);

    QFile arguments(m_bin.filePath(QStringLiteral("arguments")));
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(arguments.readAll()),
             QStringLiteral("-NoProfile\n-NonInteractive\n-Command\n"
                            "ConvertTo-Json -Compress -InputObject @(Get-Printer | Select-Object "
                            "Name,DriverName,PortName,Shared)\n"));
}

// Where PowerShell cannot start, the system has no listing, not an empty
// one: here with nothing on PATH, on Windows under Wine, which has none.
void TestDiscovery::systemListingWithoutPowershell()
{
    if (!NoPowershell::possible())
        QSKIP(NoPowershell::impossible);
    const NoPowershell none;
    bool done = false;
    std::optional<QList<DiscoveredPrinter>> result = QList<DiscoveredPrinter>{};
    Discovery::listSystemPrinters(this, powershell(), [&](std::optional<QList<DiscoveredPrinter>> found) {
        result = std::move(found);
        done = true;
    });
    QTRY_VERIFY(done);
    QVERIFY(!result);

    // The hub says so once it has asked.
    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource(), powershell());
    QVERIFY(hub.systemListingAvailable());
    hub.runSystemScan();
    QTRY_VERIFY(!hub.systemLoading());
    QVERIFY(!hub.systemListingAvailable());
    QVERIFY(hub.systemPrinters().isEmpty());
}

void TestDiscovery::systemScanKeepsOldList()
{
    if (!fakePowershellWorks)
        QSKIP(fakePowershellMissing);
    const QByteArray path = qgetenv("PATH");
    fakePowershell(R"({"Name":"Old","PortName":"USB001"})");
    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource(), powershell());
    QSignalSpy spy(&hub, &PrinterHub::changed);
    hub.runSystemScan();
    QTRY_VERIFY(!hub.systemLoading());
    QCOMPARE(spy.count(), 2);

    fakePowershell("[]");
    hub.runSystemScan();
    QCOMPARE(names(hub.systemPrinters()), QStringList{"Old"}); // kept while the new listing runs
    QTRY_VERIFY(!hub.systemLoading());
    qputenv("PATH", path);
    QVERIFY(hub.systemPrinters().isEmpty());
}

// On Linux and macOS the destinations come from CUPS, here injected, in the
// same shape as PowerShell's printers; the listing runs off the event loop.
void TestDiscovery::cupsListing()
{
    const QList<Discovery::CupsDestination> destinations{
        {QStringLiteral("POS-80"), QStringLiteral("EPSON TM-T20III"), QStringLiteral("usb://EPSON/TM-T20III?serial=X1"), false},
        {QStringLiteral("Mətbəx"), QString(), QStringLiteral("socket://127.0.0.1:9100"), true},
        {QStringLiteral("Office/duplex"), QStringLiteral("HP LaserJet"), QString(), false},
    };
    Discovery::SystemListingSource source{Discovery::SystemListingSource::Kind::cups, [destinations] {
                                              QThread::msleep(100); // a server that takes its time
                                              return destinations;
                                          }};
    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource(), source);
    QVERIFY(hub.systemListingAvailable());
    hub.runSystemScan();
    QVERIFY(hub.systemLoading());
    QTRY_VERIFY(!hub.systemLoading());
    QCOMPARE(describe(hub.systemPrinters()),
             (QStringList{"usb|POS-80|Port: usb://EPSON/TM-T20III?serial=X1|EPSON TM-T20III",
                          "system|Mətbəx|Port: socket://127.0.0.1:9100|-", "system|Office/duplex|Port: —|HP LaserJet"}));
}

// Where the system has no listing, the hub says so and a scan finds nothing.
void TestDiscovery::noListing()
{
    PrinterHub hub(PortPlan{19800, 19855}, loopbackSource(), {Discovery::SystemListingSource::Kind::none, {}});
    QVERIFY(!hub.systemListingAvailable());
    hub.runSystemScan();
    QTRY_VERIFY(!hub.systemLoading());
    QVERIFY(hub.systemPrinters().isEmpty());
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
