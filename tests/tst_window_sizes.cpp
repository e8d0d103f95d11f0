#include "test_client.h"
#include "save_dialog_driver.h"
#include "window_fixture.h"

#include <QTcpServer>

#include <QQuickWindow>
#include <QTest>

namespace {

const PortPlan plan{19930, 19985};
const QSize minimumSize(960, 600);
const QSize wideSize(1600, 1000);
const QString longLabel = QStringLiteral("Mətbəx printeri — ikinci mərtəbə, bar 12");

// The leaf controls of a printer row, in the order Tab reaches them.
const QStringList rowControls{
    QStringLiteral("profileSwitch"), QStringLiteral("copyTarget"),   QStringLiteral("testPrint"),
    QStringLiteral("renameButton"),  QStringLiteral("deleteButton"), QStringLiteral("modeOnline"),
    QStringLiteral("modeOffline"),   QStringLiteral("modeDrop"),     QStringLiteral("modeSlow"),
    QStringLiteral("paperOk"),       QStringLiteral("paperNearEnd"), QStringLiteral("paperOut"),
    QStringLiteral("coverClosed"),   QStringLiteral("coverOpen"),    QStringLiteral("drawerState"),
    QStringLiteral("emulationEscPos"), QStringLiteral("emulationStar"), QStringLiteral("emulationStarImpact"),
    QStringLiteral("codePageBox")};
// What the row shows besides them.
const QStringList rowParts{QStringLiteral("rowLabel"), QStringLiteral("typeTag"),   QStringLiteral("paperTag"),
                           QStringLiteral("modePill"), QStringLiteral("rowCount"), QStringLiteral("statusRequests")};

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isPopupContent(const QQuickItem *item)
{
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (QByteArray(up->metaObject()->className()).contains("PopupItem"))
            return true;
    }
    return false;
}

// Every visible item under root whose box, or whose text, reaches past the
// window's left or right edge or past its own box.
void overflowing(QQuickItem *root, qreal windowWidth, QStringList &out)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible() || child->opacity() == 0 || child->objectName() == u"focusRing" || isPopupContent(child))
            continue;
        const QRectF box = sceneRect(child);
        const auto describe = [&](const char *what) {
            return QStringLiteral("%1 %2 \"%3\" at %4..%5")
                .arg(QLatin1String(child->metaObject()->className()), child->objectName(),
                     child->property("text").toString().left(40))
                .arg(box.left())
                .arg(box.right())
                + QLatin1String(what);
        };
        // A bare item with nothing in it draws nothing, wherever it stands.
        const bool empty = qstrcmp(child->metaObject()->className(), "QQuickItem") == 0 && child->childItems().isEmpty();
        if (!empty && child->width() > 0 && (box.left() < -0.5 || box.right() > windowWidth + 0.5))
            out.append(describe(": outside the window"));
        const QVariant contentWidth = child->property("contentWidth");
        if (child->inherits("QQuickText") && contentWidth.toReal() > child->width() + 1)
            out.append(describe(": text wider than its box"));
        overflowing(child, windowWidth, out);
    }
}

} // namespace

class TestWindowSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { m.close(); }
    void rowControlsInsideAtMinimumSize();
    void sectionsFit_data();
    void sectionsFit();
    void statesAtSize_data() { sectionsFit_data(); }
    void statesAtSize();
    void keyboardReachesARow();
    void dialogsInStyle();
    void longNamesShownWhole();
    void everydayTasksAtMinimumSize();

