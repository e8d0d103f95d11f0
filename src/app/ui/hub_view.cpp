#include "hub_view.h"

#include "journal_model.h"
#include "printer_hub.h"

#include <QQmlEngine>

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <QQuickWindow>

#include <cstring>
#include <vector>

QVariantList TicketHandle::lines() const
{
    QVariantList out;
    if (!m_ticket)
        return out;
    out.reserve(m_ticket->lines().size());
    for (const DecodedLine &line : m_ticket->lines()) {
        out.append(QVariantMap{{QStringLiteral("text"), line.text()},
                               {QStringLiteral("align"), line.align()},
                               {QStringLiteral("bold"), line.bold()},
                               {QStringLiteral("large"), line.heightScale() >= 2},
                               {QStringLiteral("wide"), line.widthScale() >= 2},
                               {QStringLiteral("underline"), line.underline()},
                               {QStringLiteral("inverted"), line.inverted()}});
    }
    return out;
}

HubView::HubView(PrinterHub *hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(hub, &PrinterHub::changed, this, [this] {
        if (std::exchange(m_pending, true))
            return;
        QTimer::singleShot(frameMs, this, [this] {
            m_pending = false;
            ++m_revision;
            Q_EMIT revisionChanged();
        });
    });
}

QVariantMap HubView::totals() const
{
    return {{QStringLiteral("printers"), m_hub->printerCount()},
            {QStringLiteral("usbPrinters"), m_hub->usbPrinterCount()},
            {QStringLiteral("jobs"), m_hub->jobCount()},
            {QStringLiteral("okJobs"), m_hub->okJobs()},
            {QStringLiteral("failJobs"), m_hub->failJobs()},
            {QStringLiteral("bridgeRunning"), m_hub->bridgeRunning()},
            {QStringLiteral("bridgeStatus"), m_hub->bridgeStatus()},
            {QStringLiteral("addressMode"), toText(m_hub->addressMode())},
            {QStringLiteral("lanScanning"), m_hub->lanScanning()},
            {QStringLiteral("lanProgress"), m_hub->lanProgress()},
            {QStringLiteral("systemLoading"), m_hub->systemLoading()}};
}

QVariantList HubView::printerIds() const
{
    QVariantList out;
    for (const FakePrinter &printer : m_hub->printers())
        out.append(printer.id);
    return out;
}

QVariantMap HubView::printer(qint64 id) const
{
    const std::optional<FakePrinter> printer = m_hub->printer(id);
    if (!printer)
        return {};
    return {{QStringLiteral("id"), printer->id},
            {QStringLiteral("type"), toText(printer->type)},
            {QStringLiteral("label"), printer->label},
            {QStringLiteral("paperMm"), printer->paperMm},
            {QStringLiteral("address"), printer->address()},
            {QStringLiteral("target"), printer->posTarget()},
            {QStringLiteral("mode"), int(printer->mode)},
            {QStringLiteral("ticketCount"), printer->ticketCount}};
}

QVariantMap HubView::lastJob(qint64 printerId) const
{
    const std::optional<PrintJob> job = m_hub->lastJobFor(printerId);
    if (!job)
        return {};
    const auto age = std::chrono::system_clock::now() - job->time();
    return {{QStringLiteral("ok"), job->ok()},
            {QStringLiteral("note"), job->note() ? QVariant(*job->note()) : QVariant()},
            {QStringLiteral("time"), hhmmss(job->time())},
            {QStringLiteral("fresh"), age < std::chrono::milliseconds(freshMs)},
            {QStringLiteral("ticket"), QVariant::fromValue(TicketHandle(job->ticket()))}};
}

int HubView::jobCountFor(qint64 printerId) const
{
    return m_hub->jobCountFor(printerId);
}

