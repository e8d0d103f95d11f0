#pragma once

#include "discovery/discovery.h"
#include "hub/printer_services.h"
#include "model/models.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QTimer;


// Where the hub listens. The application always uses the defaults; tests give
// ports of their own so they never collide with a running Quillet.
struct PortPlan
{
    quint16 lanBasePort = 9100; // port mode: base, base + 1, …; ip mode: every printer
    quint16 bridgePort = 9555;
};

// What the hub tolerates. The application uses the defaults; tests shorten
// the time-outs and shrink the budgets to reach them quickly.
struct HubLimits
{
    // A LAN connection ends when no byte has arrived for this long.
    int lanIdleTimeoutMs = 2000;
    // What the journal's entries may hold in memory; the oldest leave first.
    qint64 journalBytes = qint64(256) << 20;
    // How long a cleared journal can still be put back.
    int undoClearMs = 10000;
};

// The one state object: the fake printers, the print journal, the address
// mode, the bridge and the discovery results. Every change is made by one of
// its operations, and each operation that changes state emits changed() once
// when it is done, after the finer signals that say what changed. Views read
// it and call its operations; it never calls them. The listeners it starts
// own their sockets and decoding and hand each print back through
// recordPrint().
class PrinterHub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QuilletEnums::AddressMode addressMode READ addressMode NOTIFY addressModeChanged)
    Q_PROPERTY(QString bridgeStatus READ bridgeStatus NOTIFY changed)
    Q_PROPERTY(bool bridgeRunning READ bridgeRunning NOTIFY changed)
    Q_PROPERTY(int printerCount READ printerCount NOTIFY changed)
    Q_PROPERTY(int usbPrinterCount READ usbPrinterCount NOTIFY changed)
    Q_PROPERTY(int jobCount READ jobCount NOTIFY changed)
    Q_PROPERTY(int okJobs READ okJobs NOTIFY changed)
    Q_PROPERTY(int failJobs READ failJobs NOTIFY changed)
    Q_PROPERTY(bool lanScanning READ lanScanning NOTIFY changed)
    Q_PROPERTY(double lanProgress READ lanProgress NOTIFY changed)
    Q_PROPERTY(bool systemLoading READ systemLoading NOTIFY changed)
    // Whether a listing of the system's printers has finished, found or not.
    Q_PROPERTY(bool systemListed READ systemListed NOTIFY changed)
    Q_PROPERTY(bool systemListingAvailable READ systemListingAvailable NOTIFY changed)
    // The ports in use, for the texts that name them.
    Q_PROPERTY(int lanBasePort READ lanBasePort CONSTANT)
    Q_PROPERTY(int bridgePort READ bridgePort CONSTANT)
    // Where a USB POS posts its prints: "http://127.0.0.1:9555".
    Q_PROPERTY(QString bridgeUrl READ bridgeUrl CONSTANT)

