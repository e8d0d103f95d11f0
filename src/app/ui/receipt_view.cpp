#include "receipt_view.h"

#include "render/receipt_renderer.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The window shows about 3 m of a printout (1000 rows of text); a longer
// one is cut off with a mark, so that opening it never holds the window up.
// Its saved picture shows all of it.
constexpr int windowMaxHeight = 24000;
// Few graphics cards take a texture taller than this.
constexpr int maxTextureHeight = 16384;

ReceiptGeometry windowGeometry(int paperMm)
{
    ReceiptGeometry geometry = ReceiptGeometry::forPaper(paperMm);
    geometry.notes = false;
    geometry.cutMark = false;
    geometry.maxHeight = windowMaxHeight;
    return geometry;
}

// The printout as ink alone, so that the paper's own colour shows where no
// dot is: each dot's ink at the opacity of its darkness, which over white
// gives the dot back (black, grey, or a second colour's red).
QImage inkOf(const QImage &printout)
{
    QImage ink(printout.size(), QImage::Format_ARGB32_Premultiplied);
    if (printout.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < printout.height(); ++y) {
            const uchar *in = printout.constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(ink.scanLine(y));
            for (int x = 0; x < printout.width(); ++x)
                out[x] = qRgba(0, 0, 0, 255 - in[x]);
        }
        return ink;
    }
    const QImage source = printout.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(ink.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            const int paper = 255 - std::min({r, g, b}); // the ink's opacity
            out[x] = qRgba(r - 255 + paper, g - 255 + paper, b - 255 + paper, paper);
        }
    }
    return ink;
}

} // namespace

ReceiptView::ReceiptView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    relayout();
}

void ReceiptView::setTicket(const TicketHandle &ticket)
{
    if (ticket.ticket() == m_ticket.ticket())
        return;
    m_ticket = ticket;
    relayout();
    Q_EMIT ticketChanged();
}

void ReceiptView::setPaperMm(int paperMm)
{
    if (paperMm == m_paperMm)
        return;
    m_paperMm = paperMm;
    relayout();
    Q_EMIT paperMmChanged();
}

void ReceiptView::setZoom(qreal zoom)
{
    if (zoom <= 0 || qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    relayout();
    Q_EMIT zoomChanged();
}

void ReceiptView::relayout()
{
    m_dots = QImage();
    m_scaled = QImage();
    const DecodedTicket &ticket = m_ticket.ticket() ? *m_ticket.ticket() : *DecodedTicket::empty();
    const ReceiptShape shape = ReceiptRenderer(windowGeometry(m_paperMm)).shape(ticket);
    const QSize dots = shape.size;
    const qreal width = shownWidth(m_paperMm) * m_zoom;
    const qreal scale = width / dots.width();
    m_rows = shape.rows;
    m_pictureBoxes.clear();
    for (const QRect &rect : shape.pictures)
        m_pictureBoxes.append(QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale));
    setImplicitSize(width, dots.height() * scale);
    Q_EMIT layoutChanged();
    update();
}

void ReceiptView::paint(QPainter *painter)
{
    const TicketPtr &ticket = m_ticket.ticket();
    if (!ticket)
        return;
    if (m_dots.isNull())
        m_dots = ReceiptRenderer(windowGeometry(m_paperMm)).render(*ticket);
    QSize target = (size() * window()->effectiveDevicePixelRatio()).toSize();
    target.setHeight(std::min(target.height(), maxTextureHeight));
    if (m_scaled.size() != target)
        m_scaled = inkOf(m_dots.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter->drawImage(boundingRect(), m_scaled);
}