private:
    // A window of that size with the long-named real printer first, a USB
    // printer and a print in the journal.
    void open(QSize size)
    {
        QVERIFY(m.open(plan, false));
        m.window->resize(size);
        QTRY_COMPARE(m.window->size(), size);
        m.hub->createPrinter(longLabel, 80, PrinterType::lan, PrinterProfile::faithful);
        m.hub->createPrinter(QStringLiteral("Kassa"), 80, PrinterType::lan);
        m.hub->createPrinter(QStringLiteral("USB"), 58, PrinterType::usb);
        m.hub->testPrint(1);
        QTRY_COMPARE(m.hub->jobs().size(), 1);
        QTRY_VERIFY(row(1));
    }
    QQuickItem *row(qint64 id) const { return m.item(QStringLiteral("row_%1").arg(id)); }
    QQuickItem *in(QQuickItem *root, const QString &name) const { return WindowFixture::find(root, name); }
    void go(const char *section)
    {
        m.click(m.item(QStringLiteral("nav_%1").arg(QLatin1String(section))));
        QTest::qWait(100);
    }
    QString shotName(const QString &name) const
    {
        const qreal scale = m.window->devicePixelRatio();
        return scale > 1 ? QStringLiteral("%1-scale%2").arg(name).arg(scale) : name;
    }
    QString focusedName() const
    {
        QQuickItem *focused = m.window->activeFocusItem();
        // A text field or combo box takes focus in an inner item.
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentItem();
        return focused ? focused->objectName() : QString();
    }
    void tab()
    {
        QTest::keyClick(m.window, Qt::Key_Tab);
        QTest::qWait(20);
    }

    WindowFixture m;
};

