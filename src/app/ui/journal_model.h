#pragma once

#include "model/models.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>

class PrinterHub;

// The whole journal, newest first, fed by the hub's signals: the prints
// recorded within a frame are inserted at the top together, and the entries
// the journal let go of leave at the bottom. A row's values are made when a
// view asks for them, as it scrolls into view. Screens filter it through a
// JournalFilterModel of their own.
class JournalModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window's one journal list")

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
        PrinterIdRole,
        SeqRole,
        PaperMmRole,
        HasRawRole,
        PreciseTimeRole,
    };
    Q_ENUM(Role)

    static constexpr int frameMs = 16;

    explicit JournalModel(PrinterHub *hub, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void insertPending();
    void clear();
    void reload();

    PrinterHub *m_hub;
    std::deque<PrintJob> m_rows;
    std::deque<PrintJob> m_pending; // recorded since the last insertion, newest first
    QTimer m_insert;
};
