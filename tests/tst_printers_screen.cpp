#include "decode/code_pages.h"
#include "stdout_capture.h"
#include "test_client.h"
#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTest>

namespace {

const PortPlan plan{19760, 19815};

} // namespace

class TestPrintersScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realPrinterShowsWhyNotReady_data();
    void realPrinterShowsWhyNotReady();
    void cleanup() { m.close(); }
    void noPrinters();
    void usbRowAndAddressMode();
    void copyTarget();
    void renameDialog();
    void deleteDialog();
    void errorPrinterRetries();
    void faithfulRow();

private:
    void open(bool defaultPrinters = true)
    {
        QVERIFY(m.open(plan, defaultPrinters));
        QTRY_VERIFY(m.item(QStringLiteral("createButton")));
    }
    QQuickItem *row(qint64 id) const { return m.item(QStringLiteral("row_%1").arg(id)); }
    QQuickItem *in(QQuickItem *root, const char *name) const { return WindowFixture::find(root, QLatin1String(name)); }
    // A dialog of a row, and an item of its content or footer.
    QObject *dialog(qint64 id, const char *name) const
    {
        return row(id) ? row(id)->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }
    QQuickItem *dialogPart(qint64 id, const char *dialogName, const char *name) const
    {
        QObject *popup = dialog(id, dialogName);
        if (!popup)
            return nullptr;
        for (const char *part : {"contentItem", "footer"}) {
            if (QQuickItem *found = WindowFixture::find(popup->property(part).value<QQuickItem *>(), QLatin1String(name)))
                return found;
        }
        return nullptr;
    }
    QString label(qint64 id) const { return WindowFixture::text(in(row(id), "rowLabel")); }

    WindowFixture m;
};

void TestPrintersScreen::noPrinters()
{
    open(false);
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("sectionCount"))), QStringLiteral("0"));
    QVERIFY(m.item(QStringLiteral("printersEmpty"))->isVisible());
    QVERIFY(!m.item(QStringLiteral("addressModeBar"))->isVisible());
    m.click(m.item(QStringLiteral("createButton")));
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("topTitle"))), QStringLiteral("Yeni Printer Yarad"));
}

void TestPrintersScreen::usbRowAndAddressMode()
{
    open();
    m.hub->createPrinter(QStringLiteral("USB"), 80, PrinterType::usb);
    QTRY_VERIFY(row(3));
    QCOMPARE(WindowFixture::text(in(row(3), "rowTarget")), QStringLiteral("usb:fake:3"));
    QVERIFY(in(row(3), "modeOnline")->isVisible());
    QVERIFY(in(row(3), "modeOffline")->isVisible());
    QVERIFY(!in(row(3), "modeDrop")->isVisible());
    QVERIFY(!in(row(3), "modeSlow")->isVisible());
    QVERIFY(in(row(1), "modeDrop")->isVisible());
    QVERIFY(m.screenshot(QStringLiteral("printers")));

    m.click(m.item(QStringLiteral("segIp")));
    QTRY_COMPARE(WindowFixture::text(in(row(1), "rowTarget")), QStringLiteral("network:127.0.0.2:%1").arg(plan.lanBasePort));
    QCOMPARE(WindowFixture::text(in(row(2), "rowTarget")), QStringLiteral("network:127.0.0.3:%1").arg(plan.lanBasePort));
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("addressExplanation"))),
             QStringLiteral("Real printerlər kimi: 127.0.0.2:%1, 127.0.0.3:%1 ... (eyni port, fərqli IP)").arg(plan.lanBasePort));
    QVERIFY(m.item(QStringLiteral("segIp"))->property("selected").toBool());
    m.click(m.item(QStringLiteral("segPort")));
    QTRY_COMPARE(WindowFixture::text(in(row(2), "rowTarget")), QStringLiteral("network:127.0.0.1:%1").arg(plan.lanBasePort + 1));
}

void TestPrintersScreen::copyTarget()
{
    open();
    m.click(in(row(2), "copyTarget"));
    const QString target = QStringLiteral("network:127.0.0.1:%1").arg(plan.lanBasePort + 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), target);
    QQuickItem *notice = m.item(QStringLiteral("notice"));
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("noticeText"))), target + QStringLiteral(" kopyalandı"));
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 2000); // shown for a second
}

