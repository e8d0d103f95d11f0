#include "raster_view.h"

#include "receipt_renderer.h"

#include <QPainter>
#include <QQuickWindow>


RasterView::RasterView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RasterView::setTicket(const TicketHandle &ticket)
{
    if (ticket.ticket() == m_ticket.ticket())
        return;
    m_ticket = ticket;
    rebuild();
    Q_EMIT ticketChanged();
}

void RasterView::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    rebuild();
    Q_EMIT indexChanged();
}

void RasterView::rebuild()
{
    const TicketPtr &ticket = m_ticket.ticket();
    const RasterImage *source =
        ticket && m_index >= 0 && m_index < ticket->rasters().size() ? &ticket->rasters()[m_index] : nullptr;
    // The same picture keeps its converted image.
    if (source == m_source)
        return;
    m_source = source;
    m_image = source ? rasterToImage(*source) : QImage();
    m_scaled = QImage();
    Q_EMIT imageChanged();
    update();
}

void RasterView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSize target = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (m_scaled.size() != target)
        m_scaled = scaledGrey(m_image, target);
    painter->drawImage(boundingRect(), m_scaled);
}
