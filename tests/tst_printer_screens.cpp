#include "hub_view.h"
#include "printer_list_model.h"
#include "render/receipt_renderer.h"
#include "save_dialog_driver.h"
#include "test_client.h"
#include "ticket_handle.h"
#include "window_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

namespace {

// Half a printer dot in the window's pixels: pictures stand in whole dots.
qreal halfDot(int paperMm)
{
    return paperMm == 58 ? 0.5 * 204 / 384 : 0.5 * 272 / 576;
}

const PortPlan plan{19720, 19775};

} // namespace

class TestPrinterScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { m.close(); }
    void noPrinters();
    void waitingDisplays();
    void printArrives();
    void failedPrintWithoutContent();
    void journalCleared();
    void receiptRules();
    void longReportIsCutOff();
    void cutOnlyPrint();
    void slowPrintIsShownWaiting();
    void bannerEndsAtTheFirstRefreshAfter8s();
    void rasterToImage();
    void testPrintOnNarrowPaper();
    void receiptActions();
    void rasterScaling_data();
    void rasterScaling();
    void hhmmssFormat();
    void faithfulDisplay();
    void secondColourOnTheDisplay_data();
    void secondColourOnTheDisplay();
    void haltedDisplay();
    void zoomedReceipts_data();
    void zoomedReceipts();
    void clientReceipts_data();
    void clientReceipts();

private:
    void openScreens(bool defaultPrinters = true)
    {
        QVERIFY(m.open(plan, defaultPrinters));
        m.click(m.item(QStringLiteral("nav_screens")));
    }
    void lanPrint(const QByteArray &bytes, quint16 port = plan.lanBasePort)
    {
        const int before = m.hub->jobCount();
        TestClient client(QStringLiteral("127.0.0.1"), port);
        QVERIFY(client.send(bytes));
        client.close();
        QTRY_COMPARE(m.hub->jobCount(), before + 1);
    }
    QQuickItem *display(qint64 id) const { return m.item(QStringLiteral("display_%1").arg(id)); }
    QQuickItem *in(QQuickItem *root, const char *name) const { return WindowFixture::find(root, QLatin1String(name)); }

    WindowFixture m;
};

void TestPrinterScreens::noPrinters()
{
    openScreens(false);
    QList<QQuickItem *> texts;
    WindowFixture::findAll(m.window->contentItem(), QString(), texts);
    QStringList shown;
    for (QQuickItem *item : texts) {
        if (item->isVisible())
            shown.append(item->property("text").toString());
    }
    QVERIFY(shown.contains(u"Ekran göstəriləcək printer yoxdur"));
    QVERIFY(shown.contains(u"Əvvəlcə printer yarat"));
    QVERIFY(!display(1));
}

