#include "raster_view.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cstring>
#include <vector>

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
    m_image = source ? toImage(*source) : QImage();
    m_scaled = QImage();
    Q_EMIT imageChanged();
    update();
}

QImage RasterView::toImage(const RasterImage &raster)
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

QImage RasterView::scaledGrey(const QImage &mono, QSize size)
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

void RasterView::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSize target = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (m_scaled.size() != target)
        m_scaled = scaledGrey(m_image, target);
    painter->drawImage(boundingRect(), m_scaled);
}
