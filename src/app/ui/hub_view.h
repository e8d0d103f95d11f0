#pragma once

#include "model/models.h"
#include "ticket_handle.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class JournalModel;
class PrinterHub;
class PrinterListModel;
class QAbstractItemModel;
Q_MOC_INCLUDE("journal_model.h")
Q_MOC_INCLUDE("printer_list_model.h")
Q_MOC_INCLUDE(<QAbstractItemModel>)

// What the window reads besides the hub's own properties: the lists of
// printers and journal entries as models, the discovery results, the
// version, and the clipboard.
class HubView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the window")
    Q_PROPERTY(PrinterListModel *printers READ printers CONSTANT)
    Q_PROPERTY(JournalModel *journal READ journal CONSTANT)
    // "Bütün printerlər" (printer id 0) followed by every printer, for filters.
    Q_PROPERTY(QAbstractItemModel *printerChoices READ printerChoices CONSTANT)
    // The discovery results as {kind, name, detail, driver (or undefined)}.
    Q_PROPERTY(QVariantList lanResults READ lanResults NOTIFY lanResultsChanged)
    Q_PROPERTY(QVariantList systemPrinters READ systemPrinters NOTIFY systemPrintersChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    // The code pages a faithful printer can start with.
    Q_PROPERTY(QStringList codePages READ codePages CONSTANT)
    // How large receipts are drawn, in percent of their paper's width in
    // the window: 100, 150 or 200; kept while the program runs.
    Q_PROPERTY(int receiptZoom READ receiptZoom WRITE setReceiptZoom NOTIFY receiptZoomChanged)

public:
    explicit HubView(PrinterHub *hub, QObject *parent = nullptr);

    PrinterListModel *printers() const { return m_printers; }
    JournalModel *journal() const { return m_journal; }
    QAbstractItemModel *printerChoices() const { return m_printerChoices; }
    QVariantList lanResults() const { return m_lanResults; }
    QVariantList systemPrinters() const { return m_systemPrinters; }
    QString version() const;
    QStringList codePages() const;
    int receiptZoom() const { return m_receiptZoom; }
    void setReceiptZoom(int percent);

    // Puts text on the system clipboard.
    Q_INVOKABLE void copyText(const QString &text) const;
    // Puts a receipt on the clipboard as text, one row of the printer's
    // columns a line.
    Q_INVOKABLE void copyReceipt(const TicketHandle &ticket, int paperMm) const;
    // Writes a receipt as the PNG of its printout; false when the file
    // cannot be written.
    Q_INVOKABLE bool saveReceipt(const TicketHandle &ticket, int paperMm, const QUrl &file) const;
    // The bytes of journal entry `seq` as they came, to a file.
    Q_INVOKABLE bool saveRaw(qint64 seq, const QUrl &file) const;
    // A file name for what entry `seq` of printer `label` saves, without its
    // suffix: "kassa-printeri-42".
    Q_INVOKABLE QString fileNameFor(const QString &label, qint64 seq) const;
    // The printers entry `seq` can go to again: those of its kind, as
    // {printerId, label, target}.
    Q_INVOKABLE QVariantList resendTargets(qint64 seq) const;
    // Every entry the filters show ("all", "ok" or "err"; printer 0 for any),
    // oldest first, as JSON Lines: the API's entry and "raw" in base64.
    Q_INVOKABLE bool exportJournal(const QUrl &file, const QString &filter, qint64 printerId) const;

Q_SIGNALS:
    void lanResultsChanged();
    void systemPrintersChanged();
    void receiptZoomChanged();

private:
    void readDiscovery();

    PrinterHub *m_hub;
    PrinterListModel *m_printers;
    JournalModel *m_journal;
    QAbstractItemModel *m_printerChoices;
    QList<DiscoveredPrinter> m_lanFound;
    QList<DiscoveredPrinter> m_systemFound;
    QVariantList m_lanResults;
    QVariantList m_systemPrinters;
    int m_receiptZoom = 100;
};
