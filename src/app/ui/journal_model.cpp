#include "journal_model.h"

#include "hub/printer_hub.h"
#include "ticket_handle.h"

JournalModel::JournalModel(PrinterHub *hub, QObject *parent) : QAbstractListModel(parent), m_hub(hub)
{
    const QList<PrintJob> jobs = hub->jobs();
    m_rows.assign(jobs.begin(), jobs.end());
    m_insert.setSingleShot(true);
    m_insert.setInterval(frameMs);
    connect(&m_insert, &QTimer::timeout, this, &JournalModel::insertPending);
    connect(hub, &PrinterHub::jobRecorded, this, [this](const PrintJob &job) {
        m_pending.push_front(job);
        // However many prints arrive, the journal holds only its newest entries.
        if (m_pending.size() > size_t(PrinterHub::maxJobs))
            m_pending.pop_back();
        if (!m_insert.isActive())
            m_insert.start();
    });
    connect(hub, &PrinterHub::journalCleared, this, &JournalModel::clear);
    connect(hub, &PrinterHub::journalRestored, this, &JournalModel::reload);
}

void JournalModel::insertPending()
{
    // The journal is the new entries over the oldest rows that it still holds.
    const qsizetype total = m_hub->jobCount();
    while (qsizetype(m_pending.size()) > total)
        m_pending.pop_back();
    const qsizetype kept = total - qsizetype(m_pending.size());
    if (qsizetype(m_rows.size()) > kept) {
        beginRemoveRows({}, int(kept), int(m_rows.size() - 1));
        m_rows.erase(m_rows.begin() + kept, m_rows.end());
        endRemoveRows();
    }
    if (!m_pending.empty()) {
        beginInsertRows({}, 0, int(m_pending.size() - 1));
        m_rows.insert(m_rows.begin(), std::make_move_iterator(m_pending.begin()),
                      std::make_move_iterator(m_pending.end()));
        m_pending.clear();
        endInsertRows();
    }
}

void JournalModel::clear()
{
    m_pending.clear();
    m_insert.stop();
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void JournalModel::reload()
{
    m_pending.clear();
    m_insert.stop();
    beginResetModel();
    const QList<PrintJob> jobs = m_hub->jobs();
    m_rows.assign(jobs.begin(), jobs.end());
    endResetModel();
}

int JournalModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant JournalModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PrintJob &job = m_rows[size_t(index.row())];
    switch (role) {
    case OkRole: return job.ok();
    case TypeRole: return job.printerType() == PrinterType::usb ? QStringLiteral("USB") : QStringLiteral("LAN");
    case Qt::DisplayRole:
    case LabelRole: return job.printerLabel();
    case SummaryRole: return job.note() ? *job.note() : job.firstLine();
    case TimeRole: return hhmmss(job.time());
    case PreciseTimeRole: return hhmmssMs(job.time());
    case ByteCountRole: return job.byteCount();
    case TicketRole: return QVariant::fromValue(TicketHandle(job.ticket()));
    case HexRole: return job.hex();
    case LineCountRole: return int(job.ticket()->lines().size());
    case CutRole: return job.ticket()->cut();
    case NotesRole: return job.ticket()->notes();
    case PrinterIdRole: return job.printerId();
    case SeqRole: return job.seq();
    case HasRawRole: return !job.raw().isEmpty() && job.rawKept();
    case PaperMmRole: {
        // The printer's own paper while it exists; the wide paper after.
        const std::optional<FakePrinter> printer = m_hub->printer(job.printerId());
        return printer ? printer->paperMm : qint64(80);
    }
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
            {PreciseTimeRole, "preciseTime"},
            {ByteCountRole, "byteCount"},
            {TicketRole, "ticket"},
            {HexRole, "hex"},
            {LineCountRole, "lineCount"},
            {CutRole, "cut"},
            {NotesRole, "notes"},
            {PrinterIdRole, "printerId"},
            {SeqRole, "seq"},
            {PaperMmRole, "paperMm"},
            {HasRawRole, "hasRaw"}};
}
