#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::json;

namespace {

struct Run
{
    int status = -1;
    std::vector<json> lines;
    QString errors;
};

QString data(const char *name)
{
    return QStringLiteral(QUILLET_TEST_DATA "/") + QLatin1String(name);
}

// Runs `quillet COMMAND ARGS…`; its exit status, its standard output's lines and its errors.
struct Process
{
    int status = -1;
    QList<QByteArray> lines;
    QString errors;
};

Process runQuillet(const QString &command, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(QUILLET_EXE), QStringList{command} + args);
    Process run;
    if (!process.waitForFinished(30000))
        return run;
    run.status = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.lines.append(line);
    }
    return run;
}

Run decode(const QStringList &args)
{
    const Process process = runQuillet(QStringLiteral("decode"), args);
    Run run{process.status, {}, process.errors};
    for (const QByteArray &line : process.lines)
        run.lines.push_back(json::parse(line.begin(), line.end()));
    return run;
}

// The trimmed texts of the ticket's lines, for finding lines regardless of the
// space padding some libraries use for alignment.
QStringList texts(const json &ticket)
{
    QStringList out;
    for (const json &line : ticket["lines"])
        out.append(QString::fromStdString(line["text"].get<std::string>()).trimmed());
    return out;
}

const json &lineWithText(const json &ticket, const char *text)
{
    static const json none;
    for (const json &line : ticket["lines"]) {
        if (QString::fromStdString(line["text"].get<std::string>()).trimmed() == QLatin1String(text))
            return line;
    }
    return none;
}

QString str(const json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

} // namespace

class TestDecodeCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receiptPrinterEncoder();
    void receiptPrinterEncoderRaster();
    void nodeThermalPrinter();
    void bridgeContent();
    void badFilesDoNotStopTheOthers();
    void usage();
    void emulations_data();
    void emulations();
    void commandLine_data();
    void commandLine();
    void render_data();
    void render();
    void renderUsage_data();
    void renderUsage();
};

