#include "hub_view.h"
#include "render/receipt_renderer.h"
#include "save_dialog.h"
#include "save_dialog_driver.h"
#include "test_client.h"
#include "ticket_handle.h"
#include "window_fixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace SaveDialogDriver;

namespace {

const PortPlan plan{19840, 19895};

bool screenshot(QWidget *window, const QString &name)
{
    QDir().mkpath(QStringLiteral(QUILLET_SCREENSHOT_DIR));
    return window->grab().save(QStringLiteral(QUILLET_SCREENSHOT_DIR "/%1.png").arg(name));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every save of the window, through the dialog's own controls: a new file
// is written under the name typed, with its suffix; an existing one only
// after the question.
class TestSaveDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m.open(plan)); }
    void cleanup()
    {
        if (QFileDialog *open = dialog())
            open->reject();
        m.close();
    }
    void receiptAsNewPng();
    void bytesReplaceOnlyAfterQuestion();
    void journalExportUnderSuggestedName();
    void suffixAddedOnlyWhenMissing_data();
    void suffixAddedOnlyWhenMissing();

private:
    QQuickItem *in(QQuickItem *root, const char *name) const { return WindowFixture::find(root, QLatin1String(name)); }
    // The journal's only entry, opened.
    void openEntry()
    {
        m.click(m.item(QStringLiteral("nav_journal")));
        QTRY_VERIFY(m.item(QStringLiteral("rowHeader")));
        m.click(m.item(QStringLiteral("rowHeader")));
        QTRY_VERIFY(m.item(QStringLiteral("saveRaw")) && m.item(QStringLiteral("saveRaw"))->isVisible());
    }
    void lanPrint(const QByteArray &bytes, int count = 1)
    {
        TestClient client(QStringLiteral("127.0.0.1"), plan.lanBasePort);
        QVERIFY(client.send(bytes));
        client.close();
        QTRY_COMPARE(m.hub->jobCount(), count);
    }

    WindowFixture m;
    QTemporaryDir folder;
};

void TestSaveDialogs::receiptAsNewPng()
{
    m.click(m.item(QStringLiteral("nav_screens")));
    // Wide enough for the actions' full labels, which say how the save went.
    m.window->property("view").value<HubView *>()->setReceiptZoom(150);
    m.hub->testPrint(1);
    QQuickItem *display = m.item(QStringLiteral("display_1"));
    QTRY_VERIFY(in(display, "savePng"));
    m.click(in(display, "savePng"));

    QTRY_VERIFY(dialog());
    QFileDialog *save = dialog();
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(button(save, QDialogButtonBox::Save)->text(), QStringLiteral("Saxla"));
    const qint64 seq = m.hub->jobs().first().seq();
    QCOMPARE(nameField(save)->text(), QStringLiteral("kassa-printeri-%1.png").arg(seq));
    QVERIFY(screenshot(save, QStringLiteral("save-dialog")));

    // A newer print reaches the display while the dialog is open: the receipt
    // saved is still the one the user asked for.
    const TicketPtr asked = m.hub->jobs().first().ticket();
    lanPrint(QByteArray("\x1b@Stol 9\n", 10), 2);
    QTRY_VERIFY(WindowFixture::find(m.item(QStringLiteral("display_1")), QStringLiteral("receiptView"))
                    ->property("rows")
                    .toStringList()
                    .contains(QStringLiteral("Stol 9")));
    QVERIFY(dialog());

    goTo(save, folder.path());
    QTRY_COMPARE(save->directory().absolutePath(), QDir(folder.path()).absolutePath());
    type(save, QStringLiteral("yeni-cek"));
    click(button(save, QDialogButtonBox::Save));

    const QString written = folder.filePath(QStringLiteral("yeni-cek.png"));
    QTRY_VERIFY(QFile::exists(written));
    QCOMPARE(contents(written), receiptPng(*asked, 80));
    QVERIFY(contents(written) != receiptPng(*m.hub->jobs().first().ticket(), 80));
    QVERIFY(!dialog());
    QTRY_COMPARE(WindowFixture::text(in(in(display, "savePng"), "actionLabel")), QStringLiteral("Saxlanıldı ✓"));
}

