#include "fake_powershell.h"
#include "stuck_listener.h"
#include "window_fixture.h"

#include <QClipboard>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const PortPlan plan{19830, 19885};

// The contrast ratio of two colours, as the web's accessibility rules define it.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestCreateDiscover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { m.close(); }
    void limit();
    void defaultsAndChoices();
    void profileChoice();
    void portTakenNotice();
    void lanScan();
    void systemListing();
    void noSystemListing();
    void powershellMissing();
    void systemListingFindsNone();
    void focusedCardIsNotSelected();
    void noticesReadable_data();
    void noticesReadable();
    void portsNamedInTexts_data();
    void portsNamedInTexts();

private:
    void openSection(const char *section)
    {
        m.click(m.item(QStringLiteral("nav_%1").arg(QLatin1String(section))));
        QTest::qWait(30);
    }
    QString label(const char *button) const
    {
        return WindowFixture::text(WindowFixture::find(m.item(QLatin1String(button)), QStringLiteral("buttonLabel")));
    }
    QList<QQuickItem *> all(const char *name) const
    {
        QList<QQuickItem *> out;
        WindowFixture::findAll(m.window->contentItem(), QLatin1String(name), out);
        return out;
    }

    WindowFixture m;
};

void TestCreateDiscover::limit()
{
    QVERIFY(m.open(plan));
    while (m.hub->printerCount() < 19)
        m.hub->createPrinter(QStringLiteral("USB"), 80, PrinterType::usb);
    openSection("create");
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("createCounter"))), QStringLiteral("19 / 20 printer yaradılıb"));
    QVERIFY(m.item(QStringLiteral("createPrinter"))->isEnabled());
    m.click(m.item(QStringLiteral("createPrinter")));
    QCOMPARE(m.hub->printerCount(), 20);
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("topTitle"))), QStringLiteral("Saxta Printerlər"));
    QQuickItem *notice = m.item(QStringLiteral("notice"));
    QVERIFY(notice->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("noticeText"))), QStringLiteral("Printer yaradıldı və işə salındı ✓"));
    QCOMPARE(notice->property("color").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    QCOMPARE(notice->width(), 320.0);

    openSection("create");
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("createCounter"))), QStringLiteral("20 / 20 printer yaradılıb"));
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("createLabel"))), QStringLiteral("Limit dolub (20)"));
    QVERIFY(!m.item(QStringLiteral("createPrinter"))->isEnabled());
    m.item(QStringLiteral("nameField"))->forceActiveFocus();
    QTest::keyClick(m.window, Qt::Key_Return);
    QTest::qWait(30);
    QCOMPARE(m.hub->printerCount(), 20);
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("topTitle"))), QStringLiteral("Yeni Printer Yarad"));
    QVERIFY(m.screenshot(QStringLiteral("create-limit")));
}

void TestCreateDiscover::defaultsAndChoices()
{
    QVERIFY(m.open(plan));
    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("cardUsb")));
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("createInfo"))),
             QStringLiteral("Sistem avtomatik boş port təyin edəcək və dinləyicini işə salacaq."));
    m.click(m.item(QStringLiteral("cardUsb")));
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("createInfo"))),
                 QStringLiteral("Sistem USB emulyasiyasını (Spoolgate :%1) avtomatik qaldıracaq.").arg(plan.bridgePort));
    QVERIFY(WindowFixture::find(m.item(QStringLiteral("cardUsb")), QStringLiteral("checkMark"))->isVisible());
    QVERIFY(!WindowFixture::find(m.item(QStringLiteral("cardLan")), QStringLiteral("checkMark"))->isVisible());
    m.click(m.item(QStringLiteral("chip58")));
    QVERIFY(m.screenshot(QStringLiteral("create")));

    // A USB printer has no profile to choose.
    QVERIFY(!m.item(QStringLiteral("chipFaithful"))->isVisible());
    QVERIFY(!m.item(QStringLiteral("profileInfo"))->isVisible());

    // An empty name gets the default label; Enter creates.
    m.item(QStringLiteral("nameField"))->forceActiveFocus();
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_COMPARE(m.hub->printerCount(), 3);
    QCOMPARE(m.hub->printer(3)->label, QStringLiteral("USB Printer 3"));
    QCOMPARE(m.hub->printer(3)->type, PrinterType::usb);
    QCOMPARE(m.hub->printer(3)->paperMm, 58);

    // A new visit starts again from an empty name, LAN and 80 mm.
    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("chip80")));
    QVERIFY(m.item(QStringLiteral("chip80"))->property("selected").toBool());
    QVERIFY(m.item(QStringLiteral("cardLan"))->property("selected").toBool());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("nameField"))), QString());
}

