#pragma once

#include "item_lookup.h"
#include "hub/printer_hub.h"
#include "ui_setup.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The real window on a hub of the test's own, with lookups by objectName.
class WindowFixture
{
public:
    // The hub's LAN scan starts from a loopback address, so no test of the
    // window can ever probe a real network.
    static Discovery::LanScanSource loopbackScan()
    {
        return {[] { return std::optional<QString>(QStringLiteral("127.0.0.5")); }, 19990};
    }

    // The system listing runs the fake "powershell" a test puts on PATH,
    // unless the test gives a listing of its own.
    static Discovery::SystemListingSource powershellListing()
    {
        return {Discovery::SystemListingSource::Kind::powershell, {}};
    }

    bool open(const PortPlan &plan, bool defaultPrinters = true,
              Discovery::SystemListingSource listing = powershellListing())
    {
        hub = std::make_unique<PrinterHub>(plan, loopbackScan(), std::move(listing));
        if (defaultPrinters)
            hub->init();
        engine = std::make_unique<QQmlApplicationEngine>();
        if (!loadWindow(*engine, *hub))
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        return window && QTest::qWaitForWindowExposed(window);
    }

    void close()
    {
        engine.reset();
        hub.reset();
        window = nullptr;
    }

    static QQuickItem *find(QQuickItem *root, const QString &name) { return findItem(root, name); }
    static void findAll(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
    {
        findAllItems(root, name, out);
    }

    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }
    static QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    void click(QQuickItem *target) const
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    bool screenshot(const QString &name) const
    {
        QTest::qWait(50); // canvases paint a frame after they were asked to
        QDir().mkpath(QStringLiteral(QUILLET_SCREENSHOT_DIR));
        return window->grabWindow().save(QStringLiteral(QUILLET_SCREENSHOT_DIR "/%1.png").arg(name));
    }

    std::unique_ptr<PrinterHub> hub;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};
