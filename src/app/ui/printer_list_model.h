#pragma once

#include "model/models.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PrinterHub;

// The fake printers, sorted by id, with each one's journal count and newest
// entry. Printers come and go as the hub adds and removes them; the values
// of the rows are brought up to date at most once per frame, however many
// prints arrive meanwhile.
class PrinterListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the window's one list of the hub's printers")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        LabelRole,
        PaperMmRole,
        AddressRole,
        TargetRole,
        ModeRole,
        TicketCountRole,
        JobCountRole,
        LastJobRole,
        ProfileRole,
        EmulationRole,
        PaperRole,
        CoverRole,
        DrawerRole,
        StatusRequestsRole,
        CodePageRole,
        ListenErrorRole,
        SlowWaitingRole,
        HeldBytesRole,
    };
    Q_ENUM(Role)

    static constexpr int frameMs = 16;
    // How long the banner of a new or failed print stays, judged at each refresh.
    static constexpr int freshMs = 8000;

    explicit PrinterListModel(PrinterHub *hub, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        FakePrinter printer;
        int jobCount = 0;
        std::optional<PrintJob> lastJob;
        bool fresh = false;
    };

    // The row of a printer; `newest` is its newest entry when that is known.
    Row rowFor(const FakePrinter &printer, std::optional<PrintJob> newest) const;
    int rowOf(qint64 id) const;
    void added(qint64 id);
    void removed(qint64 id);
    void refresh();

    PrinterHub *m_hub;
    QList<Row> m_rows;
    // The newest entry of each printer since the last refresh.
    std::map<qint64, PrintJob> m_newest;
    QTimer m_refresh;
};
