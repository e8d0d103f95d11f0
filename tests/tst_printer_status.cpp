#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "hub/printer_status.h"

#include <QTest>

namespace {

// The state of a faithful printer, written "paper/cover/drawer".
FakePrinter printerIn(const QString &state)
{
    const QStringList parts = state.split(u'/');
    FakePrinter printer;
    printer.id = 7;
    printer.profile = PrinterProfile::faithful;
    printer.paper = parts[0] == u"out" ? PaperState::out : parts[0] == u"nearEnd" ? PaperState::nearEnd : PaperState::ok;
    printer.cover = parts[1] == u"open" ? CoverState::open : CoverState::closed;
    printer.drawer = parts[2] == u"open" ? DrawerState::open : DrawerState::closed;
    return printer;
}

// What a faithful printer in that state sends back for the bytes, as a
// connection answers: each request as soon as the stream reports it.
QByteArray repliesTo(const QByteArray &request, const FakePrinter &printer, Emulation emulation = Emulation::escpos)
{
    QByteArray replies;
    PrintStream stream(PrinterProfile::faithful, QString(), 80, emulation);
    stream.setQueryHandler([&](const PrinterQuery &query) {
        replies += query.kind == PrinterQuery::Kind::autoStatusBack ? PrinterStatus::autoStatus(printer)
                                                                   : PrinterStatus::reply(query, printer);
    });
    stream.feed(request);
    return replies;
}

} // namespace

class TestPrinterStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data();
    void replies();
    void autoStatusItems_data();
    void autoStatusItems();
    void starReplies_data();
    void starReplies();
    void starEtbCounter_data();
    void starEtbCounter();
    void requestTexts();
};

// Request bytes × state → reply bytes, for every request a faithful printer answers.
void TestPrinterStatus::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("reply");
    const auto row = [](const char *request, const char *state) -> QTestData & {
        return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(request), QLatin1String(state))));
    };
    const QString ready = QStringLiteral("ok/closed/closed");
    // DLE EOT 1: printer status; 0x16 is the familiar "on-line, drawer shut".
    row("DLE EOT 1", "ready") << QByteArray("\x10\x04\x01") << ready << QByteArray("\x16");
    row("DLE EOT 1", "drawer open") << QByteArray("\x10\x04\x01") << "ok/closed/open" << QByteArray("\x12");
    row("DLE EOT 1", "paper out") << QByteArray("\x10\x04\x01") << "out/closed/closed" << QByteArray("\x1e");
    row("DLE EOT 1", "cover open") << QByteArray("\x10\x04\x01") << "ok/open/open" << QByteArray("\x1a");
    row("DLE EOT 1", "near end") << QByteArray("\x10\x04\x01") << "nearEnd/closed/closed" << QByteArray("\x16");
    // DLE EOT 2: off-line cause.
    row("DLE EOT 2", "ready") << QByteArray("\x10\x04\x02") << ready << QByteArray("\x12");
    row("DLE EOT 2", "cover open") << QByteArray("\x10\x04\x02") << "ok/open/closed" << QByteArray("\x16");
    row("DLE EOT 2", "paper out") << QByteArray("\x10\x04\x02") << "out/closed/closed" << QByteArray("\x32");
    row("DLE EOT 2", "both") << QByteArray("\x10\x04\x02") << "out/open/closed" << QByteArray("\x36");
    // DLE EOT 3: error cause, never an error.
    row("DLE EOT 3", "paper out") << QByteArray("\x10\x04\x03") << "out/open/open" << QByteArray("\x12");
    // DLE EOT 4: roll paper sensors.
    row("DLE EOT 4", "ready") << QByteArray("\x10\x04\x04") << ready << QByteArray("\x12");
    row("DLE EOT 4", "near end") << QByteArray("\x10\x04\x04") << "nearEnd/closed/closed" << QByteArray("\x1e");
    row("DLE EOT 4", "paper out") << QByteArray("\x10\x04\x04") << "out/closed/closed" << QByteArray("\x7e");
    row("DLE EOT 5", "undefined") << QByteArray("\x10\x04\x05") << ready << QByteArray();
    // GS r 1 / 49: paper sensors; GS r 2 / 50: drawer.
    row("GS r 1", "ready") << QByteArray("\x1dr\x01") << ready << QByteArray(1, '\0');
    row("GS r 1", "near end") << QByteArray("\x1dr\x01") << "nearEnd/closed/closed" << QByteArray("\x03");
    row("GS r 49", "paper out") << QByteArray("\x1dr1") << "out/closed/closed" << QByteArray("\x0f");
    row("GS r 2", "ready") << QByteArray("\x1dr\x02") << ready << QByteArray("\x01");
    row("GS r 50", "drawer open") << QByteArray("\x1dr2") << "ok/closed/open" << QByteArray(1, '\0');
    row("GS r 4", "undefined") << QByteArray("\x1dr\x04") << ready << QByteArray();
    // GS I: the ids and the text forms.
    row("GS I 1", "model") << QByteArray("\x1dI\x01") << ready << QByteArray("\x20");
    row("GS I 50", "type") << QByteArray("\x1dI2") << ready << QByteArray("\x02");
    row("GS I 3", "ROM") << QByteArray("\x1dI\x03") << ready << QByteArray("\x01");
    row("GS I 65", "firmware") << QByteArray("\x1dI\x41") << ready
                               << ('_' + QByteArray(QUILLET_VERSION) + QByteArray(1, '\0'));
    row("GS I 66", "maker") << QByteArray("\x1dI\x42") << ready << QByteArray("_Brelmont\0", 10);
    row("GS I 67", "model name") << QByteArray("\x1dI\x43") << ready << QByteArray("_Quillet\0", 9);
    row("GS I 68", "serial") << QByteArray("\x1dI\x44") << ready << QByteArray("_QLT00007\0", 10);
    row("GS I 99", "undefined") << QByteArray("\x1dI\x63") << ready << QByteArray();
    // GS a: four bytes of automatic status.
    row("GS a 15", "ready") << QByteArray("\x1d\x61\x0f") << ready << QByteArray("\x14\x00\x00\x00", 4);
    row("GS a 15", "near end, drawer open") << QByteArray("\x1d\x61\x0f") << "nearEnd/closed/open"
                                            << QByteArray("\x10\x00\x03\x00", 4);
    row("GS a 15", "paper out, cover open") << QByteArray("\x1d\x61\x0f") << "out/open/closed"
                                            << QByteArray("\x3c\x00\x0f\x00", 4);
    // Commands that only act, or have no reply, answer nothing.
    row("DLE ENQ 2", "no reply") << QByteArray("\x10\x05\x02") << ready << QByteArray();
    row("ESC = 1", "no reply") << QByteArray("\x1b=\x01") << ready << QByteArray();
    row("ESC p", "no reply") << QByteArray("\x1bp\x00\x19\xfa", 5) << ready << QByteArray();
    // In the middle of a print, and split over a line.
    row("DLE EOT 1 and GS r 2", "amid text") << QByteArray("Cəm\x10\x04\x01" "12\x1dr\x02.50\n") << ready
                                            << QByteArray("\x16\x01");
}

