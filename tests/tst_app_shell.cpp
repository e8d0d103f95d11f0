#include "printer_hub.h"
#include "ui_setup.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

const PortPlan plan{19700, 19755};

// Searches the visual tree, which also holds what Repeaters and Loaders create.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void opensOnFakePrinters();
    void navigation();
    void counters();
    void bridgeBox();
    void dialogs();

private:
    QQuickItem *item(const char *name) const
    {
        return findItem(m_window->contentItem(), QLatin1String(name));
    }
    QString text(QQuickItem *item) const { return item ? item->property("text").toString() : QString(); }
    QQuickItem *badge(const char *nav) const
    {
        QQuickItem *navItem = item(nav);
        return findItem(navItem, QStringLiteral("navBadge"));
    }
    void click(QQuickItem *target)
    {
        QVERIFY(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    void screenshot(const QString &name)
    {
        QTest::qWait(50); // canvases paint a frame after they were asked to
        QDir().mkpath(QStringLiteral(QUILLET_SCREENSHOT_DIR));
        QVERIFY(m_window->grabWindow().save(QStringLiteral(QUILLET_SCREENSHOT_DIR "/%1.png").arg(name)));
    }

    std::unique_ptr<PrinterHub> m_hub;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void TestAppShell::init()
{
    m_hub = std::make_unique<PrinterHub>(plan);
    m_hub->init();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    QVERIFY(loadWindow(*m_engine, *m_hub));
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestAppShell::cleanup()
{
    m_engine.reset();
    m_hub.reset();
}

void TestAppShell::opensOnFakePrinters()
{
    QCOMPARE(m_window->title(), QStringLiteral("Brelmont Quillet"));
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
    m_hub->deletePrinter(1);
    QCOMPARE(text(findItem(badge("nav_printers"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m_hub->deletePrinter(2);
    QVERIFY(!badge("nav_printers")->isVisible());

    QVERIFY(!badge("nav_journal")->isVisible());
    QVERIFY(!badge("nav_create")->isVisible());
    m_hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m_hub->testPrint(3);
    QVERIFY(badge("nav_journal")->isVisible());
    QCOMPARE(text(findItem(badge("nav_journal"), QStringLiteral("navBadgeText"))), QStringLiteral("1"));
    m_hub->clearJobs();
    QVERIFY(!badge("nav_journal")->isVisible());
}

void TestAppShell::bridgeBox()
{
    QQuickItem *box = item("bridgeBox");
    QVERIFY(box);
    QVERIFY(!box->isVisible());
    m_hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    QVERIFY(box->isVisible());
    QCOMPARE(text(item("bridgeStatus")), QStringLiteral("Aktiv — :19755 (USB emulyasiyası)"));
    QCOMPARE(box->property("tone").value<QColor>(), QColor(0x10, 0xB9, 0x81));
    screenshot(QStringLiteral("shell-bridge"));
    m_hub->deletePrinter(3);
    QVERIFY(!box->isVisible());
}

void TestAppShell::dialogs()
{
    QObject *about = m_window->findChild<QObject *>(QStringLiteral("aboutDialog"));
    QObject *contact = m_window->findChild<QObject *>(QStringLiteral("contactDialog"));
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

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
