#pragma once

#include "models.h"

#include <QAbstractListModel>

class HubView;
class PrinterHub;

// The journal as the journal screen lists it: newest first, filtered by
// result and by printer. A refresh that only brings new prints inserts them
// at the top, so the rows already built stay; a row's values are made when
// the list asks for them, as it scrolls into view.
class JournalModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(qint64 printerId READ printerId WRITE setPrinterId NOTIFY printerIdChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        OkRole = Qt::UserRole + 1,
        TypeRole,
        LabelRole,
        SummaryRole,
        TimeRole,
        ByteCountRole,
        TicketRole,
        HexRole,
        LineCountRole,
        CutRole,
        NotesRole,
    };

    JournalModel(PrinterHub *hub, HubView *view, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "all", "ok" or "err".
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // 0 for every printer.
    qint64 printerId() const { return m_printerId; }
    void setPrinterId(qint64 id);
    int count() const { return int(m_rows.size()); }

    // Reads the journal again.
    void refresh();

Q_SIGNALS:
    void filterChanged();
    void printerIdChanged();
    void countChanged();

private:
    bool accepts(const PrintJob &job) const;
    QList<PrintJob> filtered() const;
    void resetRows();

    PrinterHub *m_hub;
    QList<PrintJob> m_rows;
    QString m_filter = QStringLiteral("all");
    qint64 m_printerId = 0;
};
