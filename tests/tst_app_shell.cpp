#include "window_fixture.h"

#include <QSignalSpy>

namespace {

const PortPlan plan{19700, 19755};

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m.open(plan)); }
    void cleanup() { m.close(); }
    void opensOnFakePrinters();
    void navigation();
    void counters();
    void bridgeBox();
    void dialogs();
    void everySection();

private:
    QQuickItem *item(const char *name) const { return m.item(QLatin1String(name)); }
    static QString text(QQuickItem *item) { return WindowFixture::text(item); }
    QQuickItem *badge(const char *nav) const { return WindowFixture::find(item(nav), QStringLiteral("navBadge")); }
    static QQuickItem *findItem(QQuickItem *root, const QString &name) { return WindowFixture::find(root, name); }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        m.click(target);
    }
    void screenshot(const QString &name) { QVERIFY(m.screenshot(name)); }

    WindowFixture m;
};

void TestAppShell::opensOnFakePrinters()
{
    QCOMPARE(m.window->title(), QStringLiteral("Brelmont Quillet"));
    QCOMPARE(text(item("topTitle")), QStringLiteral("Saxta Printerlər"));
    QCOMPARE(text(item("topSubtitle")), QStringLiteral("Yaradılmış printerlərin siyahısı və idarəsi"));
    QVERIFY(item("sidebar"));
    QCOMPARE(item("sidebar")->width(), 272.0);
    screenshot(QStringLiteral("shell"));
}

void TestAppShell::navigation()
{
    const QList<QPair<const char *, QString>> sections{
        {"nav_create", QStringLiteral("Yeni Printer Yarad")}, {"nav_screens", QStringLiteral("Printer Ekranı")},
        {"nav_journal", QStringLiteral("Jurnal")},           {"nav_discover", QStringLiteral("Kəşf et")},
        {"nav_printers", QStringLiteral("Saxta Printerlər")}};
    for (const auto &[nav, title] : sections) {
        click(item(nav));
        QCOMPARE(text(item("topTitle")), title);
        QCOMPARE(item(nav)->property("label").toString(), title);
        QVERIFY(item(nav)->property("selected").toBool());
    }
    click(item("nav_printers")); // the section already shown
    QCOMPARE(text(item("topTitle")), QStringLiteral("Saxta Printerlər"));
}

void TestAppShell::counters()
{
    QVERIFY(badge("nav_printers")->isVisible());
    QCOMPARE(text(findItem(badge("nav_printers"), QStringLiteral("navBadgeText"))), QStringLiteral("2"));
    m.hub->deletePrinter(1);
    QCOMPARE(text(findItem(badge("nav_printers"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m.hub->deletePrinter(2);
    QVERIFY(!badge("nav_printers")->isVisible());

    QVERIFY(!badge("nav_journal")->isVisible());
    QVERIFY(!badge("nav_create")->isVisible());
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m.hub->testPrint(3);
    QVERIFY(badge("nav_journal")->isVisible());
    QCOMPARE(text(findItem(badge("nav_journal"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m.hub->clearJobs();
    QVERIFY(!badge("nav_journal")->isVisible());
}

void TestAppShell::bridgeBox()
{
    QQuickItem *box = item("bridgeBox");
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    QVERIFY(box->isVisible());
    QCOMPARE(text(item("bridgeStatus")), QStringLiteral("Aktiv — :19755 (USB emulyasiyası)"));
    QCOMPARE(box->property("tone").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    screenshot(QStringLiteral("shell-bridge"));
    m.hub->deletePrinter(3);
    QVERIFY(!box->isVisible());
}

void TestAppShell::dialogs()
{
    QObject *about = m.window->findChild<QObject *>(QStringLiteral("aboutDialog"));
    QObject *contact = m.window->findChild<QObject *>(QStringLiteral("contactDialog"));
    QVERIFY(about && contact);
    click(item("aboutButton"));
    QTRY_VERIFY(about->property("opened").toBool());
    screenshot(QStringLiteral("about"));
    QMetaObject::invokeMethod(about, "close");
    QTRY_VERIFY(!about->property("visible").toBool());

    click(item("contactButton"));
    QTRY_VERIFY(contact->property("opened").toBool());
    QStringList texts;
    for (QQuickItem *child : contact->findChildren<QQuickItem *>())
        texts.append(child->property("text").toString());
    QVERIFY(texts.contains(QStringLiteral("E-POÇT")));
    QVERIFY(texts.contains(QStringLiteral("DƏSTƏK")));
    QVERIFY(texts.contains(QStringLiteral("7/24 texniki dəstək")));
    QVERIFY(texts.contains(QStringLiteral("support@brelmont.example")));
    screenshot(QStringLiteral("contact"));
    QQuickItem *close = nullptr;
    for (QQuickItem *child : contact->findChildren<QQuickItem *>()) {
        if (child->objectName() == u"dialogClose")
            close = child;
    }
    click(close);
    QTRY_VERIFY(!contact->property("visible").toBool());
}

void TestAppShell::everySection()
{
    m.hub->createPrinter(QStringLiteral("USB"), 58, PrinterType::usb);
    m.hub->testPrint(1);
    m.hub->testPrint(3);
    for (const char *section : {"create", "printers", "screens", "journal", "discover"}) {
        click(m.item(QStringLiteral("nav_%1").arg(QLatin1String(section))));
        QTest::qWait(50);
        screenshot(QStringLiteral("section-%1").arg(QLatin1String(section)));
    }
}

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
