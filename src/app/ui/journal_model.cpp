#include "journal_model.h"

#include "hub_view.h"
#include "printer_hub.h"

namespace {

// Entries never change once made; the ticket they hold and their time tell them apart.
bool sameEntry(const PrintJob &a, const PrintJob &b)
{
    return a.ticket() == b.ticket() && a.time() == b.time() && a.printerId() == b.printerId();
}

} // namespace

JournalModel::JournalModel(PrinterHub *hub, HubView *view, QObject *parent)
    : QAbstractListModel(parent), m_hub(hub)
{
    // Here, not in the initialiser list: the filters must exist first.
    m_rows = filtered();
    connect(view, &HubView::revisionChanged, this, &JournalModel::refresh);
}

bool JournalModel::accepts(const PrintJob &job) const
{
    if (m_filter == u"ok" && !job.ok())
        return false;
    if (m_filter == u"err" && job.ok())
        return false;
    return m_printerId == 0 || job.printerId() == m_printerId;
}

QList<PrintJob> JournalModel::filtered() const
{
    QList<PrintJob> out;
    for (const PrintJob &job : m_hub->jobs()) {
        if (accepts(job))
            out.append(job);
    }
    return out;
}

void JournalModel::refresh()
{
    QList<PrintJob> fresh = filtered();
    // New prints arrive at the top and the oldest leave at the bottom; when
    // that is all that happened, insert and remove just those rows.
    qsizetype added = -1;
    if (!m_rows.isEmpty()) {
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            if (sameEntry(fresh[i], m_rows.first())) {
                added = i;
                break;
            }
        }
    }
    const qsizetype kept = added < 0 ? 0 : std::min(m_rows.size(), fresh.size() - added);
    const bool shifted = added >= 0 && added + kept == fresh.size()
                         && std::equal(m_rows.begin(), m_rows.begin() + kept, fresh.begin() + added, sameEntry);
    if (!shifted) {
        resetRows();
        return;
    }
    if (kept < m_rows.size()) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        m_rows.erase(m_rows.begin() + kept, m_rows.end());
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added - 1));
        m_rows = std::move(fresh);
        endInsertRows();
    }
    Q_EMIT countChanged();
}

void JournalModel::resetRows()
{
    beginResetModel();
    m_rows = filtered();
    endResetModel();
    Q_EMIT countChanged();
}

void JournalModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    resetRows();
    Q_EMIT filterChanged();
}

void JournalModel::setPrinterId(qint64 id)
{
    if (id == m_printerId)
        return;
    m_printerId = id;
    resetRows();
    Q_EMIT printerIdChanged();
}

int JournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JournalModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PrintJob &job = m_rows[index.row()];
    switch (role) {
    case OkRole: return job.ok();
    case TypeRole: return job.printerType() == PrinterType::usb ? QStringLiteral("USB") : QStringLiteral("LAN");
    case LabelRole: return job.printerLabel();
    case SummaryRole: return job.note() ? *job.note() : job.firstLine();
    case TimeRole: return hhmmss(job.time());
    case ByteCountRole: return job.byteCount();
    case TicketRole: return QVariant::fromValue(TicketHandle(job.ticket()));
    case HexRole: return job.hex();
    case LineCountRole: return int(job.ticket()->lines().size());
    case CutRole: return job.ticket()->cut();
    case NotesRole: return job.ticket()->notes();
    default: return {};
    }
}

QHash<int, QByteArray> JournalModel::roleNames() const
{
    return {{OkRole, "ok"},
            {TypeRole, "printerType"},
            {LabelRole, "printerLabel"},
            {SummaryRole, "summary"},
            {TimeRole, "time"},
            {ByteCountRole, "byteCount"},
            {TicketRole, "ticket"},
            {HexRole, "hex"},
            {LineCountRole, "lineCount"},
            {CutRole, "cut"},
            {NotesRole, "notes"}};
}
