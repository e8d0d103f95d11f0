#include <nlohmann/json.hpp>
#include "hub_notes.h"
#include "hub_view.h"
#include <QFile>
#include <QTemporaryDir>
#include "journal_filter_model.h"
#include "journal_model.h"
#include "test_client.h"
#include "window_fixture.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDateTime>
#include <QFont>
#include <QMap>
#include <QGuiApplication>
#include <QLineF>
#include <QSignalSpy>
#include <QTest>

namespace {

const PortPlan plan{19740, 19795};

} // namespace

class TestJournalScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m.open(plan));
        m.click(m.item(QStringLiteral("nav_journal")));
        QTRY_VERIFY(m.item(QStringLiteral("journalList")));
    }
    void cleanup() { m.close(); }
    void emptyJournal();
    void filtersAndClear();
    void newPrintsInsertAtTheTop();
    void expandedEntry();
    void printerFilter();
    void bytesSavedResentExported();
    void actionRowHoldsStill();

private:
    QString stat(const char *name) const
    {
        return WindowFixture::text(WindowFixture::find(m.item(QLatin1String(name)), QStringLiteral("statValue")));
    }
    QAbstractItemModel *model() const
    {
        return qvariant_cast<QAbstractItemModel *>(m.item(QStringLiteral("journalList"))->property("model"));
    }
    // The journal's rows as shown, newest at the top.
    QList<QQuickItem *> rows() const { return shown("rowHeader"); }
    QList<QQuickItem *> shown(const char *name) const
    {
        return itemsAsShown(m.item(QStringLiteral("journalList")), QLatin1String(name));
    }
    void lanPrint(const QByteArray &bytes)
    {
        TestClient client(QStringLiteral("127.0.0.1"), plan.lanBasePort);
        QVERIFY(client.send(bytes));
        client.close();
        const int before = m.hub->jobCount();
        QTRY_COMPARE(m.hub->jobCount(), before + 1);
    }

    WindowFixture m;
};

void TestJournalScreen::emptyJournal()
{
    QCOMPARE(stat("statTotal"), QStringLiteral("0"));
    QCOMPARE(stat("statOk"), QStringLiteral("0"));
    QCOMPARE(stat("statFail"), QStringLiteral("0"));
    QCOMPARE(stat("statPrinters"), QStringLiteral("2"));
    QVERIFY(!m.item(QStringLiteral("clearJournal"))->isVisible());
    QVERIFY(m.item(QStringLiteral("journalEmpty"))->isVisible());
    QCOMPARE(m.item(QStringLiteral("journalEmpty"))->property("title").toString(), QStringLiteral("Jurnal boşdur"));
    QVERIFY(m.screenshot(QStringLiteral("journal-empty")));
}