JournalModel *HubView::newJournal()
{
    auto *model = new JournalModel(m_hub, this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

static QVariantList discovered(const QList<DiscoveredPrinter> &printers)
{
    QVariantList out;
    for (const DiscoveredPrinter &printer : printers) {
        out.append(QVariantMap{{QStringLiteral("kind"), printer.kind()},
                               {QStringLiteral("name"), printer.name()},
                               {QStringLiteral("detail"), printer.detail()},
                               {QStringLiteral("driver"), printer.driver() ? QVariant(*printer.driver()) : QVariant()}});
    }
    return out;
}

QVariantList HubView::lanResults() const
{
    return discovered(m_hub->lanResults());
}

QVariantList HubView::systemPrinters() const
{
    return discovered(m_hub->systemPrinters());
}

void HubView::copyText(const QString &text) const
{
    QGuiApplication::clipboard()->setText(text);
}

QString hhmmss(JobTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

RasterItem::RasterItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RasterItem::setTicket(const TicketHandle &ticket)
{
    if (ticket.ticket() == m_ticket.ticket())
        return;
    m_ticket = ticket;
    rebuild();
    Q_EMIT ticketChanged();
}

void RasterItem::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    rebuild();
    Q_EMIT indexChanged();
}

void RasterItem::rebuild()
{
    const TicketPtr &ticket = m_ticket.ticket();
    const RasterImage *source =
        ticket && m_index >= 0 && m_index < ticket->rasters().size() ? &ticket->rasters()[m_index] : nullptr;
    // The same picture keeps its converted image.
    if (source == m_source)
        return;
    m_source = source;
    m_image = source ? toImage(*source) : QImage();
    m_scaled = QImage();
    Q_EMIT imageChanged();
    update();
}

QImage RasterItem::toImage(const RasterImage &raster)
{
    const int width = raster.width();
    const int height = raster.height();
    if (width <= 0 || height <= 0)
        return {};
    const qsizetype rowBytes = (width + 7) / 8;
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const QByteArray &data = raster.data();
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        const qsizetype start = qsizetype(y) * rowBytes;
        const qsizetype available = std::clamp<qsizetype>(data.size() - start, 0, rowBytes);
        std::memcpy(row, data.constData() + start, size_t(available));
        std::memset(row + available, 0, size_t(image.bytesPerLine() - available));
    }
    return image;
}

QImage RasterItem::scaledGrey(const QImage &mono, QSize size)
{
    const int sw = mono.width();
    const int sh = mono.height();
    const int tw = size.width();
    const int th = size.height();
    if (mono.isNull() || tw <= 0 || th <= 0)
        return {};
    QImage grey(tw, th, QImage::Format_Grayscale8);
    std::vector<quint32> black(static_cast<size_t>(tw));
    std::vector<quint32> total(static_cast<size_t>(tw));
    // The source columns of each target column, computed once.
    std::vector<int> columnStart(size_t(tw) + 1);
    for (int tx = 0; tx <= tw; ++tx)
        columnStart[size_t(tx)] = int(qint64(tx) * sw / tw);
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = int(qint64(ty) * sh / th);
        const int y1 = std::max(y0 + 1, int(qint64(ty + 1) * sh / th));
        std::fill(black.begin(), black.end(), 0);
        std::fill(total.begin(), total.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uchar *row = mono.constScanLine(y);
            for (int tx = 0; tx < tw; ++tx) {
                const int x0 = columnStart[size_t(tx)];
                const int x1 = std::max(x0 + 1, columnStart[size_t(tx) + 1]);
                for (int x = x0; x < x1; ++x)
                    black[size_t(tx)] += (row[x >> 3] >> (7 - (x & 7))) & 1;
                total[size_t(tx)] += quint32(x1 - x0);
            }
        }
        uchar *out = grey.scanLine(ty);
        for (int tx = 0; tx < tw; ++tx)
            out[tx] = uchar(255 - (255 * black[size_t(tx)] + total[size_t(tx)] / 2) / total[size_t(tx)]);
    }
    return grey;
}

void RasterItem::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSize target = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (m_scaled.size() != target)
        m_scaled = scaledGrey(m_image, target);
    painter->drawImage(boundingRect(), m_scaled);
}