public:
    static constexpr int maxPrinters = 20;
    static constexpr int maxJobs = 2000;
    // What the journal's decoded tickets may hold in memory, pictures and
    // text alike; the oldest entries leave first. 2000 ordinary tickets need
    // a small part of it, while 2000 prints of the largest size would not fit
    // in any machine's memory.
    static constexpr qint64 maxJournalBytes = HubLimits{}.journalBytes;
    // What one LAN connection may deliver; a maximal raster picture fits.
    static constexpr qsizetype maxPrintBytes = qsizetype(32) << 20;
    // LAN connections open at once across all printers; the rest wait in the
    // operating system's backlog.
    static constexpr int maxOpenConnections = 1000;

    explicit PrinterHub(PortPlan plan = {}, Discovery::LanScanSource scanSource = {},
                        Discovery::SystemListingSource listingSource = {}, QObject *parent = nullptr);
    ~PrinterHub() override;

    const HubLimits &limits() const { return m_limits; }
    int lanBasePort() const { return m_plan.lanBasePort; }
    int bridgePort() const { return m_plan.bridgePort; }
    QString bridgeUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_plan.bridgePort); }
    void setLimits(const HubLimits &limits) { m_limits = limits; }

    // Creates the two default LAN printers "Kassa printeri" and "Mətbəx printeri".
    void init(PrinterProfile profile = PrinterProfile::basic);

    // Snapshots, sorted by id; two reads give two independent lists.
    QList<FakePrinter> printers() const;
    QList<FakePrinter> usbPrinters() const;
    std::optional<FakePrinter> printer(qint64 id) const;
    int printerCount() const { return int(m_printersById.size()); }
    int usbPrinterCount() const { return int(usbPrinters().size()); }

    // Returns a null string on success, else "Maksimum 20 printer yaratmaq olar.".
    // `profile` counts for LAN printers only.
    Q_INVOKABLE QString createPrinter(const QString &label, qint64 paperMm, QuilletEnums::PrinterType type,
                                      QuilletEnums::PrinterProfile profile = QuilletEnums::PrinterProfile::basic);
    Q_INVOKABLE void deletePrinter(qint64 id);
    Q_INVOKABLE void rename(qint64 id, const QString &label);
    Q_INVOKABLE void setMode(qint64 id, QuilletEnums::PrinterMode mode);
    Q_INVOKABLE void setAddressMode(QuilletEnums::AddressMode mode);
    // A LAN printer's profile and state; USB printers have none and ignore
    // these. A connection keeps the profile it was accepted with.
    Q_INVOKABLE void setProfile(qint64 id, QuilletEnums::PrinterProfile profile);
    Q_INVOKABLE void setPaper(qint64 id, QuilletEnums::PaperState paper);
    Q_INVOKABLE void setCover(qint64 id, QuilletEnums::CoverState cover);
    Q_INVOKABLE void setDrawer(qint64 id, QuilletEnums::DrawerState drawer);
    // One of CodePages::names(); others are ignored.
    Q_INVOKABLE void setCodePage(qint64 id, const QString &codePage);
    // The command set a real printer speaks; its next connection reads it.
    Q_INVOKABLE void setEmulation(qint64 id, QuilletEnums::Emulation emulation);
    // A faithful printer's receive buffer, 1 byte to FakePrinter::maxReceiveBuffer.
    Q_INVOKABLE void setReceiveBuffer(qint64 id, qint64 bytes);

    // A faithful printer answered a status request of its POS (`requested`),
    // or sent an automatic status unasked. Answers to requests are counted
    // on the printer.
    void recordStatusReply(const FakePrinter &printer, const QString &request, const QByteArray &reply,
                           bool requested = true);
    // A slow printer's connection begins (+1) or ends (-1) its delay.
    void recordSlowWaiting(qint64 id, int delta);
    // Bytes of prints an off-line faithful printer holds came (+) or went (-).
    void recordHeld(qint64 id, qint64 delta);
    // A Star printer printed `etbs` ETBs (its counter goes on, round at 32),
    // after clearing the counter first when `clearFirst`.
    void countEtbs(qint64 id, bool clearFirst, qint64 etbs);
    // Why printer `id`'s listener could not be opened; empty when it listens.
    Q_INVOKABLE QString listenError(qint64 id) const;
    // The id the last created printer got.
    Q_INVOKABLE qint64 lastPrinterId() const { return m_lastId; }
    // Sends the sample kitchen ticket; the outcome arrives in the journal.
    Q_INVOKABLE void testPrint(qint64 id);
    // Prints bytes to a printer through the road a POS uses, so that its
    // mode applies: a LAN printer's own listener over TCP; for a USB printer
    // the bridge, with `bytes` a bridge request body or its content array.
    // The outcome arrives in the journal; false when the bytes cannot go to
    // that kind of printer (not JSON for a USB printer) or there is no such printer.
    bool printBytes(qint64 id, const QByteArray &bytes);
    // The bytes of journal entry `seq` again, to printer `id` of the same kind.
    Q_INVOKABLE bool resend(qint64 seq, qint64 id);

    // Records one print as the journal's newest entry, under the printer it
    // came to. A print that arrives after its printer was deleted is still
    // recorded, under the name the printer had.
    // `raw` is the print's bytes as they came, when they were kept;
    // `hexHead` the first of them, for its hex dump (see PrintJob).
    void recordPrint(const FakePrinter &printer, TicketPtr ticket, qint64 byteCount, QByteArray hexHead, bool ok,
                     std::optional<QString> note = std::nullopt, QByteArray raw = QByteArray());

    // LAN connections open now, across all printers.
    int openLanConnections() const;

    AddressMode addressMode() const { return m_addressMode; }
    QString bridgeStatus() const { return m_bridgeStatus; }
    bool bridgeRunning() const;

    // The journal, newest first.
    QList<PrintJob> jobs() const;
    int jobCount() const { return int(m_jobs.size()); }
    // What the journal's entries hold in memory, as the budget counts it.
    qint64 journalMemory() const { return m_journalBytes; }
    int okJobs() const { return m_okJobs; }
    int failJobs() const { return jobCount() - m_okJobs; }
    int jobCountFor(qint64 id) const;
    std::optional<PrintJob> lastJobFor(qint64 id) const;
    // The entry with that sequence number, while the journal still holds it.
    std::optional<PrintJob> jobWithSeq(qint64 seq) const;
    Q_INVOKABLE void clearJobs();
    // Clears the journal like clearJobs() and keeps what it held for the
    // limits' undoClearMs, so that undoClear() can put it back.
    Q_INVOKABLE void clearJobsKeepingUndo();
    // Puts the entries of the last clear back behind those recorded since,
    // within the journal's limits; false when there is nothing to put back.
    Q_INVOKABLE bool undoClear();
    bool canUndoClear() const { return !m_undoJobs.empty(); }

    // Scans the local /24 for printers on port 9100, unless a scan is running.
    Q_INVOKABLE void runLanScan();
    bool lanScanning() const { return m_lanScanning; }
    double lanProgress() const { return m_lanProgress; }
    const QList<DiscoveredPrinter> &lanResults() const { return m_lanResults; }

    // Lists the printers installed in the operating system.
    Q_INVOKABLE void runSystemScan();
    bool systemLoading() const { return m_systemLoading; }
    bool systemListed() const { return m_systemListed; }
    // Whether this system has a listing of its printers at all; known for
    // PowerShell once it was asked.
    bool systemListingAvailable() const
    {
        return m_listingSource.kind != Discovery::SystemListingSource::Kind::none && !m_systemListingMissing;
    }
    const QList<DiscoveredPrinter> &systemPrinters() const { return m_systemPrinters; }

    void notifyListeners();