void TestPrinterScreens::waitingDisplays()
{
    openScreens();
    m.hub->createPrinter(QStringLiteral("Bar"), 58, PrinterType::usb);
    QTRY_VERIFY(display(3));
    QCOMPARE(display(1)->width(), 328.0);
    QCOMPARE(display(3)->width(), 260.0);
    QCOMPARE(WindowFixture::text(in(display(1), "displayCount")), QStringLiteral("0 çek"));
    QCOMPARE(WindowFixture::text(in(display(1), "displayAddress")), QStringLiteral("80mm · 127.0.0.1:19720"));
    QCOMPARE(WindowFixture::text(in(display(3), "displayAddress")), QStringLiteral("58mm · usb:fake:3"));
    QVERIFY(in(display(1), "waiting"));
    QCOMPARE(in(display(3), "waiting")->width(), 232.0);
    QVERIFY(!in(display(1), "banner")->isVisible());
    QCOMPARE(in(display(1), "statusDot")->property("color").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    QVERIFY(m.screenshot(QStringLiteral("screens-waiting")));
}

void TestPrinterScreens::printArrives()
{
    openScreens();
    m.hub->testPrint(1);
    QTRY_COMPARE(WindowFixture::text(in(display(1), "displayCount")), QStringLiteral("1 çek"));
    QQuickItem *banner = in(display(1), "banner");
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(WindowFixture::text(in(banner, "bannerText")), QStringLiteral("Yeni çek gəldi"));

    // The receipt on the printer's 48 columns: the double-size name stands
    // over twice its columns, centred.
    QQuickItem *receipt = in(display(1), "receiptView");
    QVERIFY(receipt);
    const QStringList rows = receipt->property("rows").toStringList();
    QVERIFY(rows.contains(QString(18, u' ') + QStringLiteral("D I V I R A ")));
    QVERIFY(rows.contains(u"Sifaris: #1001"));
    // Blank lines keep their height.
    QVERIFY(rows.contains(QString()));
    QCOMPARE(receipt->width(), 272.0);
    const QVariantList pictures = receipt->property("pictureBoxes").toList();
    QCOMPARE(pictures.size(), 1);
    const QRectF picture = pictures.first().toRectF();
    QCOMPARE(picture.width(), 272.0);
    QVERIFY(qAbs(picture.height() - 40.0 * 272 / 192) < halfDot(80));
    QVERIFY(in(display(1), "savePng")->isVisible());
    QVERIFY(in(display(1), "copyText")->isVisible());
    QVERIFY(in(display(1), "cutMark")->isVisible());
    QVERIFY(m.screenshot(QStringLiteral("screens-print")));
}

void TestPrinterScreens::failedPrintWithoutContent()
{
    openScreens();
    m.hub->setMode(2, PrinterMode::drop);
    TestClient client(QStringLiteral("127.0.0.1"), plan.lanBasePort + 1);
    QVERIFY(client.connected());
    QTRY_VERIFY(in(display(2), "failed"));
    QCOMPARE(WindowFixture::text(in(display(2), "failedNote")),
             QStringLiteral("Bağlantı qəbul edildi, qəsdən qırıldı (xəta testi)"));
    QCOMPARE(WindowFixture::text(in(display(2), "bannerText")), QStringLiteral("Xəta: çap alınmadı"));
    QCOMPARE(in(display(2), "statusDot")->property("color").value<QColor>(), QColor(0xEF, 0x44, 0x44));
    QVERIFY(m.screenshot(QStringLiteral("screens-failed")));
}

void TestPrinterScreens::journalCleared()
{
    openScreens();
    m.hub->testPrint(1);
    QTRY_VERIFY(in(display(1), "receiptView"));
    m.hub->clearJobs();
    QTRY_VERIFY(in(display(1), "waiting"));
    QCOMPARE(WindowFixture::text(in(display(1), "displayCount")), QStringLiteral("0 çek"));
    QCOMPARE(m.hub->printer(1)->ticketCount, 1);
}

void TestPrinterScreens::receiptRules()
{
    openScreens();
    // 2 x 2, then 5 wide x 3 high, a blank inverted line, a plain line, a picture
    // after the text, and an unknown alignment never arises from ESC/POS.
    lanPrint(QByteArray("\x1d!\x11" "A\n" "\x1d!\x42" "B\n" "\x1d!\x00\x1d" "B\x01\n" "\x1d" "B\x00" "x\n", 21)
             + QByteArray("\x1dv0\x00\x01\x00\x02\x00\xff\x81", 10) + QByteArray("\x1dV\x01", 3));
    QTRY_VERIFY(in(display(1), "receiptView"));
    QQuickItem *receipt = in(display(1), "receiptView");
    // Each character over as many columns as its width scale.
    QCOMPARE(receipt->property("rows").toStringList(),
             (QStringList{QStringLiteral("A "), QStringLiteral("B    "), QString(), QStringLiteral("x")}));
    // Pictures stand above the lines whatever their place in the print: a
    // picture 8 dots wide stretched to the paper, then rows of 2, 3, 1 and 1
    // cells of 24 dots, at 272 / 576 of a dot per pixel.
    const qreal dot = 272.0 / 576;
    const QRectF picture = receipt->property("pictureBoxes").toList().first().toRectF();
    QCOMPARE(picture.y(), 0.0);
    QVERIFY(qAbs(picture.height() - 2.0 * 272 / 8) < halfDot(80));
    const qreal firstRow = picture.bottom();
    QVERIFY(qAbs(receipt->height() - (firstRow + (2 + 3 + 1 + 1) * 24 * dot)) < halfDot(80));

    // The blank inverted line is a dark band across the paper.
    const QImage shot = m.window->grabWindow();
    const QPointF band = receipt->mapToScene(QPointF(136, firstRow + (2 + 3) * 24 * dot + 12 * dot));
    QVERIFY(qGray(shot.pixel(band.toPoint())) < 80);
    const QPointF plain = receipt->mapToScene(QPointF(136, firstRow + (2 + 3 + 1) * 24 * dot + 12 * dot));
    QVERIFY(qGray(shot.pixel(plain.toPoint())) > 200);

    QQuickItem *cut = in(display(1), "cutMark");
    QVERIFY(cut->isVisible());
    QCOMPARE(WindowFixture::text(cut), QStringLiteral("- - - - - ✂ - - - - -"));
    QVERIFY(cut->mapToScene(QPointF(0, 0)).y() >= receipt->mapToScene(QPointF(0, receipt->height())).y());
    QVERIFY(m.screenshot(QStringLiteral("screens-receipt-rules")));
}

// The tool's own test ticket fits narrow paper: its dividers stay one row.
void TestPrinterScreens::testPrintOnNarrowPaper()
{
    QVERIFY(m.open(plan, false));
    m.hub->createPrinter(QStringLiteral("Bar"), 58, PrinterType::usb);
    m.click(m.item(QStringLiteral("nav_screens")));
    m.hub->testPrint(1);
    QTRY_VERIFY(in(display(1), "receiptView"));
    QQuickItem *receipt = in(display(1), "receiptView");
    QCOMPARE(receipt->width(), 204.0);
    const QStringList rows = receipt->property("rows").toStringList();
    QVERIFY(rows.contains(QString(30, u'-')));
    for (const QString &row : rows)
        QVERIFY2(row.trimmed() != u"--", qPrintable(row));
    // Its two actions keep short labels and stand together, centred under the paper.
    QQuickItem *save = in(display(1), "savePng");
    QQuickItem *copy = in(display(1), "copyText");
    QTRY_VERIFY(save->isVisible() && copy->isVisible());
    QCOMPARE(WindowFixture::text(WindowFixture::find(save, QStringLiteral("actionLabel"))), QStringLiteral("PNG"));
    QCOMPARE(WindowFixture::text(WindowFixture::find(copy, QStringLiteral("actionLabel"))), QStringLiteral("Mətn"));
    QVERIFY(WindowFixture::find(save, QStringLiteral("actionLabel"))->isVisible());
    const QRectF paper(receipt->mapToScene(QPointF(0, 0)), receipt->size());
    const qreal left = save->mapToScene(QPointF(0, 0)).x();
    const qreal right = copy->mapToScene(QPointF(copy->width(), 0)).x();
    QVERIFY(qAbs((left + right) / 2 - paper.center().x()) < 1);
    QVERIFY(copy->mapToScene(QPointF(0, 0)).x() - (left + save->width()) < 8);
    QVERIFY(m.screenshot(QStringLiteral("screens-58mm")));
}

// The actions under a receipt: its text as the printer's columns, and its
// printout as a PNG file through the platform's save dialog.
void TestPrinterScreens::receiptActions()
{
    openScreens();
    m.hub->testPrint(1);
    QTRY_VERIFY(in(display(1), "copyText"));
    // At 100 % the 80 mm card has no room for the full labels: the short
    // ones keep the actions, and the card's header, within the card.
    QQuickItem *card = display(1);
    const auto within = [&](const char *name) {
        QQuickItem *item = in(card, name);
        const QRectF box = item->mapRectToItem(card, QRectF(0, 0, item->width(), item->height()));
        return box.left() >= 0 && box.right() <= card->width();
    };
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(in(card, "copyText"), QStringLiteral("actionLabel"))),
                 QStringLiteral("Mətn"));
    QVERIFY(within("receiptActions"));
    QVERIFY(within("statusDot"));
    QVERIFY(within("displayCount"));
    QVERIFY(within("banner"));
    auto *hubView = m.window->property("view").value<HubView *>();
    hubView->setReceiptZoom(150);
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(in(card, "copyText"), QStringLiteral("actionLabel"))),
                 QStringLiteral("Mətni kopyala"));
    QVERIFY(within("receiptActions"));
    m.click(in(display(1), "copyText"));
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY(copied.contains(QStringLiteral("\nSifaris: #1001\n")));
    QVERIFY(copied.startsWith(QString(18, u' ') + QStringLiteral("D I V I R A")));
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(in(display(1), "copyText"), QStringLiteral("actionLabel"))),
                 QStringLiteral("Kopyalandı ✓"));

    m.click(in(display(1), "savePng"));
    QQuickItem *actions = in(display(1), "receiptActions");
    QTRY_VERIFY(actions->property("saving").toBool());
    QTRY_VERIFY(SaveDialogDriver::dialog());
    SaveDialogDriver::click(SaveDialogDriver::button(SaveDialogDriver::dialog(), QDialogButtonBox::Cancel));
    QTRY_VERIFY(!actions->property("saving").toBool());

    auto *view = m.window->property("view").value<HubView *>();
    const TicketHandle ticket(m.hub->jobs().first().ticket());
    const QString file = QDir(QStringLiteral(QUILLET_SCREENSHOT_DIR)).filePath(QStringLiteral("saved-receipt.png"));
    QVERIFY(view->saveReceipt(ticket, 80, QUrl::fromLocalFile(file)));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), receiptPng(*ticket.ticket(), 80));
    QVERIFY(!view->saveReceipt(ticket, 80, QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/r.png"))));
}

// A long report shows its first 1000 rows and a mark where the window cut
// it off; the window neither waits for nor holds the whole picture.
void TestPrinterScreens::longReportIsCutOff()
{
    openScreens();
    QByteArray print = "\x1b@";
    for (int i = 0; i < 40000; ++i)
        print += "Mehsul " + QByteArray::number(i) + "\n";
    lanPrint(print);
    QTRY_VERIFY(in(display(1), "receiptView"));
    QQuickItem *receipt = in(display(1), "receiptView");
    const QStringList rows = receipt->property("rows").toStringList();
    QCOMPARE(rows.value(0), QStringLiteral("Mehsul 0"));
    QCOMPARE(rows.value(999), QStringLiteral("Mehsul 999"));
    QVERIFY2(rows.size() < 1010 && rows.last().contains(QStringLiteral("✂ qalanı kəsildi (çox uzundur)")),
             qPrintable(rows.mid(995).join(u'|')));
    QVERIFY(receipt->height() < 24200 * 272.0 / 576);
    QVERIFY(m.screenshot(QStringLiteral("screens-long-report")));
}

void TestPrinterScreens::cutOnlyPrint()
{
    openScreens();
    // A print that drew nothing but was received is no error: neutral paper
    // that says what came, under the banner of a new print.
    lanPrint(QByteArray("\x1dV\x01", 3));
    QTRY_VERIFY(in(display(1), "blank"));
    QVERIFY(!in(display(1), "failed"));
    QCOMPARE(WindowFixture::text(in(display(1), "blankText")), QStringLiteral("Yalnız kağız kəsildi"));
    QCOMPARE(WindowFixture::text(in(display(1), "bannerText")), QStringLiteral("Yeni çek gəldi"));
}

// A slow printer holds a print for 4 s before it reads it; the display
// shows it is holding one, and how many, until the print is recorded.
void TestPrinterScreens::slowPrintIsShownWaiting()
{
    openScreens();
    m.hub->setMode(1, PrinterMode::slow);
    QQuickItem *mark = nullptr;
    QTRY_VERIFY((mark = in(display(1), "slowWaiting")));
    QVERIFY(!mark->isVisible());
    TestClient first(QStringLiteral("127.0.0.1"), plan.lanBasePort);
    TestClient second(QStringLiteral("127.0.0.1"), plan.lanBasePort);
    QVERIFY(first.send(QByteArray("Stol 1\n")));
    QVERIFY(second.send(QByteArray("Stol 2\n")));
    first.close();
    second.close();
    QTRY_VERIFY(mark->isVisible());
    QTRY_COMPARE(WindowFixture::text(in(display(1), "slowWaitingText")),
                 QStringLiteral("2 çap gözlədilir (yavaş rejim, 4 san)"));
    QCOMPARE(m.hub->jobCount(), 0);
    QVERIFY(m.screenshot(QStringLiteral("screens-slow-waiting")));
    QTRY_COMPARE_WITH_TIMEOUT(m.hub->jobCount(), 2, 8000);
    QTRY_VERIFY(!mark->isVisible());
    QCOMPARE(m.hub->printer(1)->slowWaiting, 0);
}

void TestPrinterScreens::bannerEndsAtTheFirstRefreshAfter8s()
{
    openScreens();
    m.hub->testPrint(1);
    QQuickItem *banner = nullptr;
    QTRY_VERIFY((banner = in(display(1), "banner")) && banner->isVisible());
    QTest::qWait(PrinterListModel::freshMs + 200);
    QVERIFY(banner->isVisible()); // no timer ends it by itself
    m.hub->rename(2, QStringLiteral("any change refreshes"));
    QTRY_VERIFY(!banner->isVisible());
}

void TestPrinterScreens::rasterToImage()
{
    // 10 dots wide: two bytes a row; the second row lacks its last byte.
    const QImage image = ::rasterToImage(RasterImage(10, 2, QByteArray("\x80\x40\xff", 3)));
    QCOMPARE(image.format(), QImage::Format_Mono);
    QCOMPARE(image.size(), QSize(10, 2));
    QCOMPARE(image.pixelIndex(0, 0), 1);
    QCOMPARE(image.pixelIndex(1, 0), 0);
    QCOMPARE(image.pixelIndex(9, 0), 1);
    for (int x = 0; x < 8; ++x)
        QCOMPARE(image.pixelIndex(x, 1), 1);
    QCOMPARE(image.pixelIndex(8, 1), 0); // missing bytes are white
    QCOMPARE(image.pixelIndex(9, 1), 0);
    QCOMPARE(image.color(0), qRgb(255, 255, 255));
    QCOMPARE(image.color(1), qRgb(0, 0, 0));

    // Shades are the share of black dots.
    const QImage grey = scaledGrey(::rasterToImage(RasterImage(16, 2, QByteArray("\xff\x00\xf0\x0f", 4))),
                                               QSize(2, 1));
    QCOMPARE(grey.pixelColor(0, 0).red(), 255 - 191); // 12 of 16 black
    QCOMPARE(grey.pixelColor(1, 0).red(), 255 - 64);  // 4 of 16 black
}

void TestPrinterScreens::rasterScaling_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<QSizeF>("box");
    QTest::newRow("tall on narrow paper") << 8 << 40000 << 58 << QSizeF(204, 6000);
    QTest::newRow("one row wide") << 4096 << 1 << 80 << QSizeF(272, 10);
    QTest::newRow("sample picture") << 192 << 40 << 80 << QSizeF(272, 40.0 * 272 / 192);
}