void TestPrinterStatus::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, state);
    QFETCH(QByteArray, reply);
    QCOMPARE(repliesTo(request, printerIn(state)).toHex(' '), reply.toHex(' '));
}

// GS a n enables items by its bits; only a change of an enabled item is sent.
void TestPrinterStatus::autoStatusItems_data()
{
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("sent");
    QTest::newRow("drawer, enabled") << 0x01 << "ok/closed/closed" << "ok/closed/open" << true;
    QTest::newRow("drawer, not enabled") << 0x0E << "ok/closed/closed" << "ok/closed/open" << false;
    QTest::newRow("cover, on-line item") << 0x02 << "ok/closed/closed" << "ok/open/closed" << true;
    QTest::newRow("cover, paper item only") << 0x08 << "ok/closed/closed" << "ok/open/closed" << false;
    QTest::newRow("near end, paper item") << 0x08 << "ok/closed/closed" << "nearEnd/closed/closed" << true;
    QTest::newRow("near end, on-line item") << 0x02 << "ok/closed/closed" << "nearEnd/closed/closed" << false;
    QTest::newRow("paper out, on-line item") << 0x02 << "ok/closed/closed" << "out/closed/closed" << true;
    QTest::newRow("no change") << 0x0F << "out/open/open" << "out/open/open" << false;
}

void TestPrinterStatus::autoStatusItems()
{
    QFETCH(int, enabled);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, sent);
    QCOMPARE(PrinterStatus::autoStatusChanged(uchar(enabled), PrinterStatus::autoStatus(printerIn(before)),
                                              PrinterStatus::autoStatus(printerIn(after))),
             sent);
}