void TestWindowSizes::rowControlsInsideAtMinimumSize()
{
    open(minimumSize);
    QQuickItem *longRow = row(1);
    const QRectF window(QPointF(0, 0), QSizeF(m.window->size()));
    const QRectF card = sceneRect(longRow);
    QVERIFY(window.contains(card));
    QList<QRectF> controls;
    for (const QString &name : rowControls + rowParts) {
        QQuickItem *item = in(longRow, name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        const QRectF box = sceneRect(item);
        QVERIFY2(card.contains(box), qPrintable(QStringLiteral("%1 at %2,%3 %4×%5 leaves its card")
                                                   .arg(name).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        for (const QRectF &other : std::as_const(controls))
            QVERIFY2(!other.intersects(box), qPrintable(name + QStringLiteral(" overlaps another control")));
        controls.append(box);
    }
    // The name gives way, with an ellipsis, not the controls.
    QQuickItem *label = in(longRow, QStringLiteral("rowLabel"));
    QVERIFY(label->property("truncated").toBool());
    QCOMPARE(label->property("text").toString(), longLabel);
    // A short name is not cut.
    QVERIFY(!in(row(2), QStringLiteral("rowLabel"))->property("truncated").toBool());
    QCOMPARE(WindowFixture::text(in(longRow, QStringLiteral("paperTag"))), QStringLiteral("80 mm"));
    QCOMPARE(WindowFixture::text(in(row(3), QStringLiteral("paperTag"))), QStringLiteral("58 mm"));
    QVERIFY(m.screenshot(shotName(QStringLiteral("size-min-printers"))));

    // Each control still acts from where it stands.
    m.click(in(longRow, QStringLiteral("modeSlow")));
    QTRY_COMPARE(m.hub->printer(1)->mode, PrinterMode::slow);
    m.click(in(longRow, QStringLiteral("paperOut")));
    QTRY_COMPARE(m.hub->printer(1)->paper, PaperState::out);
}

void TestWindowSizes::sectionsFit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("tag");
    QTest::newRow("minimum") << minimumSize << QStringLiteral("min");
    QTest::newRow("1600x1000") << wideSize << QStringLiteral("wide");
}

void TestWindowSizes::sectionsFit()
{
    QFETCH(QSize, size);
    QFETCH(QString, tag);
    open(size);
    QCOMPARE(m.window->minimumWidth(), minimumSize.width());
    QCOMPARE(m.window->minimumHeight(), minimumSize.height());
    for (const char *section : {"printers", "create", "screens", "journal", "discover"}) {
        go(section);
        if (qstrcmp(section, "journal") == 0) {
            m.click(m.item(QStringLiteral("rowHeader")));
            QTRY_VERIFY(m.item(QStringLiteral("rowPreciseTime")) && m.item(QStringLiteral("rowPreciseTime"))->isVisible());
            QTest::qWait(100); // the layouts settle at the next frame
        }
        QStringList out;
        overflowing(m.window->contentItem(), m.window->width(), out);
        QVERIFY2(out.isEmpty(), qPrintable(QLatin1String(section) + QStringLiteral(": ") + out.join(QStringLiteral("\n"))));
        // Texts beside a button stop before it.
        const auto leftOf = [&](const char *text, const char *button) {
            const QRectF a = sceneRect(m.item(QLatin1String(text)));
            const QRectF b = sceneRect(m.item(QLatin1String(button)));
            return a.right() <= b.left();
        };
        QVERIFY(leftOf("topSubtitle", "aboutButton"));
        if (qstrcmp(section, "discover") == 0) {
            QList<QQuickItem *> subtitles;
            WindowFixture::findAll(m.window->contentItem(), QStringLiteral("panelSubtitle"), subtitles);
            QCOMPARE(subtitles.size(), 2);
            QVERIFY(sceneRect(subtitles[0]).right() <= sceneRect(m.item(QStringLiteral("lanScanButton"))).left());
            QVERIFY(sceneRect(subtitles[1]).right() <= sceneRect(m.item(QStringLiteral("systemScanButton"))).left());
        }
        // The controls above a list end where its rows do, as the title bar's.
        const auto sameRight = [&](QQuickItem *a, QQuickItem *b) {
            return qAbs(sceneRect(a).right() - sceneRect(b).right()) < 1; // a text's button may end on a fraction
        };
        QQuickItem *contact = m.item(QStringLiteral("contactButton"));
        if (qstrcmp(section, "printers") == 0) {
            QVERIFY(sameRight(contact, row(1)));
            QVERIFY(sameRight(m.item(QStringLiteral("createButton")), row(1)));
            QVERIFY(sameRight(m.item(QStringLiteral("addressModeBar")), row(1)));
        }
        if (qstrcmp(section, "journal") == 0) {
            QQuickItem *card = m.item(QStringLiteral("rowHeader"))->parentItem()->parentItem();
            QVERIFY(sameRight(contact, card));
            QVERIFY(sameRight(m.item(QStringLiteral("statPrinters")), card));
        }
        if (qstrcmp(section, "create") == 0) {
            // The name field has room for its text; the two kinds are alike.
            QVERIFY(m.item(QStringLiteral("nameField"))->height() >= 40);
            QCOMPARE(m.item(QStringLiteral("cardLan"))->height(), m.item(QStringLiteral("cardUsb"))->height());
        }
        QVERIFY(m.screenshot(shotName(QStringLiteral("size-%1-%2").arg(tag, QLatin1String(section)))));
    }
}

// The clearer states, each seen whole in a window of that size.
void TestWindowSizes::statesAtSize()
{
    QFETCH(QSize, size);
    QFETCH(QString, tag);
    QTcpServer taken; // the port the next LAN printer would get
    QVERIFY(taken.listen(QHostAddress(QStringLiteral("127.0.0.1")), plan.lanBasePort + 2));
    open(size);
    const QRectF window(QPointF(0, 0), QSizeF(m.window->size()));
    // The journal keeps rows it scrolled away hidden for reuse: the one meant is the one shown.
    const auto item = [&](const char *name) -> QQuickItem * {
        QList<QQuickItem *> all;
        WindowFixture::findAll(m.window->contentItem(), QLatin1String(name), all);
        for (QQuickItem *candidate : all) {
            if (candidate->isVisible())
                return candidate;
        }
        return all.isEmpty() ? nullptr : all.first();
    };
    const auto shown = [&](const char *name) {
        QQuickItem *found = item(name);
        return found && found->isVisible() && window.contains(sceneRect(found));
    };
    // Scrolls the journal until the item's top stands in the window, as a user would.
    const auto scrollTo = [&](const char *name) {
        QQuickItem *list = m.item(QStringLiteral("journalList"));
        const qreal below = sceneRect(item(name)).top() + 60 - sceneRect(list).bottom();
        if (below > 0)
            list->setProperty("contentY", list->property("contentY").toReal() + below);
        QTest::qWait(50);
    };

    // The journal: filters that hide everything, the millisecond, the dump's menu, undo.
    go("journal");
    m.click(m.item(QStringLiteral("seg_err")));
    QTRY_VERIFY(shown("journalEmpty"));
    QCOMPARE(item("journalEmpty")->property("title").toString(), QStringLiteral("Filtrə uyğun çap yoxdur"));
    QVERIFY(shown("resetFilters"));
    m.click(item("resetFilters"));
    QTRY_VERIFY(shown("rowHeader"));
    QTest::qWait(100); // the list lays out at the next frame
    m.click(item("rowHeader"));
    QTRY_VERIFY(item("rowPreciseTime") && item("rowPreciseTime")->isVisible());
    QTest::qWait(50);
    scrollTo("hexButton");
    QVERIFY(shown("rowPreciseTime"));
    QVERIFY(shown("hexButton"));
    m.click(item("hexButton"));
    QTRY_VERIFY(item("hexText") && item("hexText")->isVisible());
    QTest::qWait(50);
    scrollTo("hexText");
    QQuickItem *hex = item("hexText");
    QTest::mouseClick(m.window, Qt::RightButton, {}, hex->mapToScene(QPointF(30, 10)).toPoint());
    QTRY_VERIFY(shown("hexSelectAll"));
    QTest::qWait(300);
    QVERIFY(m.screenshot(shotName(QStringLiteral("state-%1-journal-menu").arg(tag))));
    QTest::keyClick(m.window, Qt::Key_Escape);
    QTRY_VERIFY(!item("hexSelectAll"));
    m.click(item("clearJournal"));
    QTRY_VERIFY(shown("noticeAction"));
    QVERIFY(shown("notice"));
    QVERIFY(m.screenshot(shotName(QStringLiteral("state-%1-journal-undo").arg(tag))));
    m.click(item("noticeAction"));
    QTRY_COMPARE(m.hub->jobCount(), 1);

    // The live displays: a cut alone is no error; a slow printer holds a print.
    go("screens");
    TestClient cut(QStringLiteral("127.0.0.1"), plan.lanBasePort);
    QVERIFY(cut.send(QByteArray("\x1dV\x01", 3)));
    cut.close();
    QTRY_VERIFY(shown("blank"));
    m.hub->setMode(2, PrinterMode::slow);
    TestClient slow(QStringLiteral("127.0.0.1"), plan.lanBasePort + 1);
    QVERIFY(slow.send(QByteArray("Stol 9\n")));
    slow.close();
    QTRY_VERIFY(shown("slowWaiting"));
    QVERIFY(m.screenshot(shotName(QStringLiteral("state-%1-screens").arg(tag))));

    // A printer whose port is taken: created, and the notice says why it does not listen.
    go("create");
    QTRY_VERIFY(shown("nameField"));
    m.click(m.item(QStringLiteral("nameField")));
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_VERIFY(shown("notice"));
    QVERIFY(WindowFixture::text(item("noticeText")).startsWith(u"Printer yaradıldı, amma portu açılmadı: "));
    QVERIFY(m.screenshot(shotName(QStringLiteral("state-%1-port-taken").arg(tag))));
}

void TestWindowSizes::keyboardReachesARow()
{
    open(minimumSize);
    // From the start of the window Tab walks the sidebar, the top bar and
    // then the screen in reading order.
    tab();
    QCOMPARE(focusedName(), QStringLiteral("nav_create"));
    const QImage before = m.window->grabWindow();
    QStringList reached{focusedName()};
    for (int i = 0; i < 40 && reached.last() != u"codePageBox"; ++i) {
        tab();
        reached.append(focusedName());
    }
    const QStringList expected{QStringLiteral("nav_create"), QStringLiteral("nav_printers"), QStringLiteral("nav_screens"),
                               QStringLiteral("nav_journal"), QStringLiteral("nav_discover"), QStringLiteral("aboutButton"),
                               QStringLiteral("contactButton"), QStringLiteral("createButton"), QStringLiteral("segPort"),
                               QStringLiteral("segIp")};
    QCOMPARE(reached.mid(0, expected.size()), expected);
    QCOMPARE(reached.mid(expected.size()), rowControls);

    // The control the keyboard is on wears the ring; the screen shows it.
    QQuickItem *focused = in(row(1), QStringLiteral("codePageBox"));
    QVERIFY(focused->hasActiveFocus());
    QQuickItem *box = in(row(1), QStringLiteral("paperOut"));
    // Back over the emulation, the drawer, the cover and "Bitib".
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(m.window, Qt::Key_Backtab);
    QCOMPARE(focusedName(), QStringLiteral("paperNearEnd"));
    QQuickItem *ring = in(m.window->activeFocusItem(), QStringLiteral("focusRing"));
    QVERIFY(ring && ring->isVisible());
    QVERIFY(!in(box, QStringLiteral("focusRing"))->isVisible());
    QVERIFY(m.window->grabWindow() != before);
    QVERIFY(m.screenshot(shotName(QStringLiteral("focus-printer-row"))));

    // Space and Enter press what has the focus.
    QTest::keyClick(m.window, Qt::Key_Space);
    QTRY_COMPARE(m.hub->printer(1)->paper, PaperState::nearEnd);
    QTest::keyClick(m.window, Qt::Key_Tab);
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_COMPARE(m.hub->printer(1)->paper, PaperState::out);

    // Tab goes on into the rows below the fold, and the list scrolls to show them.
    QQuickItem *lowest = in(row(3), QStringLiteral("modeOffline"));
    QVERIFY(sceneRect(lowest).bottom() > m.window->height());
    for (int i = 0; i < 30 && !lowest->hasActiveFocus(); ++i)
        tab();
    QVERIFY(lowest->hasActiveFocus());
    QTRY_VERIFY(QRectF(QPointF(0, 0), QSizeF(m.window->size())).contains(sceneRect(lowest)));
    QVERIFY(m.screenshot(shotName(QStringLiteral("focus-scrolled-row"))));

    // Enter on the rename button opens its dialog; Escape closes it unsaved.
    QObject *rename = row(1)->findChild<QObject *>(QStringLiteral("renameDialog"));
    in(row(1), QStringLiteral("renameButton"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_VERIFY(rename->property("opened").toBool());
    QTest::keyClick(m.window, Qt::Key_Escape);
    QTRY_VERIFY(!rename->property("visible").toBool());
    QCOMPARE(m.hub->printer(1)->label, longLabel);
    // The keyboard is back on the button, and its ring shows it.
    QQuickItem *renameButton = in(row(1), QStringLiteral("renameButton"));
    QTRY_VERIFY(renameButton->hasActiveFocus());
    QTRY_VERIFY(in(renameButton, QStringLiteral("focusRing"))->isVisible());
    // So for the information dialogs.
    QQuickItem *about = m.item(QStringLiteral("aboutButton"));
    about->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m.window, Qt::Key_Return);
    QObject *aboutDialog = m.window->findChild<QObject *>(QStringLiteral("aboutDialog"));
    QTRY_VERIFY(aboutDialog->property("opened").toBool());
    QTest::keyClick(m.window, Qt::Key_Escape);
    QTRY_VERIFY(!aboutDialog->property("visible").toBool());
    QTRY_VERIFY(about->hasActiveFocus());
    QTRY_VERIFY(in(about, QStringLiteral("focusRing"))->isVisible());
}

void TestWindowSizes::dialogsInStyle()
{
    open(minimumSize);
    QObject *rename = row(1)->findChild<QObject *>(QStringLiteral("renameDialog"));
    m.click(in(row(1), QStringLiteral("renameButton")));
    QTRY_VERIFY(rename->property("opened").toBool());
    QQuickItem *content = rename->property("contentItem").value<QQuickItem *>();
    QQuickItem *field = in(content, QStringLiteral("renameField"));
    QQuickItem *counter = in(content, QStringLiteral("renameCounter"));
    // The name is selected, so typing replaces it; the counter follows.
    QCOMPARE(field->property("selectedText").toString(), longLabel);
    QCOMPARE(WindowFixture::text(counter), QStringLiteral("%1 / 40").arg(longLabel.size()));
    QVERIFY(m.screenshot(shotName(QStringLiteral("dialog-rename"))));
    // Tab stays within the dialog: field, its buttons, the field again.
    QQuickItem *popupItem = content->parentItem();
    QStringList inDialog;
    for (int i = 0; i < 3; ++i) {
        tab();
        QQuickItem *focused = m.window->activeFocusItem();
        QVERIFY(focused && popupItem->isAncestorOf(focused));
        inDialog.append(focusedName());
    }
    QCOMPARE(inDialog, (QStringList{QStringLiteral("renameCancel"), QStringLiteral("renameSave"), QStringLiteral("renameField")}));
    field->setProperty("text", longLabel);
    QMetaObject::invokeMethod(field, "selectAll");
    for (const QChar c : QStringLiteral("Bar"))
        QTest::sendKeyEvent(QTest::Click, m.window, Qt::Key_unknown, c, Qt::NoModifier);
    QTRY_COMPARE(WindowFixture::text(counter), QStringLiteral("3 / 40"));
    // It stops at 40 instead of cutting later without a word.
    for (int i = 0; i < 45; ++i)
        QTest::sendKeyEvent(QTest::Click, m.window, Qt::Key_unknown, 'x', Qt::NoModifier);
    QTRY_COMPARE(WindowFixture::text(counter), QStringLiteral("40 / 40"));
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_VERIFY(!rename->property("visible").toBool());
    QCOMPARE(m.hub->printer(1)->label, QStringLiteral("Bar") + QString(37, QLatin1Char('x')));

    // The delete dialog: the cancel button has the focus, Escape answers no.
    QObject *remove = row(2)->findChild<QObject *>(QStringLiteral("deleteDialog"));
    m.click(in(row(2), QStringLiteral("deleteButton")));
    QTRY_VERIFY(remove->property("opened").toBool());
    QTRY_COMPARE(focusedName(), QStringLiteral("deleteCancel"));
    QVERIFY(m.screenshot(shotName(QStringLiteral("dialog-delete"))));
    QTest::keyClick(m.window, Qt::Key_Escape);
    QTRY_VERIFY(!remove->property("visible").toBool());
    QVERIFY(m.hub->printer(2));

    // The information dialogs close on Escape as well.
    for (const auto &[button, dialog] : {std::pair{"aboutButton", "aboutDialog"}, std::pair{"contactButton", "contactDialog"}}) {
        QObject *info = m.window->findChild<QObject *>(QLatin1String(dialog));
        QVERIFY(info);
        m.click(m.item(QLatin1String(button)));
        QTRY_VERIFY(info->property("opened").toBool());
        QVERIFY(m.screenshot(shotName(QStringLiteral("dialog-%1").arg(QLatin1String(dialog)))));
        QTest::keyClick(m.window, Qt::Key_Escape);
        QTRY_VERIFY(!info->property("visible").toBool());
    }
}

// A name cut short on a row or a card shows whole in a tool tip, and the
// resend menu shows names whole with the address they go to.
void TestWindowSizes::longNamesShownWhole()
{
    open(minimumSize);
    go("printers");
    QQuickItem *label = in(row(1), QStringLiteral("rowLabel"));
    QTRY_VERIFY(label->property("truncated").toBool());
    QObject *tip = label->findChild<QObject *>(QStringLiteral("labelTip"));
    QVERIFY(tip && !tip->property("visible").toBool());
    QTest::mouseMove(m.window, label->mapToScene(QPointF(10, label->height() / 2)).toPoint());
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(), longLabel);
    // A name that fits needs no tip.
    QQuickItem *shortLabel = in(row(2), QStringLiteral("rowLabel"));
    QTest::mouseMove(m.window, shortLabel->mapToScene(QPointF(5, shortLabel->height() / 2)).toPoint());
    QTRY_VERIFY(!tip->property("visible").toBool());
    QVERIFY(!shortLabel->findChild<QObject *>(QStringLiteral("labelTip"))->property("visible").toBool());

    // The journal's entry of the long-named printer, sent again, in a
    // window tall enough to show the entry's actions.
    m.hub->createPrinter(QStringLiteral("Bar"), 80, PrinterType::lan);
    m.window->resize(wideSize);
    QTRY_COMPARE(m.window->size(), wideSize);
    go("journal");
    m.click(m.item(QStringLiteral("rowHeader")));
    QQuickItem *resend = m.item(QStringLiteral("resendButton"));
    QTRY_VERIFY(resend && resend->isVisible());
    m.click(resend);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = m.item(QStringLiteral("resendTo_1"))) && entry->isVisible());
    QTRY_VERIFY(entry->width() > 0);
    QQuickItem *text = in(entry, QStringLiteral("menuItemText"));
    QCOMPARE(WindowFixture::text(text), longLabel);
    QTRY_VERIFY(!text->property("truncated").toBool());
    QCOMPARE(WindowFixture::text(in(entry, QStringLiteral("menuItemDetail"))), m.hub->printer(1)->posTarget());
    QCOMPARE(WindowFixture::text(in(m.item(QStringLiteral("resendTo_4")), QStringLiteral("menuItemDetail"))),
             m.hub->printer(4)->posTarget());
    QVERIFY(m.screenshot(shotName(QStringLiteral("journal-resend-menu"))));
    QTest::keyClick(m.window, Qt::Key_Escape);
}