void TestJournalScreen::filtersAndClear()
{
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m.hub->testPrint(3);
    QTRY_COMPARE(stat("statTotal"), QStringLiteral("1"));
    QTRY_COMPARE(model()->rowCount(), 1);

    // Filters that hide every entry say so, and offer to show them again.
    QQuickItem *empty = m.item(QStringLiteral("journalEmpty"));
    m.click(m.item(QStringLiteral("seg_err")));
    QTRY_COMPARE(model()->rowCount(), 0);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->property("title").toString(), QStringLiteral("Filtrə uyğun çap yoxdur"));
    QVERIFY(m.item(QStringLiteral("clearJournal"))->isVisible());
    QCOMPARE(stat("statTotal"), QStringLiteral("1"));
    QVERIFY(m.screenshot(QStringLiteral("journal-filtered-empty")));
    m.click(m.item(QStringLiteral("resetFilters")));
    QTRY_COMPARE(model()->rowCount(), 1);
    QVERIFY(m.item(QStringLiteral("seg_all"))->property("selected").toBool());

    // The clear is at once; its notice puts everything back.
    m.click(m.item(QStringLiteral("seg_ok")));
    QTRY_COMPARE(model()->rowCount(), 1);
    // The export button has come back beside it: let the toolbar lay out.
    QTRY_VERIFY(m.item(QStringLiteral("clearJournal"))->mapToScene({}).x() + m.item(QStringLiteral("clearJournal"))->width()
                <= m.item(QStringLiteral("exportJournal"))->mapToScene({}).x());
    m.click(m.item(QStringLiteral("clearJournal")));
    QTRY_COMPARE(model()->rowCount(), 0);
    QCOMPARE(m.hub->jobCount(), 0);
    QCOMPARE(stat("statTotal"), QStringLiteral("0"));
    QCOMPARE(stat("statPrinters"), QStringLiteral("3"));
    QVERIFY(!m.item(QStringLiteral("clearJournal"))->isVisible());
    QCOMPARE(empty->property("title").toString(), QStringLiteral("Jurnal boşdur"));
    QQuickItem *undo = m.item(QStringLiteral("noticeAction"));
    QTRY_VERIFY(undo->isVisible());
    QCOMPARE(WindowFixture::text(m.item(QStringLiteral("noticeText"))), QStringLiteral("1 çap silindi"));
    QCOMPARE(WindowFixture::text(undo), QStringLiteral("Geri qaytar"));
    QVERIFY(m.screenshot(QStringLiteral("journal-cleared-undo")));
    // The notice stays when the user moves on, and still puts the journal back.
    m.click(m.item(QStringLiteral("nav_printers")));
    QTRY_VERIFY(!m.item(QStringLiteral("journalList")));
    QVERIFY(undo->isVisible());
    m.click(undo);
    QTRY_COMPARE(m.hub->jobCount(), 1);
    m.click(m.item(QStringLiteral("nav_journal")));
    QTRY_VERIFY(m.item(QStringLiteral("journalList")));
    QTRY_COMPARE(model()->rowCount(), 1);
    QTRY_COMPARE(stat("statTotal"), QStringLiteral("1"));
    QVERIFY(!m.item(QStringLiteral("notice"))->isVisible());
    QVERIFY(m.item(QStringLiteral("clearJournal"))->isVisible());
}

void TestJournalScreen::newPrintsInsertAtTheTop()
{
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m.hub->testPrint(3);
    QTRY_COMPARE(model()->rowCount(), 1);
    QSignalSpy resets(model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model(), &QAbstractItemModel::rowsInserted);
    m.hub->setMode(3, PrinterMode::offline);
    m.hub->testPrint(3);
    QTRY_COMPARE(model()->rowCount(), 2);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(inserts.first().at(1).toInt(), 0);
    QCOMPARE(model()->index(0, 0).data(JournalModel::SummaryRole).toString(), QStringLiteral("Offline — çap rədd"));
    QCOMPARE(stat("statFail"), QStringLiteral("1"));
}