Q_SIGNALS:
    void changed();
    // Emitted when an entry has been recorded, before changed(); `job` is the
    // journal's newest entry. Entries the journal let go of to make room are
    // gone already: jobCount() says how many remain.
    void jobRecorded(const PrintJob &job);
    void journalCleared();
    // The journal got back the entries of its last clear: read it anew.
    void journalRestored();
    // A printer was created, or one of its values changed.
    void printerAdded(qint64 id);
    void printerChanged(qint64 id);
    void printerRemoved(qint64 id);
    void addressModeChanged();
    // A faithful printer sent status bytes to its POS.
    void statusReplied(qint64 printerId, const QString &request, const QByteArray &reply);

private:
    std::shared_ptr<FakePrinter> _find(qint64 id) const;
    // The LAN printer with that id, when there is one.
    std::shared_ptr<FakePrinter> _findLan(qint64 id) const;
    template<typename Value>
    void _setLanField(qint64 id, Value FakePrinter::*field, Value value);
    std::pair<QString, qint64> _assignLanSlot() const;

    void _startLan(const std::shared_ptr<FakePrinter> &printer);
    void _stopLan(FakePrinter &printer);

    void _ensureBridge();
    void _stopBridge();

    void _recordFailure(const FakePrinter &printer, const QString &note);
    void dropUndo();
    void resetJournalCounts();
    QByteArray _sampleBytes(const FakePrinter &printer) const;

    PortPlan m_plan;
    HubLimits m_limits;
    // Ids only grow, so ordering by id is the order of insertion.
    std::map<qint64, std::shared_ptr<FakePrinter>> m_printersById;
    std::deque<PrintJob> m_jobs; // newest first
    std::deque<qint64> m_jobSizes; // what each entry of m_jobs holds, as the budget counts it
    qint64 m_journalBytes = 0;
    QList<qint64> m_statusCountsChanged; // printers whose status count changed this turn
    int m_okJobs = 0;
    std::map<qint64, int> m_jobsByPrinter; // entries in the journal per printer id
    qint64 m_lastId = 0;
    // What the last undoable clear took, newest first, with each entry's size.
    std::deque<PrintJob> m_undoJobs;
    std::deque<qint64> m_undoSizes;
    QTimer *m_undoExpiry = nullptr;
    qint64 m_lastSeq = 0;
    AddressMode m_addressMode = AddressMode::port;
    // The listeners and the bridge; they report to the hub through recordPrint().
    std::unique_ptr<PrinterServices> m_services;
    QString m_bridgeStatus = QStringLiteral("Deaktiv");

    Discovery::LanScanSource m_scanSource;
    Discovery::SystemListingSource m_listingSource;
    bool m_lanScanning = false;
    double m_lanProgress = 0.0;
    QList<DiscoveredPrinter> m_lanResults;
    bool m_systemLoading = false;
    bool m_systemListed = false;
    bool m_systemListingMissing = false;
    QList<DiscoveredPrinter> m_systemPrinters;
};