// The save dialog, a real printer out of paper and a zoomed receipt, in the
// smallest window: each whole and inside it.
void TestWindowSizes::everydayTasksAtMinimumSize()
{
    open(minimumSize);
    m.hub->setPaper(1, PaperState::out);
    go("printers");
    QTRY_COMPARE(WindowFixture::text(in(in(row(1), QStringLiteral("modePill")), QStringLiteral("pillText"))),
                 QStringLiteral("Hazır deyil — kağız bitib"));
    QStringList out;
    overflowing(m.window->contentItem(), m.window->width(), out);
    QVERIFY2(out.isEmpty(), qPrintable(out.join(u'\n')));
    QVERIFY(m.screenshot(shotName(QStringLiteral("task-paper-out-row"))));

    go("screens");
    QQuickItem *card = m.item(QStringLiteral("display_1"));
    QTRY_VERIFY(card && in(card, QStringLiteral("displayStatus"))->isVisible());
    QVERIFY(m.screenshot(shotName(QStringLiteral("task-paper-out-card"))));

    m.hub->setPaper(1, PaperState::ok);
    m.hub->testPrint(1);
    QTRY_COMPARE(m.hub->jobs().size(), 2);
    m.click(m.item(QStringLiteral("zoom200")));
    QTRY_COMPARE(in(m.item(QStringLiteral("display_1")), QStringLiteral("receiptView"))->width(), qreal(544));
    QVERIFY(sceneRect(m.item(QStringLiteral("display_1"))).right() <= m.window->width());
    QVERIFY(m.screenshot(shotName(QStringLiteral("task-zoomed-receipt"))));

    // Below the fold: the keyboard brings it into view and presses it.
    in(m.item(QStringLiteral("display_1")), QStringLiteral("savePng"))->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m.window, Qt::Key_Return);
    QTRY_VERIFY(SaveDialogDriver::dialog());
    QFileDialog *dialog = SaveDialogDriver::dialog();
    QVERIFY(dialog->grab().save(QStringLiteral(QUILLET_SCREENSHOT_DIR "/%1.png").arg(shotName(QStringLiteral("task-save-dialog")))));
    SaveDialogDriver::click(SaveDialogDriver::button(dialog, QDialogButtonBox::Cancel));
    QTRY_VERIFY(!SaveDialogDriver::dialog());
    m.click(m.item(QStringLiteral("zoom100")));
}

QTEST_MAIN(TestWindowSizes)
#include "tst_window_sizes.moc"
