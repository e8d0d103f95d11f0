// The window's list models on a hub of their own, each watched by Qt's model
// tester, which fails the test at the first broken promise of the model API.

#include "journal_filter_model.h"
#include "journal_model.h"
#include "hub/printer_hub.h"
#include "printer_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const PortPlan plan{19760, 19785};

// The sequence numbers of the journal as a model lists it, top first.
QList<qint64> seqsOf(const QAbstractItemModel &model)
{
    QList<qint64> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row, 0).data(JournalModel::SeqRole).toLongLong());
    return out;
}

QList<qint64> hubSeqs(const PrinterHub &hub)
{
    QList<qint64> out;
    for (const PrintJob &job : hub.jobs())
        out.append(job.seq());
    return out;
}

} // namespace

class TestUiModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_hub = std::make_unique<PrinterHub>(plan);
        m_hub->init();
        m_hub->createPrinter(QStringLiteral("Bar USB"), 58, PrinterType::usb);
        m_hub->createPrinter(QStringLiteral("Zal USB"), 80, PrinterType::usb);
    }
    void cleanup() { m_hub.reset(); }
    void journalFollowsTheHub();
    void journalFilters_data();
    void journalFilters();
    void printerList();

private:
    std::unique_ptr<PrinterHub> m_hub;
};

// New entries arrive at the top once a frame, entries the journal let go of
// leave at the bottom, clearing empties the list.
void TestUiModels::journalFollowsTheHub()
{
    m_hub->testPrint(3);
    JournalModel journal(m_hub.get());
    QAbstractItemModelTester tester(&journal, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(journal.rowCount(), 1);

    QSignalSpy inserted(&journal, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&journal, &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 5; ++i)
        m_hub->testPrint(3 + i % 2);
    QCOMPARE(journal.rowCount(), 1); // not before the frame
    QTRY_COMPARE(journal.rowCount(), 6);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(seqsOf(journal), hubSeqs(*m_hub));

    // A journal that holds two of these entries keeps the newest two.
    HubLimits tight = m_hub->limits();
    const qint64 entry = m_hub->journalMemory() / m_hub->jobCount();
    tight.journalBytes = entry * 2 + entry / 2;
    m_hub->setLimits(tight);
    m_hub->testPrint(4);
    m_hub->testPrint(3);
    QTRY_COMPARE(journal.rowCount(), m_hub->jobCount());
    QVERIFY(m_hub->jobCount() <= 3);
    QVERIFY(removed.count() >= 1);
    QCOMPARE(seqsOf(journal), hubSeqs(*m_hub));
    QCOMPARE(journal.index(0, 0).data(JournalModel::PrinterIdRole).toLongLong(), 3);

    // Cleared, then printed to within one frame: only the new entry.
    m_hub->clearJobs();
    QCOMPARE(journal.rowCount(), 0);
    m_hub->testPrint(4);
    QTRY_COMPARE(journal.rowCount(), 1);
    QCOMPARE(seqsOf(journal), hubSeqs(*m_hub));
}

void TestUiModels::journalFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<qint64>("printerId");
    QTest::newRow("everything") << QStringLiteral("all") << qint64(0);
    QTest::newRow("succeeded") << QStringLiteral("ok") << qint64(0);
    QTest::newRow("failed") << QStringLiteral("err") << qint64(0);
    QTest::newRow("one printer") << QStringLiteral("all") << qint64(4);
    QTest::newRow("one printer's failures") << QStringLiteral("err") << qint64(3);
}

// A filter keeps what it accepts, in the journal's order, before and after
// new entries arrive.
void TestUiModels::journalFilters()
{
    QFETCH(QString, filter);
    QFETCH(qint64, printerId);
    JournalModel journal(m_hub.get());
    JournalFilterModel filtered;
    filtered.setSourceModel(&journal);
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto print = [this] {
        m_hub->testPrint(3);
        m_hub->setMode(3, PrinterMode::offline);
        m_hub->testPrint(3);
        m_hub->setMode(3, PrinterMode::online);
        m_hub->testPrint(4);
    };
    print();
    QTRY_COMPARE(journal.rowCount(), 3);
    QSignalSpy counted(&filtered, &JournalFilterModel::countChanged);
    filtered.setFilter(filter);
    filtered.setPrinterId(printerId);
    print();
    QTRY_COMPARE(journal.rowCount(), 6);

    QList<qint64> expected;
    for (const PrintJob &job : m_hub->jobs()) {
        const bool wanted = filter == u"all" || (filter == u"ok") == job.ok();
        if (wanted && (printerId == 0 || job.printerId() == printerId))
            expected.append(job.seq());
    }
    QCOMPARE(seqsOf(filtered), expected);
    QCOMPARE(filtered.count(), expected.size());
    QVERIFY(counted.count() >= 1);
}

// One row per printer, in id order, whose values follow the hub once a frame.
void TestUiModels::printerList()
{
    PrinterListModel printers(m_hub.get());
    QAbstractItemModelTester tester(&printers, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(printers.rowCount(), 4);
    const auto value = [&printers](int row, PrinterListModel::Role role) { return printers.index(row).data(role); };
    QCOMPARE(value(0, PrinterListModel::LabelRole).toString(), QStringLiteral("Kassa printeri"));
    QCOMPARE(value(2, PrinterListModel::TypeRole).value<PrinterType>(), PrinterType::usb);
    QCOMPARE(value(2, PrinterListModel::PaperMmRole).toLongLong(), 58);
    QCOMPARE(value(2, PrinterListModel::TargetRole).toString(), QStringLiteral("usb:fake:3"));
    QVERIFY(value(2, PrinterListModel::LastJobRole).toMap().isEmpty());

    QSignalSpy changed(&printers, &QAbstractItemModel::dataChanged);
    m_hub->rename(3, QStringLiteral("Bar"));
    m_hub->setMode(3, PrinterMode::offline);
    m_hub->testPrint(3);
    m_hub->testPrint(3);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(value(2, PrinterListModel::LabelRole).toString(), QStringLiteral("Bar"));
    QCOMPARE(value(2, PrinterListModel::ModeRole).value<PrinterMode>(), PrinterMode::offline);
    QCOMPARE(value(2, PrinterListModel::TicketCountRole).toLongLong(), 2);
    QCOMPARE(value(2, PrinterListModel::JobCountRole).toInt(), 2);
    const QVariantMap last = value(2, PrinterListModel::LastJobRole).toMap();
    QCOMPARE(last.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(last.value(QStringLiteral("note")).toString(), QStringLiteral("Offline — çap rədd"));
    QVERIFY(last.value(QStringLiteral("fresh")).toBool());

    m_hub->deletePrinter(2);
    QCOMPARE(printers.rowCount(), 3);
    QCOMPARE(value(1, PrinterListModel::IdRole).toLongLong(), 3);
    m_hub->createPrinter(QStringLiteral("Yeni"), 80, PrinterType::lan);
    QCOMPARE(printers.rowCount(), 4);
    QCOMPARE(value(3, PrinterListModel::LabelRole).toString(), QStringLiteral("Yeni"));

    // Clearing the journal leaves the printers' own tallies.
    m_hub->clearJobs();
    QTRY_COMPARE(value(1, PrinterListModel::JobCountRole).toInt(), 0);
    QVERIFY(value(1, PrinterListModel::LastJobRole).toMap().isEmpty());
    QCOMPARE(value(1, PrinterListModel::TicketCountRole).toLongLong(), 2);
}

QTEST_MAIN(TestUiModels)
#include "tst_ui_models.moc"