void TestPrinterScreens::rasterScaling()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, paperMm);
    QFETCH(QSizeF, box);
    QVERIFY(m.open(plan, false));
    // A picture of that size, sent as raw ESC/POS to a LAN printer.
    m.hub->createPrinter(QStringLiteral("p"), paperMm, PrinterType::lan);
    const int rowBytes = width / 8;
    QByteArray print("\x1d" "v0\x00", 4);
    print += char(rowBytes & 0xFF);
    print += char(rowBytes >> 8);
    print += char(height & 0xFF);
    print += char(height >> 8);
    print += QByteArray(qsizetype(rowBytes) * height, '\x55');
    TestClient client(QStringLiteral("127.0.0.1"), plan.lanBasePort);
    QVERIFY(client.send(print));
    client.close();
    m.click(m.item(QStringLiteral("nav_screens")));
    QTRY_VERIFY(in(display(1), "receiptView"));
    const QRectF picture = in(display(1), "receiptView")->property("pictureBoxes").toList().first().toRectF();
    QCOMPARE(picture.width(), box.width());
    // Drawn in whole printer dots.
    QVERIFY2(qAbs(picture.height() - box.height()) < halfDot(paperMm), qPrintable(QString::number(picture.height())));
}

void TestPrinterScreens::hhmmssFormat()
{
    const QDateTime morning(QDate(2026, 12, 15), QTime(9, 5, 7));
    const JobTime at{std::chrono::milliseconds(morning.toMSecsSinceEpoch())};
    QCOMPARE(hhmmss(at), QStringLiteral("09:05:07"));
    const JobTime midnight{std::chrono::milliseconds(QDateTime(QDate(2026, 12, 15), QTime(0, 0)).toMSecsSinceEpoch())};
    QCOMPARE(hhmmss(midnight), QStringLiteral("00:00:00"));
}