void TestCreateDiscover::profileChoice()
{
    QVERIFY(m.open(plan));
    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("chipBasic")));
    QVERIFY(m.item(QStringLiteral("chipBasic"))->property("selected").toBool());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("profileInfo"))),
             QStringLiteral("Yalnız qəbul edir və göstərir; POS-a heç nə cavab vermir."));
    m.click(m.item(QStringLiteral("chipFaithful")));
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("profileInfo"))),
                 QStringLiteral("Həqiqi printer kimi: status sorğularına cavab verir, kağızı, qapağı və kassa qutusu var."));
    QVERIFY(m.screenshot(QStringLiteral("create-faithful")));
    m.click(m.item(QStringLiteral("createPrinter")));
    QTRY_COMPARE(m.hub->printerCount(), 3);
    QCOMPARE(m.hub->printer(3)->profile, PrinterProfile::faithful);
    QCOMPARE(m.hub->printer(3)->emulation, Emulation::escpos);
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("noticeText"))), QStringLiteral("Printer yaradıldı və işə salındı ✓"));
    // The next form starts from the basic profile again; only a real
    // printer chooses its commands, and Star is one choice.
    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("chipBasic"))->property("selected").toBool());
    QVERIFY(!m.item(QStringLiteral("chipStar"))->isVisible());
    m.click(m.item(QStringLiteral("chipFaithful")));
    QTRY_VERIFY(m.item(QStringLiteral("chipStar"))->isVisible());
    QVERIFY(m.item(QStringLiteral("chipEscPos"))->property("selected").toBool());
    m.click(m.item(QStringLiteral("chipStar")));
    QTRY_VERIFY(m.item(QStringLiteral("chipStar"))->property("selected").toBool());
    QVERIFY(m.screenshot(QStringLiteral("create-star")));
    m.click(m.item(QStringLiteral("createPrinter")));
    QTRY_COMPARE(m.hub->printerCount(), 4);
    QCOMPARE(m.hub->printer(4)->profile, PrinterProfile::faithful);
    QCOMPARE(m.hub->printer(4)->emulation, Emulation::star);
    // A two-colour Star impact printer, and what the form says of it.
    openSection("create");
    m.click(m.item(QStringLiteral("chipFaithful")));
    QTRY_VERIFY(m.item(QStringLiteral("chipStarImpact"))->isVisible());
    m.click(m.item(QStringLiteral("chipStarImpact")));
    QTRY_VERIFY(WindowFixture::text(m.item(QStringLiteral("profileInfo"))).endsWith(
        QStringLiteral("Star iki rəngli: SP700 kimi qırmızı-qara lentli mətbəx printeri; vurğulanmış mətni (ESC 4) qırmızı çap edir.")));
    m.click(m.item(QStringLiteral("createPrinter")));
    QTRY_COMPARE(m.hub->printerCount(), 5);
    QCOMPARE(m.hub->printer(5)->emulation, Emulation::starImpact);
}