void TestJournalScreen::expandedEntry()
{
    m.hub->createPrinter(QStringLiteral("usb"), 80, PrinterType::usb);
    m.hub->testPrint(3); // a USB test print: recorded without bytes, so no dump
    lanPrint(QByteArray("\x1d" "k\x04" "123\x00\n", 8) + QByteArray("\x1dV\x01", 3)); // a bar code, a cut
    m.hub->testPrint(1);
    QTRY_COMPARE(m.hub->jobCount(), 3);
    QTRY_COMPARE(rows().size(), 3);

    // Newest first: the LAN sample (with its dump), then the bar code print, then the USB sample.
    const QList<QQuickItem *> bytes = shown("rowBytes");
    QCOMPARE(bytes.size(), 3);
    QCOMPARE(WindowFixture::text(bytes[0]), QStringLiteral("1187 bayt"));
    QCOMPARE(WindowFixture::text(bytes[2]), QStringLiteral("0 bayt"));
    const QList<QQuickItem *> headers = rows();
    for (QQuickItem *header : headers)
        m.click(header);
    const auto all = [this](const char *name) { return shown(name); };
    QTRY_COMPARE(all("rowInfo").size(), 3);
    const QList<QQuickItem *> infos = all("rowInfo");
    QTRY_VERIFY(infos[0]->isVisible());
    QCOMPARE(WindowFixture::text(infos[0]), QStringLiteral("13 sətir · kağız kəsildi ✂"));
    QCOMPARE(WindowFixture::text(infos[1]), QStringLiteral("1 sətir · kağız kəsildi ✂"));

    const QList<QQuickItem *> hexButtons = all("hexButton");
    QCOMPARE(hexButtons.size(), 3);
    QVERIFY(hexButtons[0]->isVisible());
    QVERIFY(!hexButtons[2]->isVisible()); // a print recorded without bytes has no dump
    const QList<QQuickItem *> pills = all("notePill");
    QCOMPARE(pills.size(), 1);
    QCOMPARE(pills[0]->property("text").toString(), QStringLiteral("Barkod"));

    QCOMPARE(WindowFixture::text(hexButtons[0]), QStringLiteral("Hex bax"));
    m.click(hexButtons[0]);
    QTRY_COMPARE(WindowFixture::text(hexButtons[0]), QStringLiteral("Hex gizlət"));
    const QList<QQuickItem *> hexTexts = all("hexText");
    QVERIFY(!hexTexts.isEmpty());
    QVERIFY(WindowFixture::text(hexTexts[0]).startsWith(u"0000  1b 40 1b 61 01 1d 21 11 44 49 56 49 52 41 0a"));
    QVERIFY(hexTexts[0]->property("selectByMouse").toBool());
    QVERIFY(m.screenshot(QStringLiteral("journal-expanded")));

    // To the millisecond, which tells apart prints of one second.
    const QList<QQuickItem *> times = all("rowPreciseTime");
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(m.hub->jobs().first().time().time_since_epoch()).count();
    QCOMPARE(WindowFixture::text(times[0]),
             QStringLiteral("Vaxt: ") + QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz")));

    // The dump's menu: select all, then copy.
    const auto rightClick = [&](QQuickItem *item) {
        const QPointF at = item->mapToScene(QPointF(20, 8));
        QTest::mouseClick(m.window, Qt::RightButton, {}, at.toPoint());
    };
    QObject *menu = hexTexts[0]->findChild<QObject *>(QStringLiteral("hexMenu"));
    QVERIFY(menu);
    rightClick(hexTexts[0]);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::qWait(300); // the menu takes clicks once its transition is done
    QVERIFY(m.screenshot(QStringLiteral("journal-hex-menu")));
    // Where the click was, not in a corner of the window.
    QQuickItem *first = WindowFixture::find(m.window->contentItem(), QStringLiteral("hexCopy"));
    const QPointF clicked = hexTexts[0]->mapToScene(QPointF(20, 8));
    QVERIFY(QLineF(first->mapToScene(QPointF(0, 0)), clicked).length() < 40);
    m.click(WindowFixture::find(m.window->contentItem(), QStringLiteral("hexSelectAll")));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(hexTexts[0]->property("selectedText").toString(), WindowFixture::text(hexTexts[0]));
    rightClick(hexTexts[0]);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::qWait(300);
    m.click(WindowFixture::find(m.window->contentItem(), QStringLiteral("hexCopy")));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), WindowFixture::text(hexTexts[0]));
}

void TestJournalScreen::printerFilter()
{
    m.hub->testPrint(1);
    m.hub->testPrint(2);
    QTRY_COMPARE(m.hub->jobCount(), 2);
    QTRY_COMPARE(model()->rowCount(), 2);
    QObject *combo = m.item(QStringLiteral("printerFilter"));
    QCOMPARE(combo->property("count").toInt(), 3);
    QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Bütün printerlər"));

    auto *journal = qobject_cast<JournalFilterModel *>(model());
    QVERIFY(journal);
    journal->setPrinterId(2);
    QCOMPARE(model()->rowCount(), 1);
    QTRY_COMPARE(combo->property("displayText").toString(), QStringLiteral("Mətbəx printeri"));
    // Entries of a deleted printer stay, under every printer.
    m.hub->deletePrinter(2);
    QTRY_COMPARE(combo->property("count").toInt(), 2);
    QCOMPARE(model()->rowCount(), 1);
    journal->setPrinterId(0);
    QCOMPARE(model()->rowCount(), 2);
}