void TestDecodeCommand::receiptPrinterEncoder()
{
    const Run run = decode({data("receipt-printer-encoder.bin")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines.size(), size_t(1));
    const json &out = run.lines[0];
    QCOMPARE(QString::fromStdString(out["file"].get<std::string>()), data("receipt-printer-encoder.bin"));
    QCOMPARE(out["byteCount"].get<int>(), 383);
    QVERIFY(out["hex"].get<std::string>().starts_with("0000  1b 40 1c 2e 1b 4d 00 20"));

    const json &ticket = out["ticket"];
    const QStringList lines = texts(ticket);
    QCOMPARE(lines.mid(0, 5), (QStringList{"CAFE NOVA", "Order 42", "Table 7", "Espresso", "PAID"}));
    QCOMPARE(lineWithText(ticket, "CAFE NOVA")["widthScale"].get<int>(), 1); // GS ! 0 came before its LF
    QCOMPARE(lineWithText(ticket, "Order 42")["bold"].get<bool>(), false);    // ESC E 0 came before its LF
    QCOMPARE(lineWithText(ticket, "Espresso")["underline"].get<bool>(), false);
    QCOMPARE(lineWithText(ticket, "PAID")["inverted"].get<bool>(), false);
    QVERIFY(lines.contains(QString(48, QChar(0xC4)))); // the rule, one Latin-1 byte per dot
    QVERIFY(lines.contains(u"Total: 8.50"));
    // GS k with ESC/POS symbology 2 (EAN-13): its digits are text; four GS ( k blocks for the QR code.
    QVERIFY(lines.contains(u"3130630574613"));
    const QString notes = QString::fromUtf8(R"j(["Barkod","QR/Barkod bloku (~4 bayt)","QR/Barkod bloku (~3 bayt)",)j"
                                            R"j("QR/Barkod bloku (~3 bayt)","QR/Barkod bloku (~27 bayt)","QR/Barkod bloku (~3 bayt)"])j");
    QCOMPARE(str(ticket["notes"]), notes);
    QCOMPARE(ticket["cut"].get<bool>(), true);
    QCOMPARE(ticket["rasters"].size(), size_t(0)); // ESC * column images are stepped over
    // ESC p 0 0x32 0xFA: ESC p is not understood, so its printable parameters are text.
    QCOMPARE(lines.last(), QString(u'2') + QChar(0xFA));
}

void TestDecodeCommand::receiptPrinterEncoderRaster()
{
    const Run run = decode({data("receipt-printer-encoder-raster.bin")});
    QCOMPARE(run.status, 0);
    const json &ticket = run.lines.at(0)["ticket"];
    // The library ends the picture, and the cut, with LF CR: each gives a blank line.
    QCOMPARE(texts(ticket), (QStringList{"LOGO", "", "", "Thanks", ""}));
    QCOMPARE(str(ticket["lines"][1]["align"]), QStringLiteral("center"));
    QCOMPARE(ticket["rasters"].size(), size_t(1));
    const json &raster = ticket["rasters"][0];
    QCOMPARE(raster["width"].get<int>(), 32);
    QCOMPARE(raster["height"].get<int>(), 16);
    const QByteArray dots = QByteArray::fromBase64(QByteArray::fromStdString(raster["data"].get<std::string>()));
    QCOMPARE(dots.size(), 64);
    QCOMPARE(dots.left(4), QByteArray(4, '\xff'));
    QCOMPARE(dots.mid(4, 4), QByteArray("\xa0\x00\x00\x01", 4)); // frame, the diagonal at x = 2, frame
    QCOMPARE(ticket["cut"].get<bool>(), true);
}

void TestDecodeCommand::nodeThermalPrinter()
{
    const Run run = decode({data("node-thermal-printer.bin")});
    QCOMPARE(run.status, 0);
    const json &ticket = run.lines.at(0)["ticket"];
    const json &title = lineWithText(ticket, "KITCHEN");
    QCOMPARE(str(title["align"]), QStringLiteral("center"));
    QCOMPARE(title["heightScale"].get<int>(), 2);
    QCOMPARE(title["widthScale"].get<int>(), 1);
    QCOMPARE(lineWithText(ticket, "2 x Burger")["bold"].get<bool>(), true);
    QCOMPARE(lineWithText(ticket, "1 x Fries")["bold"].get<bool>(), false);
    QCOMPARE(lineWithText(ticket, "RUSH")["inverted"].get<bool>(), true);
    QCOMPARE(lineWithText(ticket, "No onions")["underline"].get<bool>(), true);
    QVERIFY(texts(ticket).contains(QString(42, u'-')));
    QVERIFY(texts(ticket).contains(QStringLiteral("Total") + QString(32, u' ') + QStringLiteral("12.00")));
    QVERIFY(texts(ticket).contains(u"{BA-1234")); // CODE128 data after GS k 73 is text
    QCOMPARE(ticket["notes"].size(), size_t(6));
    QCOMPARE(str(ticket["notes"][0]), QStringLiteral("Barkod"));
    QCOMPARE(str(ticket["notes"][4]), QStringLiteral("QR/Barkod bloku (~11 bayt)"));
    QCOMPARE(ticket["cut"].get<bool>(), true);
}

void TestDecodeCommand::bridgeContent()
{
    const Run run = decode({QStringLiteral("--bridge"), data("bridge-receipt.json")});
    QCOMPARE(run.status, 0);
    const json &out = run.lines.at(0);
    QCOMPARE(str(out["hex"]), QStringLiteral(""));
    const json expected = json::parse(R"({
        "lines": [
            {"text":"DIVIRA Restoran","align":"center","bold":true,"widthScale":2,"heightScale":2,"underline":false,"inverted":false},
            {"text":"--------------------------------","align":"left","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false},
            {"text":"2 x Plov  18.00","align":"left","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false},
            {"text":"1 x Çay  1.5","align":"left","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false},
            {"text":"","align":"left","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false},
            {"text":"","align":"left","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false},
            {"text":"[QR] CHK-0042","align":"center","bold":false,"widthScale":1,"heightScale":1,"underline":false,"inverted":false}
        ],
        "cut": true, "notes": ["QR kod: CHK-0042"], "rasters": []})");
    QCOMPARE(str(out["ticket"]), str(expected));
}

void TestDecodeCommand::badFilesDoNotStopTheOthers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const Run raw = decode({missing, empty, data("node-thermal-printer.bin")});
    QCOMPARE(raw.status, 1);
    QCOMPARE(raw.lines.size(), size_t(2));
    QCOMPARE(raw.lines[0]["byteCount"].get<int>(), 0);
    QCOMPARE(raw.lines[0]["ticket"]["lines"].size(), size_t(0));
    QCOMPARE(str(raw.lines[0]["hex"]), QStringLiteral(""));
    QCOMPARE(raw.lines[1]["byteCount"].get<int>(), 250);
    QVERIFY(raw.errors.contains(missing));

    const Run bridge = decode({QStringLiteral("--bridge"), data("bridge-overflow.json"), data("node-thermal-printer.bin"),
                               data("bridge-receipt.json")});
    QCOMPARE(bridge.status, 1);
    QCOMPARE(bridge.lines.size(), size_t(1));
    QCOMPARE(QString::fromStdString(bridge.lines[0]["file"].get<std::string>()), data("bridge-receipt.json"));
    QVERIFY(bridge.errors.contains(u"bridge-overflow.json"));
    QVERIFY(bridge.errors.contains(u"node-thermal-printer.bin"));
}

void TestDecodeCommand::usage()
{
    const Run run = decode({});
    QCOMPARE(run.status, 2);
    QVERIFY(run.lines.empty());
    QVERIFY(run.errors.contains(u"usage"));
}

// Star's highlight as each emulation prints it, and the choices refused.
void TestDecodeCommand::emulations_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("errors");
    QTest::newRow("star: white on black") << QStringList{QStringLiteral("--emulation=star")} << 0 << true << 1
                                          << QString();
    QTest::newRow("starImpact: red") << QStringList{QStringLiteral("--emulation=starImpact")} << 0 << false << 2
                                     << QString();
    QTest::newRow("escpos: ESC 4 is not a command")
        << QStringList{QStringLiteral("--profile=faithful"), QStringLiteral("--emulation=escpos")} << 0 << false << 1
        << QString();
    QTest::newRow("starImpact, basic")
        << QStringList{QStringLiteral("--profile=basic"), QStringLiteral("--emulation=starImpact")} << 2 << false << 1
        << QStringLiteral("--emulation=starImpact needs the faithful profile");
    QTest::newRow("unknown") << QStringList{QStringLiteral("--emulation=zpl")} << 2 << false << 1
                             << QStringLiteral("--emulation needs escpos, star or starImpact");
}

void TestDecodeCommand::emulations()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(bool, inverted);
    QFETCH(int, colour);
    QFETCH(QString, errors);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("highlight.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\x1b" "4Acili\x1b" "5\n");
    file.close();
    const Run run = decode(args << file.fileName());
    QCOMPARE(run.status, status);
    QVERIFY2(run.errors.contains(errors), qPrintable(run.errors));
    if (status != 0) {
        QVERIFY(run.lines.empty());
        return;
    }
    QCOMPARE(run.lines.size(), size_t(1));
    const json &line = lineWithText(run.lines[0]["ticket"], "Acili");
    QVERIFY2(line.is_object(), run.lines[0].dump().c_str());
    QCOMPARE(line["inverted"].get<bool>(), inverted);
    QCOMPARE(line.value("colour", 1), colour);
}

namespace {

struct Rendered
{
    int status = -1;
    QStringList written;
    QString errors;
};

Rendered renderFiles(const QStringList &args)
{
    const Process process = runQuillet(QStringLiteral("render"), args);
    Rendered run{process.status, {}, process.errors};
    for (const QByteArray &line : process.lines)
        run.written.append(QString::fromUtf8(line));
    return run;
}

} // namespace

// Real clients' captures become their printouts: paper-wide, one pixel a dot.
void TestDecodeCommand::render_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("width");
    QTest::newRow("ESC/POS on 80 mm") << QStringList{} << data("node-thermal-printer.bin") << 576;
    QTest::newRow("a picture on 58 mm") << QStringList{QStringLiteral("--paper=58")}
                                         << data("receipt-printer-encoder-raster.bin") << 384;
    QTest::newRow("bridge content") << QStringList{QStringLiteral("--bridge")} << data("bridge-receipt.json") << 576;
}

void TestDecodeCommand::render()
{
    QFETCH(QStringList, options);
    QFETCH(QString, input);
    QFETCH(int, width);
    QTemporaryDir out;
    const QString folder = out.filePath(QStringLiteral("pictures"));
    const Rendered run = renderFiles(options + QStringList{input, data("missing.bin"), QStringLiteral("-o"), folder});
    QCOMPARE(run.status, 1); // the missing file fails, the other is written
    QVERIFY(run.errors.contains(u"missing.bin"));
    const QString expected = folder + u'/' + QFileInfo(input).completeBaseName() + QStringLiteral(".png");
    QCOMPARE(run.written, QStringList{expected});
    const QImage image(expected);
    QCOMPARE(image.width(), width);
    QVERIFY(image.height() >= 24);
    // The same input gives the same bytes.
    QFile first(expected);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    first.close();
    QCOMPARE(renderFiles(options + QStringList{input, QStringLiteral("-o"), folder}).status, 0);
    QFile second(expected);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), bytes);
}

