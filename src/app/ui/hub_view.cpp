#include "hub_view.h"

#include "decode/code_pages.h"
#include "model/ticket_json.h"

#include "journal_model.h"
#include "hub/printer_hub.h"
#include "printer_list_model.h"
#include "render/receipt_renderer.h"

#include <QClipboard>
#include <QConcatenateTablesProxyModel>
#include <QGuiApplication>
#include <QSaveFile>

namespace {

// The one row in front of the printers in a printer filter.
class EveryPrinterRow : public QAbstractListModel
{
public:
    EveryPrinterRow(const QHash<int, QByteArray> &roles, QObject *parent)
        : QAbstractListModel(parent), m_roles(roles)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QHash<int, QByteArray> roleNames() const override { return m_roles; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        if (role == PrinterListModel::IdRole)
            return qint64(0);
        if (role == PrinterListModel::LabelRole || role == Qt::DisplayRole)
            return QStringLiteral("Bütün printerlər");
        return {};
    }

private:
    QHash<int, QByteArray> m_roles;
};

// Qt 6.4's concatenation names no roles, so a view could not read the rows by name.
class PrinterChoices : public QConcatenateTablesProxyModel
{
public:
    PrinterChoices(QHash<int, QByteArray> roles, QObject *parent)
        : QConcatenateTablesProxyModel(parent), m_roles(std::move(roles))
    {
    }

    QHash<int, QByteArray> roleNames() const override { return m_roles; }

private:
    QHash<int, QByteArray> m_roles;
};

QVariantList discovered(const QList<DiscoveredPrinter> &printers)
{
    QVariantList out;
    for (const DiscoveredPrinter &printer : printers) {
        out.append(QVariantMap{{QStringLiteral("kind"), printer.kind()},
                               {QStringLiteral("name"), printer.name()},
                               {QStringLiteral("detail"), printer.detail()},
                               {QStringLiteral("driver"), printer.driver() ? QVariant(*printer.driver()) : QVariant()}});
    }
    return out;
}

} // namespace

HubView::HubView(PrinterHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub), m_printers(new PrinterListModel(hub, this)), m_journal(new JournalModel(hub, this))
{
    auto *choices = new PrinterChoices(m_printers->roleNames(), this);
    choices->addSourceModel(new EveryPrinterRow(m_printers->roleNames(), choices));
    choices->addSourceModel(m_printers);
    m_printerChoices = choices;
    readDiscovery();
    connect(hub, &PrinterHub::changed, this, &HubView::readDiscovery);
}

void HubView::readDiscovery()
{
    // Most changes of the hub are prints, which leave both lists as they were.
    if (m_hub->lanResults() != m_lanFound) {
        m_lanFound = m_hub->lanResults();
        m_lanResults = discovered(m_lanFound);
        Q_EMIT lanResultsChanged();
    }
    if (m_hub->systemPrinters() != m_systemFound) {
        m_systemFound = m_hub->systemPrinters();
        m_systemPrinters = discovered(m_systemFound);
        Q_EMIT systemPrintersChanged();
    }
}

QString HubView::version() const
{
    return QStringLiteral(QUILLET_VERSION);
}

void HubView::copyText(const QString &text) const
{
    QGuiApplication::clipboard()->setText(text);
}

void HubView::copyReceipt(const TicketHandle &ticket, int paperMm) const
{
    if (!ticket.ticket())
        return;
    const QStringList rows = ReceiptRenderer(ReceiptGeometry::forPaper(paperMm)).text(*ticket.ticket());
    QGuiApplication::clipboard()->setText(rows.join(u'\n') + u'\n');
}

bool HubView::saveReceipt(const TicketHandle &ticket, int paperMm, const QUrl &file) const
{
    if (!ticket.ticket() || !file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    return out.open(QIODevice::WriteOnly) && out.write(receiptPng(*ticket.ticket(), paperMm)) >= 0 && out.commit();
}

void HubView::setReceiptZoom(int percent)
{
    if ((percent != 100 && percent != 150 && percent != 200) || percent == m_receiptZoom)
        return;
    m_receiptZoom = percent;
    Q_EMIT receiptZoomChanged();
}

QStringList HubView::codePages() const
{
    return CodePages::names();
}

bool HubView::saveRaw(qint64 seq, const QUrl &file) const
{
    const std::optional<PrintJob> job = m_hub->jobWithSeq(seq);
    if (!job || !job->rawKept() || !file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    return out.open(QIODevice::WriteOnly) && out.write(job->raw()) == job->raw().size() && out.commit();
}

QString HubView::fileNameFor(const QString &label, qint64 seq) const
{
    // Letters and digits stay, Azerbaijani ones too; everything else that
    // a file system could object to becomes a dash.
    QString name;
    for (const QChar c : label.toLower()) {
        if (c.isLetterOrNumber())
            name.append(c);
        else if (!name.isEmpty() && !name.endsWith(u'-'))
            name.append(u'-');
    }
    if (name.endsWith(u'-'))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("cek");
    return seq > 0 ? name + u'-' + QString::number(seq) : name;
}

QVariantList HubView::resendTargets(qint64 seq) const
{
    QVariantList out;
    const std::optional<PrintJob> job = m_hub->jobWithSeq(seq);
    if (!job)
        return out;
    for (const FakePrinter &printer : m_hub->printers()) {
        if (printer.type == job->printerType())
            out.append(QVariantMap{{QStringLiteral("printerId"), printer.id},
                                   {QStringLiteral("label"), printer.label},
                                   {QStringLiteral("target"), printer.posTarget()}});
    }
    return out;
}

bool HubView::exportJournal(const QUrl &file, const QString &filter, qint64 printerId) const
{
    if (!file.isLocalFile())
        return false;
    QSaveFile out(file.toLocalFile());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QList<PrintJob> jobs = m_hub->jobs();
    for (auto it = jobs.crbegin(); it != jobs.crend(); ++it) {
        if ((filter == u"ok" && !it->ok()) || (filter == u"err" && it->ok()) || (printerId > 0 && it->printerId() != printerId))
            continue;
        if (out.write(QByteArray::fromStdString(jobJson(*it, true)) + '\n') < 0)
            return false;
    }
    return out.commit();
}