// A printer is created even when its port is taken; the notice says both.
void TestCreateDiscover::portTakenNotice()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress(QStringLiteral("127.0.0.1")), plan.lanBasePort + 2));
    QVERIFY(m.open(plan));
    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("createPrinter")));
    m.click(m.item(QStringLiteral("createPrinter")));
    QTRY_COMPARE(m.hub->printerCount(), 3);
    QCOMPARE(m.hub->printer(3)->mode, PrinterMode::error);
    const QString error = m.hub->listenError(3);
    QCOMPARE(error, QStringLiteral("127.0.0.1:%1 — port artıq başqa proqram tərəfindən istifadə olunur").arg(plan.lanBasePort + 2));
    QQuickItem *notice = m.item(QStringLiteral("notice"));
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("noticeText"))),
             QStringLiteral("Printer yaradıldı, amma portu açılmadı: ") + error);
    QCOMPARE(notice->property("color").value<QColor>(), QColor(0xF5, 0x9E, 0x0B));
    // Its text reads on the orange as normal text must: at least 4.5:1.
    const QColor ink = m.item(QStringLiteral("noticeText"))->property("color").value<QColor>();
    QVERIFY2(contrast(ink, QColor(0xF5, 0x9E, 0x0B)) >= 4.5, qPrintable(ink.name()));
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(m.item(QStringLiteral("row_3")), QStringLiteral("modePill"))),
                 QStringLiteral("Port xətası"));
    QVERIFY(m.screenshot(QStringLiteral("create-port-taken")));
    // Once the port is free a retry clears the reason.
    taken.close();
    m.hub->setMode(3, PrinterMode::online);
    QTRY_COMPARE(m.hub->printer(3)->mode, PrinterMode::online);
    QVERIFY(m.hub->listenError(3).isEmpty());
}