void TestDecodeCommand::renderUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no files") << QStringList{QStringLiteral("-o"), QStringLiteral("out")};
    QTest::newRow("no folder") << QStringList{data("node-thermal-printer.bin")};
    QTest::newRow("paper 57") << QStringList{QStringLiteral("--paper=57"), data("node-thermal-printer.bin"),
                                             QStringLiteral("-o"), QStringLiteral("out")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--png"), data("node-thermal-printer.bin"),
                                                   QStringLiteral("-o"), QStringLiteral("out")};
}

void TestDecodeCommand::renderUsage()
{
    QFETCH(QStringList, args);
    const Rendered run = renderFiles(args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.errors.contains(u"usage: quillet render"));
    QVERIFY(run.written.isEmpty());
}

void TestDecodeCommand::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errors"); // empty: nothing at all on standard error
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << "quillet " QUILLET_VERSION "\n"
                             << QString();
    QTest::newRow("help: render's line under render")
        << QStringList{QStringLiteral("--help")} << 0
        << "FILE... -o DIR\n                                      write each FILE's printout as DIR/NAME.png\n"
           "  quillet send"
        << QString();
    QTest::newRow("render, no runtime folder")
        << QStringList{QStringLiteral("render"), data("node-thermal-printer.bin"), QStringLiteral("-o"),
                       QDir::temp().filePath(QStringLiteral("quillet-command-line"))}
        << 0 << "node-thermal-printer.png\n" << QString();
    QTest::newRow("decode, unknown option")
        << QStringList{QStringLiteral("decode"), QStringLiteral("--nope"), data("node-thermal-printer.bin")} << 2
        << QString() << "unknown option: --nope";
    QTest::newRow("send, value missing") << QStringList{QStringLiteral("send"), QStringLiteral("--to")} << 2
                                         << QString() << "usage: quillet send";
}

// What every call of the program shares: its version, its help, and no
// word on standard error that it did not mean, even where the session has
// no runtime folder.
void TestDecodeCommand::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, errors);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLET_EXE), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), status);
    const QString written = QString::fromUtf8(process.readAllStandardOutput());
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(written.contains(out), qPrintable(written));
    if (errors.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(errors), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestDecodeCommand)
#include "tst_decode_command.moc"
