#include "hub_view.h"
#include "journal_model.h"
#include "printer_list_model.h"
#include "window_fixture.h"

#include <QQmlComponent>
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
    void sharedControls();
    void refreshOncePerFrame();
    void modesFromQml();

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
    QTRY_VERIFY(badge("nav_printers")->isVisible());
    QTRY_COMPARE(text(findItem(badge("nav_printers"), QStringLiteral("navBadgeText"))), QStringLiteral("2"));
    m.hub->deletePrinter(1);
    QTRY_COMPARE(text(findItem(badge("nav_printers"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m.hub->deletePrinter(2);
    QTRY_VERIFY(!badge("nav_printers")->isVisible());

    QTRY_VERIFY(!badge("nav_journal")->isVisible());
    QTRY_VERIFY(!badge("nav_create")->isVisible());
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m.hub->testPrint(3);
    QTRY_VERIFY(badge("nav_journal")->isVisible());
    QTRY_COMPARE(text(findItem(badge("nav_journal"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m.hub->clearJobs();
    QTRY_VERIFY(!badge("nav_journal")->isVisible());
}

void TestAppShell::bridgeBox()
{
    QQuickItem *box = item("bridgeBox");
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(text(item("bridgeStatus")), QStringLiteral("Aktiv — :19755 (USB emulyasiyası)"));
    QCOMPARE(box->property("tone").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    screenshot(QStringLiteral("shell-bridge"));
    m.hub->deletePrinter(3);
    QTRY_VERIFY(!box->isVisible());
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

void TestAppShell::sharedControls()
{
    QQmlComponent component(m.engine.get());
    component.setData("import QtQuick\n"
                      "Item {\n"
                      "  property var styles: [0, 1, 2, 3, 4].map(mode => Theme.statusStyleFor(mode))\n"
                      "  Pill { objectName: 'plain'; text: 'Barkod'; color: 'red'; background: 'white' }\n"
                      "  Pill { objectName: 'dotted'; text: 'Onlayn'; color: 'red'; background: 'white'; dot: true }\n"
                      "  SectionTitle { objectName: 'title'; title: 'Printerlər'; count: 0 }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/Quillet/SharedControlsCheck.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *item = qobject_cast<QQuickItem *>(root.get());

    // Without the dot the text starts the row, with no gap before it.
    QCOMPARE(findItem(findItem(item, QStringLiteral("plain")), QStringLiteral("pillText"))->x(), 0.0);
    QVERIFY(findItem(findItem(item, QStringLiteral("dotted")), QStringLiteral("pillText"))->x() >= 13.0);
    QCOMPARE(text(findItem(findItem(item, QStringLiteral("title")), QStringLiteral("sectionCount"))), QStringLiteral("0"));

    const QVariantList styles = root->property("styles").toList();
    QStringList labels;
    for (const QVariant &style : styles)
        labels.append(style.toMap().value(QStringLiteral("label")).toString());
    QCOMPARE(labels, (QStringList{"Onlayn", "Offline", "Qır (xəta)", "Yavaş", "Port xətası"}));
    const auto colour = [&](int mode) { return styles[mode].toMap().value(QStringLiteral("color")).value<QColor>(); };
    QCOMPARE(colour(0), QColor(0x10, 0xB9, 0x81));
    QCOMPARE(colour(2), QColor(0xEF, 0x44, 0x44));
    QCOMPARE(colour(4), colour(2)); // drop and error share the danger colours
    QCOMPARE(colour(3), QColor(0xF5, 0x9E, 0x0B));
}

void TestAppShell::refreshOncePerFrame()
{
    auto *view = m.window->property("view").value<HubView *>();
    QVERIFY(view);
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    QTest::qWait(50);
    // 100 prints within one turn of the loop reach the lists once.
    QSignalSpy refreshes(view->journal(), &QAbstractItemModel::rowsInserted);
    QSignalSpy printerRefreshes(view->printers(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 100; ++i)
        m.hub->testPrint(3);
    QTRY_COMPARE(refreshes.count(), 1);
    QTest::qWait(50);
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(refreshes.first().at(2).toInt(), 99);
    QCOMPARE(printerRefreshes.count(), 1);
    QTRY_COMPARE(text(findItem(badge("nav_journal"), QStringLiteral("navBadgeText"))), QStringLiteral("100"));
}

void TestAppShell::modesFromQml()
{
    // Modes and types cross from QML as their numbers.
    QQmlComponent component(m.engine.get());
    component.setData("import QtQuick\nQtObject { required property var hub\n"
                      "  Component.onCompleted: { hub.setMode(1, 3); hub.createPrinter('q', 58, 1) } }",
                      QUrl(QStringLiteral("qrc:/Quillet/ModesCheck.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"hub", QVariant::fromValue(m.hub.get())}}));
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(m.hub->printer(1)->mode, PrinterMode::slow);
    QCOMPARE(m.hub->printer(3)->type, PrinterType::usb);
    QCOMPARE(m.hub->printer(3)->paperMm, 58);
}

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