void TestCreateDiscover::lanScan()
{
    if (!StuckListener::available)
        QSKIP(StuckListener::unavailable);
    // Probes go to 127.0.0.1 … 127.0.0.254 only (the fixture's loopback source).
    QTcpServer printer;
    QVERIFY(printer.listen(QHostAddress(QStringLiteral("127.0.0.9")), WindowFixture::loopbackScan().port));
    // A host that never answers holds its batch for the whole probe time-out,
    // so the busy state is on screen for a while.
    const StuckListener slow("127.0.0.100", WindowFixture::loopbackScan().port);
    QVERIFY(m.open(plan));
    openSection("discover");
    QTRY_VERIFY(m.item(QStringLiteral("lanHint")) && m.item(QStringLiteral("lanHint"))->isVisible());
    QCOMPARE(label("lanScanButton"), QStringLiteral("Şəbəkəni skan et"));

    QStringList seen;
    QObject::connect(m.window, &QQuickWindow::frameSwapped, this, [&] {
        const QString text = label("lanScanButton");
        if (seen.isEmpty() || seen.last() != text)
            seen.append(text);
    });
    m.click(m.item(QStringLiteral("lanScanButton")));
    QTRY_VERIFY(m.item(QStringLiteral("lanProgress"))->isVisible());
    QVERIFY(!m.item(QStringLiteral("lanScanButton"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m.hub->lanScanning(), 5000);
    QTRY_COMPARE(label("lanScanButton"), QStringLiteral("Şəbəkəni skan et"));
    for (const QString &text : seen.mid(1, seen.size() - 2))
        QVERIFY2(text.startsWith(u"Axtarılır ") && text.endsWith(u'%'), qPrintable(text));

    QTRY_COMPARE(all("lanResult").size(), 1);
    QCOMPARE(WindowFixture::text(WindowFixture::find(all("lanResult").first(), QStringLiteral("resultName"))),
             QStringLiteral("127.0.0.9:19990"));
    QVERIFY(!m.item(QStringLiteral("lanHint"))->isVisible());
    QVERIFY(m.screenshot(QStringLiteral("discover-lan")));
}

void TestCreateDiscover::systemListing()
{
    if (!fakePowershellWorks)
        QSKIP(fakePowershellMissing);
    if (!StuckListener::available)
        QSKIP(StuckListener::unavailable);
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    QVERIFY(installFakePowershell(
        bin.path(), "#!/bin/sh\nsleep 0.3\n"
                    "echo '[{\"Name\":\"POS-80\",\"DriverName\":\"Generic / Text Only\",\"PortName\":\"USB001\"},"
                    "{\"Name\":\"Office\",\"DriverName\":\"\",\"PortName\":\"PORTPROMPT:\"}]'\n"));

    const StuckListener slow("127.0.0.100", WindowFixture::loopbackScan().port);
    QVERIFY(m.open(plan));
    openSection("discover");
    QTRY_VERIFY(m.item(QStringLiteral("systemHint")) && m.item(QStringLiteral("systemHint"))->isVisible());
    m.click(m.item(QStringLiteral("systemScanButton")));
    m.click(m.item(QStringLiteral("lanScanButton")));
    // Both running: both buttons disabled, each with its own busy label.
    QTRY_COMPARE(label("systemScanButton"), QStringLiteral("Yüklənir..."));
    QTRY_VERIFY(label("lanScanButton").startsWith(u"Axtarılır "));
    QVERIFY(!m.item(QStringLiteral("systemScanButton"))->isEnabled());
    QVERIFY(!m.item(QStringLiteral("lanScanButton"))->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(all("systemResult").size(), 2, 5000);
    qputenv("PATH", path);

    const QList<QQuickItem *> rows = all("systemResult");
    QVERIFY(WindowFixture::find(rows[0], QStringLiteral("resultDriver"))->isVisible());
    QCOMPARE(WindowFixture::text(WindowFixture::find(rows[0], QStringLiteral("resultDriver"))),
             QStringLiteral("Drayver: Generic / Text Only"));
    QVERIFY(!WindowFixture::find(rows[1], QStringLiteral("resultDriver"))->isVisible());
    QCOMPARE(rows[0]->property("tone").value<QColor>(), QColor(0x63, 0x66, 0xF1));
    QCOMPARE(rows[1]->property("tone").value<QColor>(), QColor(0x64, 0x74, 0x8B));
    QCOMPARE(rows[0]->property("iconName").toString(), QStringLiteral("usb"));
    QTRY_COMPARE(label("systemScanButton"), QStringLiteral("Printerləri tap"));
    QTRY_VERIFY_WITH_TIMEOUT(!m.hub->lanScanning(), 5000);
    QVERIFY(m.screenshot(QStringLiteral("discover-system")));
}

// A listing that found nothing says so, instead of the hint from before.
void TestCreateDiscover::systemListingFindsNone()
{
    if (!fakePowershellWorks)
        QSKIP(fakePowershellMissing);
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    QVERIFY(installFakePowershell(bin.path(), "#!/bin/sh\necho '[]'\n"));
    QVERIFY(m.open(plan));
    openSection("discover");
    QTRY_VERIFY(m.item(QStringLiteral("systemHint")) && m.item(QStringLiteral("systemHint"))->isVisible());
    const QString before = WindowFixture::text(WindowFixture::find(m.item(QStringLiteral("systemHint")), QStringLiteral("hintText")));
    QVERIFY(before.startsWith(QStringLiteral("Sistemdə quraşdırılmış printerlər")));
    m.click(m.item(QStringLiteral("systemScanButton")));
    QTRY_COMPARE_WITH_TIMEOUT(WindowFixture::text(WindowFixture::find(m.item(QStringLiteral("systemHint")), QStringLiteral("hintText"))),
                              QStringLiteral("Quraşdırılmış printer tapılmadı"), 5000);
    qputenv("PATH", path);
    QVERIFY(all("systemResult").isEmpty());
    QVERIFY(m.screenshot(QStringLiteral("discover-system-none")));
}

// PowerShell missing: once asked, the screen says there is no listing.
void TestCreateDiscover::powershellMissing()
{
    if (!NoPowershell::possible())
        QSKIP(NoPowershell::impossible);
    const NoPowershell none;
    QVERIFY(m.open(plan));
    openSection("discover");
    QTRY_VERIFY(m.item(QStringLiteral("systemScanButton")) && m.item(QStringLiteral("systemScanButton"))->isEnabled());
    m.click(m.item(QStringLiteral("systemScanButton")));
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(m.item(QStringLiteral("systemHint")), QStringLiteral("hintText"))),
                 QStringLiteral("Bu sistemdə quraşdırılmış printerlərin siyahısını almaq mümkün deyil."));
    QVERIFY(!m.item(QStringLiteral("systemScanButton"))->isEnabled());
    QVERIFY(m.screenshot(QStringLiteral("discover-powershell-missing")));
}

// A system without a listing says so, and offers no button to press.
void TestCreateDiscover::noSystemListing()
{
    QVERIFY(m.open(plan, true, {Discovery::SystemListingSource::Kind::none, {}}));
    openSection("discover");
    QTRY_VERIFY(m.item(QStringLiteral("systemHint")) && m.item(QStringLiteral("systemHint"))->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("systemHint"))),
             QStringLiteral("Bu sistemdə quraşdırılmış printerlərin siyahısını almaq mümkün deyil."));
    QVERIFY(!m.item(QStringLiteral("systemScanButton"))->isEnabled());
    QVERIFY(m.screenshot(QStringLiteral("discover-no-listing")));
}