void TestPrintersScreen::renameDialog()
{
    open();
    const auto field = [&] { return dialogPart(1, "renameDialog", "renameField"); };
    const auto openDialog = [&] {
        m.click(in(row(1), "renameButton"));
        QTRY_VERIFY(dialog(1, "renameDialog")->property("opened").toBool());
    };
    openDialog();
    QCOMPARE(WindowFixture::text(field()), QStringLiteral("Kassa printeri"));
    m.click(dialogPart(1, "renameDialog", "renameCancel"));
    QTRY_VERIFY(!dialog(1, "renameDialog")->property("visible").toBool());
    QCOMPARE(m.hub->printer(1)->label, QStringLiteral("Kassa printeri"));

    openDialog();
    field()->setProperty("text", QStringLiteral("   "));
    m.click(dialogPart(1, "renameDialog", "renameSave"));
    QTRY_VERIFY(!dialog(1, "renameDialog")->property("visible").toBool());
    QCOMPARE(m.hub->printer(1)->label, QStringLiteral("Kassa printeri"));

    openDialog();
    field()->setProperty("text", QString());
    for (const QChar c : QStringLiteral("Bar"))
        QTest::sendKeyEvent(QTest::Click, m.window, Qt::Key_unknown, c, Qt::NoModifier);
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_COMPARE(m.hub->printer(1)->label, QStringLiteral("Bar"));
    QTRY_COMPARE(label(1), QStringLiteral("Bar"));
}

void TestPrintersScreen::deleteDialog()
{
    open();
    m.click(in(row(2), "deleteButton"));
    QTRY_VERIFY(dialog(2, "deleteDialog")->property("opened").toBool());
    QCOMPARE(WindowFixture::text(dialogPart(2, "deleteDialog", "deleteText")),
             QStringLiteral("\"Mətbəx printeri\" silinsin? Portu bağlanacaq."));
    m.click(dialogPart(2, "deleteDialog", "deleteCancel"));
    QTRY_VERIFY(!dialog(2, "deleteDialog")->property("visible").toBool());
    QVERIFY(m.hub->printer(2));

    m.click(in(row(2), "deleteButton"));
    QTRY_VERIFY(dialog(2, "deleteDialog")->property("opened").toBool());
    m.click(dialogPart(2, "deleteDialog", "deleteConfirm"));
    QTRY_VERIFY(!m.hub->printer(2));
    TestClient refused(QStringLiteral("127.0.0.1"), plan.lanBasePort + 1);
    QVERIFY(!refused.connected());
    QTRY_VERIFY(!row(2));
}

void TestPrintersScreen::errorPrinterRetries()
{
    open();
    m.hub->setMode(1, PrinterMode::offline);
    {
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::AnyIPv4, plan.lanBasePort));
        StdoutCapture quiet;
        m.hub->setMode(1, PrinterMode::online);
    }
    QCOMPARE(m.hub->printer(1)->mode, PrinterMode::error);
    QTRY_COMPARE(WindowFixture::text(in(in(row(1), "modePill"), "pillText")), QStringLiteral("Port xətası"));
    for (const char *button : {"modeOnline", "modeOffline", "modeDrop", "modeSlow"})
        QVERIFY(!in(row(1), button)->property("selected").toBool());
    m.click(in(row(1), "modeOnline"));
    QTRY_COMPARE(m.hub->printer(1)->mode, PrinterMode::online);
    QTRY_VERIFY(in(row(1), "modeOnline")->property("selected").toBool());
}

