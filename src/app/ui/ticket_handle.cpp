/*
 * Turns a decoded ticket into plain variant maps that QML can read by name, and formats journal
 * times as local clock text.
 */
#include "ticket_handle.h"

#include <QDateTime>

QVariantList TicketHandle::lines() const
{
    QVariantList out;
    // A default-built handle holds no ticket and yields an empty list.
    if (!m_ticket)
        return out;
    out.reserve(m_ticket->lines().size());
    for (const DecodedLine &line : m_ticket->lines()) {
        // Scales are reduced to flags: a height scale of 1 gives large false, 2 and above gives
        // true, and width sets wide on its own.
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

QString hhmmss(JobTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
}

QString hhmmssMs(JobTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}