// A real-printer display names its profile and shows the state the POS
// would ask for; a basic one shows neither.
void TestPrinterScreens::faithfulDisplay()
{
    openScreens();
    QTRY_VERIFY(display(2));
    QVERIFY(!in(display(1), "displayProfile")->isVisible());
    QVERIFY(!in(display(1), "displayState")->isVisible());
    m.hub->setProfile(1, PrinterProfile::faithful);
    QTRY_VERIFY(in(display(1), "displayProfile")->isVisible());
    QCOMPARE(WindowFixture::text(in(display(1), "displayState")), QStringLiteral("Kağız: var · Qapaq: bağlı · Qutu: bağlı"));
    m.hub->setPaper(1, PaperState::out);
    m.hub->setDrawer(1, DrawerState::open);
    QTRY_COMPARE(WindowFixture::text(in(display(1), "displayState")),
                 QStringLiteral("Kağız: bitib · Qapaq: bağlı · Qutu: açıq"));
    // Paper out: the print waits in the printer's buffer, and the card says so.
    {
        TestClient client(QStringLiteral("127.0.0.1"), plan.lanBasePort);
        QVERIFY(client.send("Sifariş\n"));
        client.close();
    }
    QTRY_VERIFY(in(display(1), "heldBytes")->isVisible());
    QCOMPARE(WindowFixture::text(in(display(1), "heldBytesText")), QStringLiteral("9 bayt gözləyir"));
    QVERIFY(m.screenshot(QStringLiteral("display-faithful")));
    QCOMPARE(m.hub->jobCount(), 0);
    // Paper back: it prints.
    m.hub->setPaper(1, PaperState::ok);
    QTRY_COMPARE(m.hub->jobCount(), 1);
    QTRY_VERIFY(!in(display(1), "heldBytes")->isVisible());
    QTRY_VERIFY(in(display(1), "receiptView"));
    QVERIFY(m.hub->jobs().first().ok());
}