// An open entry saves its bytes as they came and sends them again to a
// printer of its kind; the toolbar exports what the filters show.
void TestJournalScreen::bytesSavedResentExported()
{
    const QByteArray print("\x1b@Stol 4\nPlov\n\x1dV\x01", 17);
    lanPrint(print);
    QTRY_COMPARE(rows().size(), 1);
    m.click(rows().first());
    QList<QQuickItem *> found;
    WindowFixture::findAll(m.item(QStringLiteral("journalList")), QStringLiteral("resendButton"), found);
    QCOMPARE(found.size(), 1);
    QTRY_VERIFY(found.first()->isVisible());
    QVERIFY(m.screenshot(QStringLiteral("journal-entry-actions")));

    auto *view = m.window->property("view").value<HubView *>();
    QVERIFY(view);
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("print.bin"));
    const qint64 seq = m.hub->jobs().first().seq();
    QVERIFY(view->saveRaw(seq, QUrl::fromLocalFile(saved)));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), print);
    // The LAN entry's printers to send it to: the two LAN printers.
    QCOMPARE(view->resendTargets(seq).size(), 2);

    m.click(found.first());
    QQuickItem *target = nullptr;
    QTRY_VERIFY((target = WindowFixture::find(m.window->contentItem(), QStringLiteral("resendTo_2"))));
    QTRY_VERIFY(target->isVisible());
    // The menu opens with a transition; its item takes clicks once it is in place.
    QTest::qWait(300);
    m.click(target);
    QTRY_COMPARE(m.hub->jobCount(), 2);
    const PrintJob again = m.hub->jobs().first();
    QCOMPARE(again.printerId(), 2);
    QCOMPARE(again.raw(), print);
    QCOMPARE(lineTexts(again), lineTexts(m.hub->jobs().last()));

    const QString exported = folder.filePath(QStringLiteral("journal.jsonl"));
    QVERIFY(view->exportJournal(QUrl::fromLocalFile(exported), QStringLiteral("all"), 2));
    QFile lines(exported);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = lines.readAll().trimmed().split('\n');
    QCOMPARE(written.size(), 1);
    const auto entry = nlohmann::json::parse(written.first().toStdString());
    QCOMPARE(entry["printerId"].get<qint64>(), 2);
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(entry["raw"].get<std::string>())), print);
}

// An opened entry's actions: one text size, one look, and feedback that
// moves nothing beside it.
void TestJournalScreen::actionRowHoldsStill()
{
    lanPrint(QByteArray("\x1b@Stol 4\nPlov\n\x1dV\x01", 17));
    QTRY_COMPARE(rows().size(), 1);
    m.click(rows().first());
    QQuickItem *list = m.item(QStringLiteral("journalList"));
    QQuickItem *copy = WindowFixture::find(list, QStringLiteral("copyText"));
    QTRY_VERIFY(copy && copy->isVisible());
    QTest::qWait(50); // the layouts settle at the next frame
    const QStringList actions{QStringLiteral("savePng"), QStringLiteral("copyText"), QStringLiteral("saveRaw"),
                              QStringLiteral("resendButton"), QStringLiteral("hexButton")};
    const qreal infoSize = WindowFixture::find(list, QStringLiteral("rowInfo"))->property("font").value<QFont>().pointSizeF();
    QMap<QString, QPointF> before;
    for (const QString &name : actions) {
        QQuickItem *action = WindowFixture::find(list, name);
        QVERIFY2(!action->property("outlined").toBool(), qPrintable(name));
        const QFont font = WindowFixture::find(action, QStringLiteral("actionLabel"))->property("font").value<QFont>();
        QCOMPARE(font.pointSizeF(), infoSize);
        before[name] = action->mapToScene(QPointF(0, 0));
    }
    m.click(copy);
    QTRY_COMPARE(WindowFixture::text(WindowFixture::find(copy, QStringLiteral("actionLabel"))), QStringLiteral("Kopyalandı ✓"));
    for (const QString &name : actions)
        QCOMPARE(WindowFixture::find(list, name)->mapToScene(QPointF(0, 0)), before[name]);
    QTRY_COMPARE_WITH_TIMEOUT(WindowFixture::text(WindowFixture::find(copy, QStringLiteral("actionLabel"))),
                              QStringLiteral("Mətni kopyala"), 5000);
}

QTEST_MAIN(TestJournalScreen)
#include "tst_journal_screen.moc"
