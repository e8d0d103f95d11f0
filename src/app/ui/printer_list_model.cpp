#include "printer_list_model.h"

#include "hub/printer_hub.h"
#include "ticket_handle.h"

PrinterListModel::PrinterListModel(PrinterHub *hub, QObject *parent) : QAbstractListModel(parent), m_hub(hub)
{
    for (const FakePrinter &printer : hub->printers())
        m_rows.append(rowFor(printer, std::nullopt));
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(frameMs);
    connect(&m_refresh, &QTimer::timeout, this, &PrinterListModel::refresh);
    connect(hub, &PrinterHub::printerAdded, this, &PrinterListModel::added);
    connect(hub, &PrinterHub::printerRemoved, this, &PrinterListModel::removed);
    connect(hub, &PrinterHub::jobRecorded, this,
            [this](const PrintJob &job) { m_newest.insert_or_assign(job.printerId(), job); });
    connect(hub, &PrinterHub::journalCleared, this, [this] { m_newest.clear(); });
    connect(hub, &PrinterHub::changed, this, [this] {
        if (!m_refresh.isActive())
            m_refresh.start();
    });
}

PrinterListModel::Row PrinterListModel::rowFor(const FakePrinter &printer, std::optional<PrintJob> newest) const
{
    Row row{printer, m_hub->jobCountFor(printer.id), std::nullopt, false};
    // The newest entry, while the journal still holds one of the printer's.
    if (row.jobCount > 0)
        row.lastJob = newest ? std::move(newest) : m_hub->lastJobFor(printer.id);
    if (row.lastJob)
        row.fresh = std::chrono::system_clock::now() - row.lastJob->time() < std::chrono::milliseconds(freshMs);
    return row;
}

int PrinterListModel::rowOf(qint64 id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].printer.id == id)
            return int(i);
    }
    return -1;
}

void PrinterListModel::added(qint64 id)
{
    const std::optional<FakePrinter> printer = m_hub->printer(id);
    if (!printer || rowOf(id) >= 0)
        return;
    // Ids only grow: a new printer is the last.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    m_rows.append(rowFor(*printer, std::nullopt));
    endInsertRows();
    Q_EMIT countChanged();
}

void PrinterListModel::removed(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
}

void PrinterListModel::refresh()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const std::optional<FakePrinter> printer = m_hub->printer(row.printer.id);
        if (!printer)
            continue;
        // The newest entry is the one recorded since, else the one shown.
        const auto recorded = m_newest.find(row.printer.id);
        Row fresh = rowFor(*printer, recorded != m_newest.end() ? std::optional<PrintJob>(recorded->second) : row.lastJob);

        QList<int> roles;
        const FakePrinter &a = row.printer;
        const FakePrinter &b = fresh.printer;
        if (a.label != b.label)
            roles.append(LabelRole);
        if (a.host != b.host || a.port != b.port)
            roles.append({AddressRole, TargetRole});
        if (a.mode != b.mode)
            roles.append(ModeRole);
        if (a.ticketCount != b.ticketCount)
            roles.append(TicketCountRole);
        if (row.jobCount != fresh.jobCount)
            roles.append(JobCountRole);
        if (a.profile != b.profile)
            roles.append(ProfileRole);
        if (a.emulation != b.emulation)
            roles.append(EmulationRole);
        if (a.paper != b.paper)
            roles.append(PaperRole);
        if (a.cover != b.cover)
            roles.append(CoverRole);
        if (a.drawer != b.drawer)
            roles.append(DrawerRole);
        if (a.statusRequests != b.statusRequests)
            roles.append(StatusRequestsRole);
        if (a.codePage != b.codePage)
            roles.append(CodePageRole);
        if (a.listenError != b.listenError)
            roles.append(ListenErrorRole);
        if (a.slowWaiting != b.slowWaiting)
            roles.append(SlowWaitingRole);
        if (a.heldBytes != b.heldBytes)
            roles.append(HeldBytesRole);
        const auto seqOf = [](const std::optional<PrintJob> &job) { return job ? job->seq() : 0; };
        if (seqOf(row.lastJob) != seqOf(fresh.lastJob) || row.fresh != fresh.fresh)
            roles.append(LastJobRole);
        row = std::move(fresh);
        if (!roles.isEmpty())
            Q_EMIT dataChanged(index(int(i)), index(int(i)), roles);
    }
    m_newest.clear();
}

int PrinterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PrinterListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    const FakePrinter &printer = row.printer;
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole: return printer.label;
    case IdRole: return printer.id;
    case TypeRole: return QVariant::fromValue(printer.type);
    case PaperMmRole: return printer.paperMm;
    case AddressRole: return printer.address();
    case TargetRole: return printer.posTarget();
    case ModeRole: return QVariant::fromValue(printer.mode);
    case TicketCountRole: return printer.ticketCount;
    case JobCountRole: return row.jobCount;
    case ProfileRole: return QVariant::fromValue(printer.profile);
    case EmulationRole: return QVariant::fromValue(printer.emulation);
    case PaperRole: return QVariant::fromValue(printer.paper);
    case CoverRole: return QVariant::fromValue(printer.cover);
    case DrawerRole: return QVariant::fromValue(printer.drawer);
    case StatusRequestsRole: return printer.statusRequests;
    case CodePageRole: return printer.codePage;
    case ListenErrorRole: return printer.listenError;
    case SlowWaitingRole: return printer.slowWaiting;
    case HeldBytesRole: return printer.heldBytes;
    case LastJobRole: {
        if (!row.lastJob)
            return QVariantMap();
        const PrintJob &job = *row.lastJob;
        return QVariantMap{{QStringLiteral("ok"), job.ok()},
                           {QStringLiteral("note"), job.note() ? QVariant(*job.note()) : QVariant()},
                           {QStringLiteral("time"), hhmmss(job.time())},
                           {QStringLiteral("fresh"), row.fresh},
                           {QStringLiteral("seq"), job.seq()},
                           {QStringLiteral("ticket"), QVariant::fromValue(TicketHandle(job.ticket()))}};
    }
    default: return {};
    }
}

QHash<int, QByteArray> PrinterListModel::roleNames() const
{
    return {{IdRole, "printerId"},
            {TypeRole, "type"},
            {LabelRole, "label"},
            {PaperMmRole, "paperMm"},
            {AddressRole, "address"},
            {TargetRole, "target"},
            {ModeRole, "mode"},
            {TicketCountRole, "ticketCount"},
            {JobCountRole, "jobCount"},
            {LastJobRole, "lastJob"},
            {ProfileRole, "profile"},
            {EmulationRole, "emulation"},
            {PaperRole, "paper"},
            {CoverRole, "cover"},
            {DrawerRole, "drawer"},
            {StatusRequestsRole, "statusRequests"},
            {CodePageRole, "codePage"},
            {ListenErrorRole, "listenError"},
            {SlowWaitingRole, "slowWaiting"},
            {HeldBytesRole, "heldBytes"}};
}
