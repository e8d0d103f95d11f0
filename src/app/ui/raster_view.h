#pragma once

#include "ticket_handle.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// One raster picture drawn scaled into the item. The dots stay a 1-bit image
// (a 4096 x 40000 picture is 20 MB, not 655 MB of RGBA), converted once per
// picture and not per frame.
class RasterView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TicketHandle ticket READ ticket WRITE setTicket NOTIFY ticketChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(int dotsWidth READ dotsWidth NOTIFY imageChanged)
    Q_PROPERTY(int dotsHeight READ dotsHeight NOTIFY imageChanged)

public:
    explicit RasterView(QQuickItem *parent = nullptr);

    TicketHandle ticket() const { return m_ticket; }
    void setTicket(const TicketHandle &ticket);
    int index() const { return m_index; }
    void setIndex(int index);
    int dotsWidth() const { return m_image.width(); }
    int dotsHeight() const { return m_image.height(); }

    void paint(QPainter *painter) override;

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