// The profile tag switches a LAN printer; a real-printer row gets its
// paper, cover and drawer controls and its count of status requests.
void TestPrintersScreen::faithfulRow()
{
    open();
    m.hub->createPrinter(QStringLiteral("USB"), 80, PrinterType::usb);
    QTRY_VERIFY(row(3));
    QVERIFY(!in(row(3), "profileSwitch")->isVisible());
    QCOMPARE(WindowFixture::text(in(row(1), "profileText")), QStringLiteral("Sadə"));
    QVERIFY(!in(row(1), "stateControls")->isVisible());
    const qreal basicHeight = row(1)->height();

    m.click(in(row(1), "profileSwitch"));
    QCOMPARE(m.hub->printer(1)->profile, PrinterProfile::faithful);
    QTRY_COMPARE(WindowFixture::text(in(row(1), "profileText")), QStringLiteral("Həqiqi printer"));
    QVERIFY(in(row(1), "stateControls")->isVisible());
    QTRY_VERIFY(row(1)->height() > basicHeight); // once the row's layout has run
    QVERIFY(in(row(1), "paperOk")->property("selected").toBool());

    m.click(in(row(1), "paperOut"));
    QCOMPARE(m.hub->printer(1)->paper, PaperState::out);
    QTRY_VERIFY(in(row(1), "paperOut")->property("selected").toBool());
    QVERIFY(!in(row(1), "paperOk")->property("selected").toBool());
    m.click(in(row(1), "coverOpen"));
    QCOMPARE(m.hub->printer(1)->cover, CoverState::open);

    // The POS opens the drawer; the row closes it.
    m.hub->setDrawer(1, DrawerState::open);
    QTRY_COMPARE(in(row(1), "drawerState")->property("label").toString(), QStringLiteral("Açıq — bağla"));
    m.hub->recordStatusReply(*m.hub->printer(1), QStringLiteral("DLE EOT 1"), QByteArray("\x1a"));
    QTRY_COMPARE(WindowFixture::text(in(row(1), "statusRequests")), QStringLiteral("1 status sorğusu"));
    QVERIFY(m.screenshot(QStringLiteral("printers-faithful")));
    m.click(in(row(1), "drawerState"));
    QCOMPARE(m.hub->printer(1)->drawer, DrawerState::closed);
    QTRY_COMPARE(in(row(1), "drawerState")->property("label").toString(), QStringLiteral("Bağlı"));

    // The code page the printer starts its prints with, from the row.
    QQuickItem *codePage = in(row(1), "codePageBox");
    QCOMPARE(codePage->property("currentText").toString(), QStringLiteral("PC437"));
    m.hub->setCodePage(1, QStringLiteral("PC857"));
    QTRY_COMPARE(codePage->property("currentText").toString(), QStringLiteral("PC857"));
    const int wpc1254 = int(CodePages::names().indexOf(QStringLiteral("WPC1254")));
    QVERIFY(QMetaObject::invokeMethod(codePage, "activated", Q_ARG(int, wpc1254)));
    QCOMPARE(m.hub->printer(1)->codePage, QStringLiteral("WPC1254"));

    // The commands it speaks: ESC/POS, or Star's.
    QVERIFY(in(row(1), "emulationEscPos")->property("selected").toBool());
    m.click(in(row(1), "emulationStar"));
    QCOMPARE(m.hub->printer(1)->emulation, Emulation::star);
    QTRY_VERIFY(in(row(1), "emulationStar")->property("selected").toBool());
    QVERIFY(!in(row(1), "emulationEscPos")->property("selected").toBool());
    m.click(in(row(1), "emulationStarImpact"));
    QCOMPARE(m.hub->printer(1)->emulation, Emulation::starImpact);
    QTRY_VERIFY(in(row(1), "emulationStarImpact")->property("selected").toBool());
    QVERIFY(!in(row(1), "emulationStar")->property("selected").toBool());
    m.click(in(row(1), "emulationEscPos"));
    QCOMPARE(m.hub->printer(1)->emulation, Emulation::escpos);

    m.click(in(row(1), "profileSwitch"));
    QCOMPARE(m.hub->printer(1)->profile, PrinterProfile::basic);
    QTRY_VERIFY(!in(row(1), "stateControls")->isVisible());
}

void TestPrintersScreen::realPrinterShowsWhyNotReady_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<bool>("danger");
    QTest::newRow("ready") << QStringList{} << "Onlayn" << false;
    QTest::newRow("paper near end prints") << QStringList{"paperNearEnd"} << "Onlayn" << false;
    QTest::newRow("paper out") << QStringList{"paperOut"} << "Hazır deyil — kağız bitib" << true;
    QTest::newRow("cover open") << QStringList{"coverOpen"} << "Hazır deyil — qapaq açıqdır" << true;
    QTest::newRow("both") << QStringList{"paperOut", "coverOpen"} << "Hazır deyil — qapaq açıq, kağız bitib" << true;
    QTest::newRow("paper back") << QStringList{"paperOut", "paperOk"} << "Onlayn" << false;
    QTest::newRow("slow and paper out") << QStringList{"modeSlow", "paperOut"} << "Hazır deyil — kağız bitib" << true;
    QTest::newRow("offline stays offline") << QStringList{"paperOut", "modeOffline"} << "Offline" << true;
}

// A real printer that cannot print says so where its mode is shown, in
// the danger colour, instead of a green "Onlayn".
void TestPrintersScreen::realPrinterShowsWhyNotReady()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, pill);
    QFETCH(bool, danger);
    open();
    m.hub->setProfile(1, PrinterProfile::faithful);
    QTRY_VERIFY(in(row(1), "paperOut") && in(row(1), "paperOut")->isVisible());
    for (const QString &name : clicks) {
        m.click(WindowFixture::find(row(1), name));
        QTest::qWait(20);
    }
    QTRY_COMPARE(WindowFixture::text(in(in(row(1), "modePill"), "pillText")), pill);
    const QColor tone = in(row(1), "modePill")->property("color").value<QColor>();
    QCOMPARE(tone == QColor(0xEF, 0x44, 0x44), danger);
    if (QTest::currentDataTag() == QByteArray("paper out"))
        QVERIFY(m.screenshot(QStringLiteral("printers-paper-out")));
}

QTEST_MAIN(TestPrintersScreen)
#include "tst_printers_screen.moc"
