#include "journal_filter_model.h"

#include "journal_model.h"

JournalFilterModel::JournalFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &JournalFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &JournalFilterModel::countChanged);
}

void JournalFilterModel::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidateRowsFilter();
    Q_EMIT filterChanged();
}

void JournalFilterModel::setPrinterId(qint64 id)
{
    if (id == m_printerId)
        return;
    m_printerId = id;
    invalidateRowsFilter();
    Q_EMIT printerIdChanged();
}

bool JournalFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex entry = sourceModel()->index(sourceRow, 0, sourceParent);
    const bool ok = entry.data(JournalModel::OkRole).toBool();
    if ((m_filter == u"ok" && !ok) || (m_filter == u"err" && ok))
        return false;
    return m_printerId == 0 || entry.data(JournalModel::PrinterIdRole).toLongLong() == m_printerId;
}
