#pragma once

#include "models.h"

#include <QObject>
#include <QQuickPaintedItem>
#include <QImage>
#include <QVariant>

class JournalModel;
class PrinterHub;

// A decoded ticket as QML reads it. Copies share the one immutable ticket.
class TicketHandle
{
    Q_GADGET
    Q_PROPERTY(QVariantList lines READ lines CONSTANT)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)
    Q_PROPERTY(bool cut READ cut CONSTANT)
    Q_PROPERTY(int rasterCount READ rasterCount CONSTANT)
    Q_PROPERTY(bool empty READ empty CONSTANT)

public:
    TicketHandle() = default;
    explicit TicketHandle(TicketPtr ticket) : m_ticket(std::move(ticket)) {}

    // Each line as {text, align, bold, large, wide, underline, inverted}.
    QVariantList lines() const;
    QStringList notes() const { return m_ticket ? m_ticket->notes() : QStringList(); }
    bool cut() const { return m_ticket && m_ticket->cut(); }
    int rasterCount() const { return m_ticket ? int(m_ticket->rasters().size()) : 0; }
    // No lines and no pictures: nothing to put on paper.
    bool empty() const { return !m_ticket || (m_ticket->lines().isEmpty() && !m_ticket->hasRaster()); }
    const TicketPtr &ticket() const { return m_ticket; }

private:
    TicketPtr m_ticket;
};

// What the window reads from the hub. The hub notifies synchronously, once per
// change; `revision` moves at most once per frame however many changes come,
// and every binding that reads the hub through this object follows it.
class HubView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit HubView(PrinterHub *hub, QObject *parent = nullptr);

    int revision() const { return m_revision; }

    // The hub's counts and state as {printers, usbPrinters, jobs, okJobs,
    // failJobs, bridgeRunning, bridgeStatus, addressMode ("port"/"ip"), lanScanning,
    // lanProgress, systemLoading}. A call, not properties, so that
    // bindings follow `revision` only and not every change of the hub.
    Q_INVOKABLE QVariantMap totals() const;
    // The ids of the printers, sorted.
    Q_INVOKABLE QVariantList printerIds() const;
    // One printer as {id, type ("lan"/"usb"), label, paperMm, address, target, mode, ticketCount},
    // or an empty map.
    Q_INVOKABLE QVariantMap printer(qint64 id) const;
    // The newest entry of a printer, as {ok, note, time (hh:mm:ss), fresh, ticket}, or an empty map.
    Q_INVOKABLE QVariantMap lastJob(qint64 printerId) const;
    Q_INVOKABLE int jobCountFor(qint64 printerId) const;
    // The discovery results as {kind, name, detail, driver (or undefined)}.
    Q_INVOKABLE QVariantList lanResults() const;
    Q_INVOKABLE QVariantList systemPrinters() const;
    // A journal list with filters of its own, owned by the caller's QML.
    Q_INVOKABLE JournalModel *newJournal();
    // Puts text on the system clipboard.
    Q_INVOKABLE void copyText(const QString &text) const;

    static constexpr int frameMs = 16;
    // How long the banner of a new or failed print stays, judged at each refresh.
    static constexpr int freshMs = 8000;

Q_SIGNALS:
    void revisionChanged();

private:
    PrinterHub *m_hub;
    int m_revision = 0;
    bool m_pending = false;
};

// One raster picture drawn scaled into the item. The dots stay a 1-bit image
// (a 4096 x 40000 picture is 20 MB, not 655 MB of RGBA), converted once per
// picture and not per frame.
class RasterItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(TicketHandle ticket READ ticket WRITE setTicket NOTIFY ticketChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(int dotsWidth READ dotsWidth NOTIFY imageChanged)
    Q_PROPERTY(int dotsHeight READ dotsHeight NOTIFY imageChanged)

public:
    explicit RasterItem(QQuickItem *parent = nullptr);

    TicketHandle ticket() const { return m_ticket; }
    void setTicket(const TicketHandle &ticket);
    int index() const { return m_index; }
    void setIndex(int index);
    int dotsWidth() const { return m_image.width(); }
    int dotsHeight() const { return m_image.height(); }

    void paint(QPainter *painter) override;

    // The picture's dots as a 1-bit image; missing bytes are white dots.
    static QImage toImage(const RasterImage &raster);
    // A 1-bit image scaled to `size` as shades of grey, each the share of
    // black dots in its box. Scaling with QPainter would first convert the
    // whole picture to 32 bits per dot.
    static QImage scaledGrey(const QImage &mono, QSize size);

Q_SIGNALS:
    void ticketChanged();
    void indexChanged();
    void imageChanged();

private:
    void rebuild();

    TicketHandle m_ticket;
    int m_index = 0;
    const RasterImage *m_source = nullptr;
    QImage m_image;
    QImage m_scaled; // m_image at the item's size, made when the size changes
};

// hh:mm:ss of a journal time in local time.
QString hhmmss(JobTime time);