void TestSaveDialogs::bytesReplaceOnlyAfterQuestion()
{
    const QByteArray print("\x1b@Stol 4\nPlov\n\x1dV\x01", 17);
    lanPrint(print);
    const QString existing = folder.filePath(QStringLiteral("stol-4.bin"));
    {
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    openEntry();
    QQuickItem *saveRaw = m.item(QStringLiteral("saveRaw"));
    m.click(saveRaw);
    QTRY_VERIFY(dialog());
    QCOMPARE(nameField(dialog())->text(), QStringLiteral("kassa-printeri-%1.bin").arg(m.hub->jobs().first().seq()));
    goTo(dialog(), folder.path());
    QTRY_COMPARE(dialog()->directory().absolutePath(), QDir(folder.path()).absolutePath());
    type(dialog(), QStringLiteral("stol-4"));
    click(button(dialog(), QDialogButtonBox::Save));

    // Asked first; "Ləğv" goes back to the dialog and leaves the file alone.
    QTRY_VERIFY(question());
    QVERIFY(question()->text().contains(QStringLiteral("«stol-4.bin» artıq var")));
    QVERIFY(screenshot(question(), QStringLiteral("save-replace-question")));
    click(question()->findChild<QPushButton *>(QStringLiteral("replaceCancel")));
    QTRY_VERIFY(dialog());
    QCOMPARE(contents(existing), QByteArray("old"));

    click(button(dialog(), QDialogButtonBox::Save));
    QTRY_VERIFY(question());
    click(question()->findChild<QPushButton *>(QStringLiteral("replaceConfirm")));
    QTRY_COMPARE(contents(existing), print);
    QVERIFY(!dialog());
    QTRY_COMPARE(WindowFixture::text(saveRaw), QStringLiteral("Saxlanıldı ✓"));
    // The feedback goes away again.
    QTRY_COMPARE_WITH_TIMEOUT(WindowFixture::text(saveRaw), QStringLiteral("Baytları saxla"), 5000);
}

void TestSaveDialogs::journalExportUnderSuggestedName()
{
    m.hub->testPrint(1);
    QTRY_COMPARE(m.hub->jobCount(), 1);
    m.click(m.item(QStringLiteral("nav_journal")));
    QQuickItem *exportButton = m.item(QStringLiteral("exportJournal"));
    QTRY_VERIFY(exportButton->isVisible());
    m.click(exportButton);
    QTRY_VERIFY(dialog());
    const QString suggested = QStringLiteral("jurnal-%1.jsonl").arg(QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(nameField(dialog())->text(), suggested);

    // Enter in the name field saves, as the button does.
    goTo(dialog(), folder.path());
    QTRY_COMPARE(dialog()->directory().absolutePath(), QDir(folder.path()).absolutePath());
    type(dialog(), suggested);
    QTest::keyClick(nameField(dialog()), Qt::Key_Return);
    const QString written = folder.filePath(suggested);
    QTRY_VERIFY(QFile::exists(written));
    QCOMPARE(contents(written).count('\n'), 1);
    QTRY_COMPARE(WindowFixture::text(exportButton).startsWith(QStringLiteral("İxrac edildi")), true);
    QTRY_COMPARE_WITH_TIMEOUT(WindowFixture::text(exportButton), QStringLiteral("Jurnalı ixrac et"), 5000);
}

void TestSaveDialogs::suffixAddedOnlyWhenMissing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no suffix") << "cek" << "cek.png";
    QTest::newRow("its suffix") << "cek.png" << "cek.png";
    QTest::newRow("another suffix") << "cek.image" << "cek.image";
    QTest::newRow("dot in a folder") << "a.b/cek" << "a.b/cek.png";
}

void TestSaveDialogs::suffixAddedOnlyWhenMissing()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(SaveDialog::withSuffix(typed, QStringLiteral("png")), saved);
}

QTEST_MAIN(TestSaveDialogs)
#include "tst_save_dialogs.moc"