// A Star printer's automatic status over Ethernet for ESC ACK SOH: 9 bytes,
// version 3 with bit 7 (a length follows); third byte cover (bit 5),
// off-line (bit 3) and drawer (bit 2), sixth the paper's end (bit 3) and
// near end (bit 2); then the length of no status data. ENQ and EOT add
// their status data: "01"/"02", ":B", a length of 1, the byte, ";".
void TestPrinterStatus::starReplies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray request("\x1b\x06\x01");
    const auto asb = [](int third, int sixth) {
        return QByteArray("\x23\x86", 2) + char(third) + QByteArray(2, '\0') + char(sixth) + QByteArray(3, '\0');
    };
    const auto status = [&](int third, int sixth) { return asb(third, sixth) + QByteArray(2, '\0'); };
    const auto realTime = [&](int third, int sixth, const char *type, int byte) {
        return asb(third, sixth) + QByteArray("\x00\x08", 2) + type + ":B" + QByteArray("\x00\x01", 2) + char(byte)
               + ';';
    };
    QTest::newRow("ready") << request << "ok/closed/closed" << status(0x00, 0x00);
    QTest::newRow("drawer open") << request << "ok/closed/open" << status(0x04, 0x00);
    QTest::newRow("cover open") << request << "ok/open/closed" << status(0x28, 0x00);
    QTest::newRow("near end") << request << "nearEnd/closed/closed" << status(0x00, 0x04);
    QTest::newRow("paper out") << request << "out/closed/closed" << status(0x08, 0x0C);
    QTest::newRow("amid text, twice") << QByteArray("Kassa") + request + "12" + request << "ok/closed/closed"
                                      << status(0, 0) + status(0, 0);
    QTest::newRow("ENQ, ready") << QByteArray("\x05") << "ok/closed/closed" << realTime(0, 0, "01", 0x20);
    QTest::newRow("ENQ, drawer open, paper out") << QByteArray("\x05") << "out/closed/open"
                                                 << realTime(0x0C, 0x0C, "01", 0x80 | 0x20 | 0x08);
    QTest::newRow("ENQ, cover open") << QByteArray("\x05") << "ok/open/closed" << realTime(0x28, 0, "01", 0x24);
    QTest::newRow("EOT, ready") << QByteArray("\x04") << "ok/closed/closed" << realTime(0, 0, "02", 0x10);
    QTest::newRow("EOT, near end") << QByteArray("\x04") << "nearEnd/closed/closed"
                                   << realTime(0, 0x04, "02", 0x14);
    QTest::newRow("EOT, paper out") << QByteArray("\x04") << "out/closed/closed" << realTime(0x08, 0x0C, "02", 0x1C);
    // ESC/POS requests mean nothing to a Star printer.
    QTest::newRow("ESC/POS GS r 1") << QByteArray("\x1dr\x01") << "ok/closed/closed" << QByteArray();
}

void TestPrinterStatus::starReplies()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, state);
    QFETCH(QByteArray, reply);
    QCOMPARE(repliesTo(request, printerIn(state), Emulation::star).toHex(' '), reply.toHex(' '));
}

// The ETB counter's five bits sit in bits 1-3 and 5-6 of the eighth byte;
// the status an ETB sends sets bit 1 of the third. Neither is a change of
// the printer's state that sends the status unasked.
void TestPrinterStatus::starEtbCounter_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("etbDone");
    QTest::addColumn<int>("third");
    QTest::addColumn<int>("eighth");
    QTest::newRow("none") << 0 << false << 0x00 << 0x00;
    QTest::newRow("one, just printed") << 1 << true << 0x02 << 0x02;
    QTest::newRow("seven") << 7 << false << 0x00 << 0x0E;
    QTest::newRow("eight") << 8 << false << 0x00 << 0x20;
    QTest::newRow("sixteen") << 16 << false << 0x00 << 0x40;
    QTest::newRow("thirty-one") << 31 << true << 0x02 << 0x6E;
}

void TestPrinterStatus::starEtbCounter()
{
    QFETCH(int, count);
    QFETCH(bool, etbDone);
    QFETCH(int, third);
    QFETCH(int, eighth);
    FakePrinter printer = printerIn(QStringLiteral("ok/closed/closed"));
    const QByteArray before = PrinterStatus::starStatus(printer);
    printer.etbCount = count;
    const QByteArray status = PrinterStatus::starStatus(printer, etbDone);
    QCOMPARE(status.size(), 11);
    QCOMPARE(int(uchar(status[2])), third);
    QCOMPARE(int(uchar(status[7])), eighth);
    QVERIFY(!PrinterStatus::starStateChanged(before, status));
    printer.drawer = DrawerState::open;
    QVERIFY(PrinterStatus::starStateChanged(status, PrinterStatus::starStatus(printer, etbDone)));
}

void TestPrinterStatus::requestTexts()
{
    using Kind = PrinterQuery::Kind;
    QCOMPARE(PrinterStatus::requestText({Kind::realTimeStatus, 1}), QStringLiteral("DLE EOT 1"));
    QCOMPARE(PrinterStatus::requestText({Kind::transmitStatus, 49}), QStringLiteral("GS r 49"));
    QCOMPARE(PrinterStatus::requestText({Kind::printerId, 66}), QStringLiteral("GS I 66"));
    QCOMPARE(PrinterStatus::requestText({Kind::autoStatusBack, 15}), QStringLiteral("GS a 15"));
    QCOMPARE(PrinterStatus::requestText({Kind::starStatus, 0}), QStringLiteral("ESC ACK SOH"));
    QCOMPARE(PrinterStatus::requestText({Kind::starRealTime, 1}), QStringLiteral("EOT"));
    QCOMPARE(PrinterStatus::requestText({Kind::starEtb, 1}), QStringLiteral("ETB"));
    QCOMPARE(PrinterStatus::requestText({Kind::starAutoStatus, 1}), QStringLiteral("ESC RS a 1"));
    QCOMPARE(PrinterStatus::replyHex(QByteArray("_Br", 3)), QStringLiteral("5f 42 72"));
}

QTEST_GUILESS_MAIN(TestPrinterStatus)
#include "tst_printer_status.moc"