// The keyboard's place is drawn apart from the choice: a dark ring, not the
// accent border and check mark of the selected card.
void TestCreateDiscover::focusedCardIsNotSelected()
{
    QVERIFY(m.open(plan));
    openSection("create");
    QQuickItem *lan = m.item(QStringLiteral("cardLan"));
    QQuickItem *usb = m.item(QStringLiteral("cardUsb"));
    QTRY_VERIFY(usb && usb->isVisible());
    usb->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem *ring = WindowFixture::find(usb, QStringLiteral("focusRing"));
    QTRY_VERIFY(ring->isVisible());
    const QColor selectedBorder = lan->property("border").value<QObject *>()->property("color").value<QColor>();
    const QColor focusedBorder = usb->property("border").value<QObject *>()->property("color").value<QColor>();
    QCOMPARE(selectedBorder, QColor(0x63, 0x66, 0xF1));
    QVERIFY(focusedBorder != selectedBorder);
    QVERIFY(ring->property("border").value<QObject *>()->property("color").value<QColor>() != selectedBorder);
    QVERIFY(!WindowFixture::find(usb, QStringLiteral("checkMark"))->isVisible());
    QVERIFY(m.screenshot(QStringLiteral("create-focus-not-selected")));
    // Space chooses it.
    QTest::keyClick(m.window, Qt::Key_Space);
    QTRY_VERIFY(WindowFixture::find(usb, QStringLiteral("checkMark"))->isVisible());
}

void TestCreateDiscover::noticesReadable_data()
{
    QTest::addColumn<QColor>("tone");
    QTest::newRow("ink (a copied target)") << QColor(0x0F, 0x17, 0x2A);
    QTest::newRow("success") << QColor(0x10, 0xB9, 0x81);
    QTest::newRow("danger") << QColor(0xEF, 0x44, 0x44);
    QTest::newRow("warning") << QColor(0xF5, 0x9E, 0x0B);
}

// Every colour a notice comes in carries text that reads on it as normal
// text must: at least 4.5:1.
void TestCreateDiscover::noticesReadable()
{
    QFETCH(QColor, tone);
    QVERIFY(m.open(plan));
    QQuickItem *notice = m.item(QStringLiteral("notice"));
    QVERIFY(QMetaObject::invokeMethod(notice, "show", Q_ARG(QVariant, QStringLiteral("Bildiriş")),
                                      Q_ARG(QVariant, tone), Q_ARG(QVariant, 2000), Q_ARG(QVariant, QString()),
                                      Q_ARG(QVariant, QVariant())));
    QTRY_VERIFY(notice->isVisible());
    const QColor ink = m.item(QStringLiteral("noticeText"))->property("color").value<QColor>();
    QVERIFY2(contrast(ink, tone) >= 4.5, qPrintable(ink.name() + QStringLiteral(" on ") + tone.name()));
}