void TestPrinterScreens::secondColourOnTheDisplay_data()
{
    QTest::addColumn<Emulation>("emulation");
    QTest::addColumn<QByteArray>("print");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("ESC/POS ESC r") << Emulation::escpos << QByteArray("\x1d!\x11\x1br\x01KABAB\n\x1br\x00Plov\n", 19)
                                   << QStringLiteral("Həqiqi printer") << QStringLiteral("display-second-colour");
    QTest::newRow("Star impact ESC 4") << Emulation::starImpact << QByteArray("\x1bi\x01\x01\x1b" "4KABAB\n\x1b" "5Plov\n")
                                       << QStringLiteral("Həqiqi printer · Star iki rəngli")
                                       << QStringLiteral("display-star-impact-highlight");
}

// A kitchen printer's second colour shows red on the live receipt.
void TestPrinterScreens::secondColourOnTheDisplay()
{
    QFETCH(Emulation, emulation);
    QFETCH(QByteArray, print);
    QFETCH(QString, card);
    QFETCH(QString, screenshot);
    openScreens();
    m.hub->setProfile(1, PrinterProfile::faithful);
    m.hub->setEmulation(1, emulation);
    lanPrint(print);
    QTRY_VERIFY(in(display(1), "receiptView"));
    QQuickItem *view = in(display(1), "receiptView");
    QCOMPARE(WindowFixture::text(in(display(1), "displayProfileText")), card);
    QVERIFY(m.screenshot(screenshot));
    const QImage shot = m.window->grabWindow();
    const qreal ratio = m.window->effectiveDevicePixelRatio();
    const QRect box = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toAlignedRect();
    int red = 0;
    int black = 0;
    for (int y = box.top(); y < box.bottom(); ++y) {
        for (int x = box.left(); x < box.right(); ++x) {
            const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
            black += c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
    }
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
    QVERIFY2(black > 20, qPrintable(QString::number(black)));
}

// Paper out or cover open: the card's dot turns red and says why.
void TestPrinterScreens::haltedDisplay()
{
    openScreens();
    QTRY_VERIFY(display(1));
    m.hub->setProfile(1, PrinterProfile::faithful);
    QTRY_VERIFY(in(display(1), "displayProfile")->isVisible());
    const QColor success(0x10, 0xB9, 0x81), danger(0xEF, 0x44, 0x44);
    QCOMPARE(in(display(1), "statusDot")->property("color").value<QColor>(), success);
    QVERIFY(!in(display(1), "displayStatus")->isVisible());

    m.hub->setPaper(1, PaperState::out);
    QTRY_VERIFY(in(display(1), "displayStatus")->isVisible());
    QCOMPARE(WindowFixture::text(in(display(1), "displayStatus")), QStringLiteral("Hazır deyil — kağız bitib"));
    QCOMPARE(in(display(1), "statusDot")->property("color").value<QColor>(), danger);
    QVERIFY(m.screenshot(QStringLiteral("display-paper-out")));

    m.hub->setPaper(1, PaperState::ok);
    m.hub->setCover(1, CoverState::open);
    QTRY_COMPARE(WindowFixture::text(in(display(1), "displayStatus")), QStringLiteral("Hazır deyil — qapaq açıqdır"));
    m.hub->setCover(1, CoverState::closed);
    QTRY_VERIFY(!in(display(1), "displayStatus")->isVisible());
    QCOMPARE(in(display(1), "statusDot")->property("color").value<QColor>(), success);
    // A basic printer has no paper to run out of.
    m.hub->setPaper(1, PaperState::out);
    m.hub->setProfile(1, PrinterProfile::basic);
    QTRY_VERIFY(!in(display(1), "displayProfile")->isVisible());
    QVERIFY(!in(display(1), "displayStatus")->isVisible());
}

void TestPrinterScreens::zoomedReceipts_data()
{
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qreal>("receiptWidth");
    QTest::newRow("80 mm, 100 %") << 80 << 100 << qreal(272);
    QTest::newRow("80 mm, 150 %") << 80 << 150 << qreal(408);
    QTest::newRow("80 mm, 200 %") << 80 << 200 << qreal(544);
    QTest::newRow("58 mm, 150 %") << 58 << 150 << qreal(306);
    QTest::newRow("58 mm, 200 %") << 58 << 200 << qreal(408);
}

// The zoom chosen on the live screen enlarges every receipt, pictures and
// all, and holds in an opened journal entry too.
void TestPrinterScreens::zoomedReceipts()
{
    QFETCH(int, paperMm);
    QFETCH(int, percent);
    QFETCH(qreal, receiptWidth);
    openScreens(false);
    m.hub->createPrinter(QStringLiteral("Bar"), paperMm, PrinterType::lan);
    QTRY_VERIFY(display(1));
    const QByteArray picture = QByteArray("\x1b@Plov\n\x1dv0\x00\x02\x00\x10\x00", 15) + QByteArray(32, char(0xff)) + "\n";
    lanPrint(picture, plan.lanBasePort);
    QTRY_VERIFY(in(display(1), "receiptView"));
    QCOMPARE(in(display(1), "receiptView")->width(), qreal(paperMm == 58 ? 204 : 272));
    const QRectF before = in(display(1), "receiptView")->property("pictureBoxes").toList().first().toRectF();

    m.click(m.item(QStringLiteral("zoom%1").arg(percent)));
    QTRY_COMPARE(in(display(1), "receiptView")->width(), receiptWidth);
    QCOMPARE(display(1)->width(), receiptWidth + 56);
    const qreal factor = percent / 100.0;
    const QRectF after = in(display(1), "receiptView")->property("pictureBoxes").toList().first().toRectF();
    QVERIFY(qAbs(after.width() - before.width() * factor) < 0.01);
    QVERIFY(qAbs(after.top() - before.top() * factor) < 0.01);
    if (percent == 200 && paperMm == 80)
        QVERIFY(m.screenshot(QStringLiteral("screens-zoom-200")));

    // The journal previews at 80 mm, at the same zoom.
    m.click(m.item(QStringLiteral("nav_journal")));
    QTRY_VERIFY(m.item(QStringLiteral("rowHeader")));
    m.click(m.item(QStringLiteral("rowHeader")));
    QQuickItem *list = m.item(QStringLiteral("journalList"));
    QTRY_VERIFY(WindowFixture::find(list, QStringLiteral("receiptView")));
    QCOMPARE(WindowFixture::find(list, QStringLiteral("receiptView"))->width(), 272 * factor);
    QVERIFY(WindowFixture::find(list, QStringLiteral("zoom%1").arg(percent))->property("selected").toBool());
    m.click(WindowFixture::find(list, QStringLiteral("zoom100")));
    QTRY_COMPARE(WindowFixture::find(list, QStringLiteral("receiptView"))->width(), qreal(272));
}

void TestPrinterScreens::clientReceipts_data()
{
    QTest::addColumn<QString>("library");
    for (const char *library :
         {"node-thermal-printer", "receipt-printer-encoder", "esc-pos-encoder", "receiptline", "escpos",
          "star-node-thermal-printer", "star-line-receipt-printer-encoder", "star-prnt-receipt-printer-encoder",
          "star-receiptline"})
        QTest::newRow(library) << QString::fromLatin1(library);
}

// The receipts of the npm libraries, printed over TCP to a faithful
// printer, as the live display shows them.
void TestPrinterScreens::clientReceipts()
{
    QFETCH(QString, library);
    openScreens();
    m.hub->setProfile(1, PrinterProfile::faithful);
    // escpos sends no ESC t: this printer is set to the POS's page.
    if (library == u"escpos")
        m.hub->setCodePage(1, QStringLiteral("PC857"));
    // The Star libraries' receipts go to a printer that speaks Star.
    const bool star = library.startsWith(u"star-");
    if (star)
        m.hub->setEmulation(1, Emulation::star);
    QFile capture(QStringLiteral(QUILLET_TEST_DATA "/clients/%1.bin").arg(library));
    QVERIFY(capture.open(QIODevice::ReadOnly));
    lanPrint(capture.readAll());
    QTRY_VERIFY(in(display(1), "receiptView"));
    const QStringList rows = in(display(1), "receiptView")->property("rows").toStringList();
    QVERIFY2(rows.join(u'\n').contains(u"Şiş kebab"), qPrintable(rows.join(u'\n')));
    QCOMPARE(WindowFixture::text(in(display(1), "displayProfileText")),
             star ? QStringLiteral("Həqiqi printer · Star") : QStringLiteral("Həqiqi printer"));
    // node-thermal-printer's Star QR code prints as its text (its data is never stored).
    const int pictures = library == u"star-node-thermal-printer" ? 2 : 3;
    QCOMPARE(in(display(1), "receiptView")->property("pictureBoxes").toList().size(), pictures);
    QVERIFY(m.screenshot(QStringLiteral("faithful-") + library));
}

QTEST_MAIN(TestPrinterScreens)
#include "tst_printer_screens.moc"
