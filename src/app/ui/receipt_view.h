#pragma once

#include "ticket_handle.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A receipt as the printer lays it out, drawn from the renderer's dots and
// scaled smoothly to the paper's width in the window (272 logical pixels
// on 80 mm paper, 204 on 58 mm). The dots are drawn once per ticket and
// scaled once per size, not per frame. Notes and the cut mark are left to
// the surrounding paper.
class ReceiptView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TicketHandle ticket READ ticket WRITE setTicket NOTIFY ticketChanged)
    Q_PROPERTY(int paperMm READ paperMm WRITE setPaperMm NOTIFY paperMmChanged)
    // How much larger than the paper's width in the window it is drawn: 1, 1.5, 2.
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    // The text rows as laid out on the printer's columns.
    Q_PROPERTY(QStringList rows READ rows NOTIFY layoutChanged)
    // Where each picture stands, as rectangles in the item's own pixels.
    Q_PROPERTY(QVariantList pictureBoxes READ pictureBoxes NOTIFY layoutChanged)

public:
    explicit ReceiptView(QQuickItem *parent = nullptr);

    TicketHandle ticket() const { return m_ticket; }
    void setTicket(const TicketHandle &ticket);
    int paperMm() const { return m_paperMm; }
    void setPaperMm(int paperMm);
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    QStringList rows() const { return m_rows; }
    QVariantList pictureBoxes() const { return m_pictureBoxes; }

    // The paper's width in the window, in logical pixels.
    static qreal shownWidth(int paperMm) { return paperMm == 58 ? 204 : 272; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void ticketChanged();
    void paperMmChanged();
    void zoomChanged();
    void layoutChanged();

private:
    void relayout();

    TicketHandle m_ticket;
    int m_paperMm = 80;
    qreal m_zoom = 1;
    QStringList m_rows;
    QVariantList m_pictureBoxes;
    QImage m_dots;   // drawn on first paint
    QImage m_scaled; // m_dots at the item's size in device pixels
};