void TestCreateDiscover::portsNamedInTexts_data()
{
    QTest::addColumn<quint16>("lanPort");
    QTest::addColumn<quint16>("bridgePort");
    QTest::addColumn<QString>("portMode");
    QTest::addColumn<QString>("ipMode");
    QTest::addColumn<QString>("ipTip");
    QTest::addColumn<QString>("lanCard");
    QTest::addColumn<QString>("usbCard");
    QTest::addColumn<QString>("usbInfo");
    QTest::addColumn<QString>("about");
    QTest::addColumn<QString>("bridgeUrl");
    // Nothing listens: no printer is made, and the bridge starts with the first USB one.
    QTest::newRow("default ports")
        << quint16(9100) << quint16(9555) << "Sadə: 127.0.0.1:9100, :9101, :9102 ... (eyni IP, fərqli port)"
        << "Real printerlər kimi: 127.0.0.2:9100, 127.0.0.3:9100 ... (eyni port, fərqli IP)"
        << "Hər biri ayrı IP, port 9100" << "TCP 9100 — POS network rejimi. Tam işlək."
        << "Spoolgate :9555 emulyasiyası — POS USB rejimi."
        << "Sistem USB emulyasiyasını (Spoolgate :9555) avtomatik qaldıracaq."
        << "POS → TCP 127.0.0.1:9100 (LAN) və ya HTTP :9555 (USB) → raw çap → bu proqram qəbul edib göstərir."
        << "http://127.0.0.1:9555";
    QTest::newRow("ports of the command line")
        << quint16(33100) << quint16(33555) << "Sadə: 127.0.0.1:33100, :33101, :33102 ... (eyni IP, fərqli port)"
        << "Real printerlər kimi: 127.0.0.2:33100, 127.0.0.3:33100 ... (eyni port, fərqli IP)"
        << "Hər biri ayrı IP, port 33100" << "TCP 33100 — POS network rejimi. Tam işlək."
        << "Spoolgate :33555 emulyasiyası — POS USB rejimi."
        << "Sistem USB emulyasiyasını (Spoolgate :33555) avtomatik qaldıracaq."
        << "POS → TCP 127.0.0.1:33100 (LAN) və ya HTTP :33555 (USB) → raw çap → bu proqram qəbul edib göstərir."
        << "http://127.0.0.1:33555";
}

void TestCreateDiscover::portsNamedInTexts()
{
    QFETCH(quint16, lanPort);
    QFETCH(quint16, bridgePort);
    QFETCH(QString, portMode);
    QFETCH(QString, ipMode);
    QFETCH(QString, ipTip);
    QFETCH(QString, lanCard);
    QFETCH(QString, usbCard);
    QFETCH(QString, usbInfo);
    QFETCH(QString, about);
    QFETCH(QString, bridgeUrl);
    QVERIFY(m.open(PortPlan{lanPort, bridgePort}, false));

    // The address bar shows once there are printers; its texts are read here without.
    openSection("printers");
    QTRY_VERIFY(m.item(QStringLiteral("addressExplanation")));
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("addressExplanation"))), portMode);
    QCOMPARE(m.item(QStringLiteral("segIp"))->property("tip").toString(), ipTip);
    m.hub->setAddressMode(AddressMode::ip);
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("addressExplanation"))), ipMode);
    m.hub->setAddressMode(AddressMode::port);

    openSection("create");
    QTRY_VERIFY(m.item(QStringLiteral("cardLan")));
    QCOMPARE(m.item(QStringLiteral("cardLan"))->property("description").toString(), lanCard);
    QCOMPARE(m.item(QStringLiteral("cardUsb"))->property("description").toString(), usbCard);
    // The bridge's address shows, ready to copy, before any USB printer exists.
    QVERIFY(!m.item(QStringLiteral("bridgeUrlRow"))->isVisible());
    m.click(m.item(QStringLiteral("cardUsb")));
    QTRY_COMPARE(WindowFixture::text(m.item(QStringLiteral("createInfo"))), usbInfo);
    QVERIFY(m.item(QStringLiteral("bridgeUrlRow"))->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("bridgeUrl"))), bridgeUrl);
    m.click(m.item(QStringLiteral("copyBridgeUrl")));
    QCOMPARE(QGuiApplication::clipboard()->text(), bridgeUrl);
    QTRY_COMPARE(m.item(QStringLiteral("copyBridgeUrl"))->property("label").toString(), QStringLiteral("Kopyalandı"));
    QVERIFY(m.screenshot(QStringLiteral("create-usb-bridge-url")));

    QObject *aboutDialog = m.window->findChild<QObject *>(QStringLiteral("aboutDialog"));
    auto *howItWorks = qobject_cast<QQuickItem *>(aboutDialog->findChild<QObject *>(QStringLiteral("howItWorks")));
    QVERIFY(howItWorks);
    QCOMPARE(howItWorks->property("value").toString(), about);
}

QTEST_MAIN(TestCreateDiscover)
#include "tst_create_discover.moc"
