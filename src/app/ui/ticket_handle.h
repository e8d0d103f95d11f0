#pragma once

#include "model/models.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A decoded ticket as QML reads it. Copies share the one immutable ticket.
class TicketHandle
{
    Q_GADGET
    QML_ANONYMOUS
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

// hh:mm:ss of a journal time in local time.
QString hhmmss(JobTime time);
// The same with milliseconds (09:05:07.042), to tell apart prints of one second.
QString hhmmssMs(JobTime time);
