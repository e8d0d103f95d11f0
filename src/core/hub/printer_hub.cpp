#include "hub/printer_hub.h"

#include "decode/code_pages.h"
#include "model/diagnostics.h"
#include "decode/escpos_decoder.h"
#include "hub/sample_ticket.h"

#include <QTime>
#include <QTimer>

#include "model/json_writer.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace {

qint64 textBytes(const QString &text)
{
    return qint64(sizeof(QString)) + text.size() * qint64(sizeof(QChar));
}

// What a ticket holds: its lines and their texts (the lines of one print
// share a buffer, counted once, or the print's bytes `raw`, counted with the
// entry), notes and pictures.
qint64 ticketBytes(const DecodedTicket &ticket, const QByteArray &raw = QByteArray())
{
    qint64 total = qint64(sizeof(DecodedTicket)) + ticket.lines().size() * qint64(sizeof(DecodedLine));
    const char *lastBuffer = nullptr;
    for (const DecodedLine &line : ticket.lines()) {
        const char *buffer = line.textBuffer().constData();
        if (buffer != lastBuffer && buffer != raw.constData()) {
            lastBuffer = buffer;
            total += line.textBuffer().size();
        }
        for (const TextSpan &span : line.spans())
            total += qint64(sizeof(TextSpan)) + span.text.size() * qint64(sizeof(QChar));
    }
    for (const QString &note : ticket.notes())
        total += textBytes(note);
    for (const RasterImage &raster : ticket.rasters())
        total += qint64(sizeof(RasterImage)) + raster.data().size();
    return total;
}

// What an entry holds with the print's bytes `raw`.
qint64 journalBytes(const PrintJob &job, const QByteArray &raw)
{
    qint64 total = qint64(sizeof(PrintJob)) + textBytes(job.printerLabel()) + job.hexHead().size() + raw.size();
    if (job.note())
        total += textBytes(*job.note());
    return total + ticketBytes(*job.ticket(), raw);
}

// The head of a ticket that holds no more than `limit` bytes, with a note
// that says the rest was left out.
TicketPtr ticketHead(const DecodedTicket &ticket, qint64 limit)
{
    const QString note = QStringLiteral("Çap jurnal üçün çox böyükdür — yalnız başlanğıcı saxlanıldı");
    qint64 room = limit - qint64(sizeof(DecodedTicket)) - 4 * textBytes(note);
    QList<DecodedLine> lines;
    for (const DecodedLine &line : ticket.lines()) {
        // Its own text: the head does not keep the whole print's buffer.
        const qint64 size = 2 * qint64(sizeof(DecodedLine)) + 2 * line.utf8Text().size();
        if (size > room) {
            const qsizetype keep = qsizetype(std::max<qint64>(room - 2 * qint64(sizeof(DecodedLine)) - 64, 0) / 2);
            if (keep > 0)
                lines.append(DecodedLine(line.text().left(keep), line.align(), line.bold(), line.widthScale(),
                                         line.heightScale(), line.underline(), line.inverted()));
            room = 0;
            break;
        }
        room -= size;
        lines.append(line.hasSpans() ? DecodedLine(line.spans(), line.align()) : DecodedLine(line.style(), line.align()));
    }
    // What fits of a list, from its start.
    const auto head = [&room](const auto &items, auto sizeOf) {
        std::remove_cvref_t<decltype(items)> kept;
        for (const auto &item : items) {
            const qint64 size = sizeOf(item);
            if (size > room)
                break;
            room -= size;
            kept.append(item);
        }
        return kept;
    };
    QList<RasterImage> rasters = head(ticket.rasters(), [](const RasterImage &raster) {
        return qint64(sizeof(RasterImage)) + raster.data().size();
    });
    QStringList notes = head(ticket.notes(), textBytes);
    notes.append(note);
    return std::make_shared<const DecodedTicket>(std::move(lines), ticket.cut(), std::move(notes), std::move(rasters),
                                                 ticket.asPrinted());
}

// Trimmed and cut to 40 UTF-16 code units, never between the two halves of
// a surrogate pair; may be empty.
QString cleanLabel(const QString &label)
{
    QString text = label.trimmed();
    if (text.size() > 40)
        text.truncate(text[39].isHighSurrogate() ? 39 : 40);
    return text;
}

JobTime now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace

PrinterHub::PrinterHub(PortPlan plan, Discovery::LanScanSource scanSource,
                       Discovery::SystemListingSource listingSource, QObject *parent)
    : QObject(parent), m_plan(plan), m_services(makePrinterServices(this)),
      m_scanSource(std::move(scanSource)), m_listingSource(std::move(listingSource))
{
}

PrinterHub::~PrinterHub() = default;

void PrinterHub::init(PrinterProfile profile)
{
    createPrinter(QStringLiteral("Kassa printeri"), 80, PrinterType::lan, profile);
    createPrinter(QStringLiteral("Mətbəx printeri"), 80, PrinterType::lan, profile);
}

void PrinterHub::notifyListeners()
{
    Q_EMIT changed();
}

QList<FakePrinter> PrinterHub::printers() const
{
    QList<FakePrinter> out;
    out.reserve(qsizetype(m_printersById.size()));
    for (const auto &[id, printer] : m_printersById)
        out.append(*printer);
    return out;
}

QList<FakePrinter> PrinterHub::usbPrinters() const
{
    QList<FakePrinter> out;
    for (const auto &[id, printer] : m_printersById) {
        if (printer->type == PrinterType::usb)
            out.append(*printer);
    }
    return out;
}

std::optional<FakePrinter> PrinterHub::printer(qint64 id) const
{
    if (const auto found = _find(id))
        return *found;
    return std::nullopt;
}

std::shared_ptr<FakePrinter> PrinterHub::_find(qint64 id) const
{
    const auto it = m_printersById.find(id);
    return it == m_printersById.end() ? nullptr : it->second;
}

QString PrinterHub::createPrinter(const QString &label, qint64 paperMm, PrinterType type, PrinterProfile profile)
{
    if (m_printersById.size() >= size_t(maxPrinters))
        return QStringLiteral("Maksimum 20 printer yaratmaq olar.");

    auto printer = std::make_shared<FakePrinter>();
    printer->id = ++m_lastId;
    printer->type = type;
    printer->label = cleanLabel(label);
    if (printer->label.isEmpty()) {
        printer->label = (type == PrinterType::lan ? QStringLiteral("LAN") : QStringLiteral("USB"))
                         + QStringLiteral(" Printer %1").arg(printer->id);
    }
    printer->paperMm = paperMm;
    if (type == PrinterType::lan)
        printer->profile = profile;

    if (type == PrinterType::lan)
        std::tie(printer->host, printer->port) = _assignLanSlot();
    m_printersById.emplace(printer->id, printer);
    if (type == PrinterType::lan)
        _startLan(printer);
    Q_EMIT printerAdded(printer->id);
    if (type == PrinterType::usb)
        _ensureBridge();
    notifyListeners();
    return QString();
}

std::shared_ptr<FakePrinter> PrinterHub::_findLan(qint64 id) const
{
    auto printer = _find(id);
    return printer && printer->type == PrinterType::lan ? printer : nullptr;
}

template<typename Value>
void PrinterHub::_setLanField(qint64 id, Value FakePrinter::*field, Value value)
{
    const auto printer = _findLan(id);
    if (!printer)
        return;
    if ((*printer).*field != value) {
        (*printer).*field = value;
        Q_EMIT printerChanged(id);
    }
    notifyListeners();
}

void PrinterHub::setProfile(qint64 id, PrinterProfile profile)
{
    _setLanField(id, &FakePrinter::profile, profile);
}

void PrinterHub::setPaper(qint64 id, PaperState paper)
{
    _setLanField(id, &FakePrinter::paper, paper);
}

void PrinterHub::setCover(qint64 id, CoverState cover)
{
    _setLanField(id, &FakePrinter::cover, cover);
}

void PrinterHub::setDrawer(qint64 id, DrawerState drawer)
{
    _setLanField(id, &FakePrinter::drawer, drawer);
}

void PrinterHub::setEmulation(qint64 id, Emulation emulation)
{
    _setLanField(id, &FakePrinter::emulation, emulation);
}

void PrinterHub::setCodePage(qint64 id, const QString &codePage)
{
    if (CodePages::known(codePage))
        _setLanField(id, &FakePrinter::codePage, codePage);
}

void PrinterHub::recordStatusReply(const FakePrinter &printer, const QString &request, const QByteArray &reply,
                                   bool requested)
{
    const auto registered = requested ? _find(printer.id) : nullptr;
    if (registered)
        ++registered->statusRequests;
    Q_EMIT statusReplied(printer.id, request, reply);
    // The count changes once a turn however many answers the turn gave: a
    // POS may ask thousands of times at once.
    if (registered && !m_statusCountsChanged.contains(printer.id)) {
        m_statusCountsChanged.append(printer.id);
        if (m_statusCountsChanged.size() == 1) {
            QTimer::singleShot(0, this, [this] {
                for (const qint64 id : std::exchange(m_statusCountsChanged, {})) {
                    if (_find(id))
                        Q_EMIT printerChanged(id);
                }
                notifyListeners();
            });
        }
    }
}

void PrinterHub::recordSlowWaiting(qint64 id, int delta)
{
    const auto registered = _find(id);
    if (!registered)
        return;
    registered->slowWaiting = std::max(0, registered->slowWaiting + delta);
    notifyListeners();
}

void PrinterHub::recordHeld(qint64 id, qint64 delta)
{
    const auto registered = _find(id);
    if (!registered || delta == 0)
        return;
    registered->heldBytes = std::max<qint64>(0, registered->heldBytes + delta);
    notifyListeners();
}

void PrinterHub::countEtbs(qint64 id, bool clearFirst, qint64 etbs)
{
    // Only the POS reads the counter, in the automatic status; the window
    // shows nothing of it.
    if (const auto registered = _find(id))
        registered->etbCount = int(((clearFirst ? 0 : registered->etbCount) + etbs) % 32);
}

void PrinterHub::setReceiveBuffer(qint64 id, qint64 bytes)
{
    if (bytes >= 1 && bytes <= FakePrinter::maxReceiveBuffer)
        _setLanField(id, &FakePrinter::receiveBuffer, bytes);
}

QString PrinterHub::listenError(qint64 id) const
{
    const auto printer = _find(id);
    return printer ? printer->listenError : QString();
}

std::pair<QString, qint64> PrinterHub::_assignLanSlot() const
{
    if (m_addressMode == AddressMode::ip) {
        std::set<QString> hosts;
        for (const auto &[id, printer] : m_printersById) {
            if (printer->type == PrinterType::lan)
                hosts.insert(printer->host);
        }
        for (int n = 2; n < 2 + maxPrinters; ++n) {
            const QString host = QStringLiteral("127.0.0.%1").arg(n);
            if (!hosts.count(host))
                return {host, m_plan.lanBasePort};
        }
        return {QStringLiteral("127.0.0.2"), m_plan.lanBasePort};
    }
    std::set<qint64> ports;
    for (const auto &[id, printer] : m_printersById) {
        if (printer->type == PrinterType::lan)
            ports.insert(printer->port);
    }
    for (qint64 port = m_plan.lanBasePort; port < m_plan.lanBasePort + maxPrinters; ++port) {
        if (!ports.count(port))
            return {QStringLiteral("127.0.0.1"), port};
    }
    return {QStringLiteral("127.0.0.1"), m_plan.lanBasePort};
}

void PrinterHub::deletePrinter(qint64 id)
{
    const auto it = m_printersById.find(id);
    if (it == m_printersById.end())
        return;
    const std::shared_ptr<FakePrinter> printer = it->second;
    m_printersById.erase(it);
    _stopLan(*printer);
    if (printer->type == PrinterType::usb && usbPrinters().isEmpty())
        _stopBridge();
    Q_EMIT printerRemoved(id);
    notifyListeners();
}

void PrinterHub::rename(qint64 id, const QString &label)
{
    const auto printer = _find(id);
    if (!printer)
        return;
    const QString cleaned = cleanLabel(label);
    if (!cleaned.isEmpty() && cleaned != printer->label) {
        printer->label = cleaned;
        Q_EMIT printerChanged(id);
    }
    notifyListeners();
}

void PrinterHub::setMode(qint64 id, PrinterMode mode)
{
    const auto printer = _find(id);
    if (!printer)
        return;
    const PrinterMode before = printer->mode;
    printer->mode = mode;
    if (printer->type == PrinterType::lan) {
        if (mode == PrinterMode::offline)
            _stopLan(*printer);
        else
            _startLan(printer);
    }
    if (printer->mode != before)
        Q_EMIT printerChanged(id);
    notifyListeners();
}

void PrinterHub::testPrint(qint64 id)
{
    const auto printer = _find(id);
    if (!printer)
        return;

    if (printer->type == PrinterType::usb) {
        const TicketPtr ticket = EscPosDecoder::decode(_sampleBytes(*printer));
        if (printer->mode == PrinterMode::offline)
            recordPrint(*printer, ticket, 0, QByteArray(), false, QStringLiteral("Offline — çap rədd"));
        else
            recordPrint(*printer, ticket, 0, QByteArray(), true);
        return;
    }

    const QString unreachable = QStringLiteral("Sınaq: printerə çatmaq olmadı (offline?)");
    // Without its own listener whatever else holds that address would get
    // the ticket, possibly a real printer: the test print fails at once.
    if (!printer->listening) {
        _recordFailure(*printer, unreachable);
        return;
    }
    // Over TCP to the printer's own address, exactly as a POS would; the
    // printer's listener records what arrives. Only a failure is recorded here.
    m_services->send(
        printer->host, quint16(printer->port), _sampleBytes(*printer),
        [this, printer, unreachable] { _recordFailure(*printer, unreachable); });
}

bool PrinterHub::printBytes(qint64 id, const QByteArray &bytes)
{
    const auto printer = _find(id);
    if (!printer)
        return false;
    if (printer->type == PrinterType::lan) {
        const QString unreachable = QStringLiteral("Göndərmə: printerə çatmaq olmadı (offline?)");
        if (!printer->listening) {
            _recordFailure(*printer, unreachable);
            return true;
        }
        m_services->send(
            printer->host, quint16(printer->port), bytes,
            [this, printer, unreachable] { _recordFailure(*printer, unreachable); });
        return true;
    }
    // A bridge request, to this printer: the body with its target replaced,
    // or a content array in a body of its own.
    nlohmann::json body = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (body.is_array())
        body = nlohmann::json{{"content", std::move(body)}};
    if (!body.is_object())
        return false;
    body["target"] = printer->posTarget().toStdString();
    const std::string text = JsonWriter().json(body).take();
    const QByteArray request = QByteArrayLiteral("POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                 "Content-Type: application/json\r\nConnection: close\r\n"
                                                 "Content-Length: ")
                               + QByteArray::number(qsizetype(text.size())) + "\r\n\r\n"
                               + QByteArray::fromStdString(text);
    const QString unreachable = QStringLiteral("Göndərmə: bridge-ə çatmaq olmadı");
    m_services->send(
        QStringLiteral("127.0.0.1"), m_plan.bridgePort, request,
        [this, printer, unreachable] { _recordFailure(*printer, unreachable); });
    return true;
}

bool PrinterHub::resend(qint64 seq, qint64 id)
{
    const std::optional<PrintJob> job = jobWithSeq(seq);
    const auto printer = _find(id);
    if (!job || !printer || job->raw().isEmpty() || !job->rawKept() || job->printerType() != printer->type)
        return false;
    return printBytes(id, job->raw());
}

QByteArray PrinterHub::_sampleBytes(const FakePrinter &printer) const
{
    return sampleTicketBytes(printer.id, QTime::currentTime());
}

void PrinterHub::_recordFailure(const FakePrinter &printer, const QString &note)
{
    recordPrint(printer, DecodedTicket::empty(), 0, QByteArray(), false, note);
}

void PrinterHub::recordPrint(const FakePrinter &printer, TicketPtr ticket, qint64 byteCount, QByteArray hexHead,
                             bool ok, std::optional<QString> note, QByteArray raw)
{
    PrintJob job(now(), printer.id, printer.label, printer.type, ok, std::move(note), byteCount, ticket,
                 std::move(hexHead));
    qint64 bytes = journalBytes(job, raw);
    // An entry that alone would take more than half the budget keeps its
    // head, so that it never empties the journal of everything before it.
    const qint64 entryLimit = m_limits.journalBytes / 2;
    const bool trimmed = bytes > entryLimit;
    if (trimmed)
        ticket = ticketHead(*ticket, entryLimit - (bytes - ticketBytes(*ticket, raw)));
    // An entry too large for the budget keeps neither its whole ticket nor its bytes.
    if (trimmed)
        raw = QByteArray();
    job = std::move(job).recorded(++m_lastSeq, std::move(ticket), std::move(raw));
    if (trimmed)
        bytes = journalBytes(job, job.raw());
    while (!m_jobs.empty()
           && (m_jobs.size() >= size_t(maxJobs) || m_journalBytes + bytes > m_limits.journalBytes)) {
        const PrintJob &oldest = m_jobs.back();
        m_okJobs -= oldest.ok() ? 1 : 0;
        if (const auto count = m_jobsByPrinter.find(oldest.printerId()); --count->second == 0)
            m_jobsByPrinter.erase(count);
        m_journalBytes -= m_jobSizes.back();
        m_jobSizes.pop_back();
        m_jobs.pop_back();
    }
    m_journalBytes += bytes;
    m_okJobs += job.ok() ? 1 : 0;
    ++m_jobsByPrinter[job.printerId()];
    m_jobSizes.push_front(bytes);
    m_jobs.push_front(std::move(job));
    const auto registered = _find(printer.id);
    if (registered)
        ++registered->ticketCount;
    // A copy, so that a receiver may change the journal while it holds the entry.
    const PrintJob recorded = m_jobs.front();
    Q_EMIT jobRecorded(recorded);
    if (registered)
        Q_EMIT printerChanged(printer.id);
    notifyListeners();
}

QList<PrintJob> PrinterHub::jobs() const
{
    return QList<PrintJob>(m_jobs.begin(), m_jobs.end());
}

int PrinterHub::jobCountFor(qint64 id) const
{
    const auto found = m_jobsByPrinter.find(id);
    return found == m_jobsByPrinter.end() ? 0 : found->second;
}

std::optional<PrintJob> PrinterHub::lastJobFor(qint64 id) const
{
    if (jobCountFor(id) == 0)
        return std::nullopt;
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(),
                                 [id](const PrintJob &job) { return job.printerId() == id; });
    if (it == m_jobs.end())
        return std::nullopt;
    return *it;
}

std::optional<PrintJob> PrinterHub::jobWithSeq(qint64 seq) const
{
    // Newest first, so the sequence numbers fall along the journal.
    const auto it = std::lower_bound(m_jobs.begin(), m_jobs.end(), seq,
                                     [](const PrintJob &job, qint64 wanted) { return job.seq() > wanted; });
    if (it == m_jobs.end() || it->seq() != seq)
        return std::nullopt;
    return *it;
}

void PrinterHub::clearJobs()
{
    // Undo puts back the last clear only.
    dropUndo();
    m_jobs.clear();
    m_jobSizes.clear();
    resetJournalCounts();
    Q_EMIT journalCleared();
    notifyListeners();
}

void PrinterHub::clearJobsKeepingUndo()
{
    dropUndo();
    m_undoJobs.swap(m_jobs);
    m_undoSizes.swap(m_jobSizes);
    resetJournalCounts();
    if (!m_undoExpiry) {
        m_undoExpiry = new QTimer(this);
        m_undoExpiry->setSingleShot(true);
        connect(m_undoExpiry, &QTimer::timeout, this, &PrinterHub::dropUndo);
    }
    m_undoExpiry->start(m_limits.undoClearMs);
    Q_EMIT journalCleared();
    notifyListeners();
}

bool PrinterHub::undoClear()
{
    if (m_undoJobs.empty())
        return false;
    m_undoExpiry->stop();
    // What was recorded since the clear is newer and stays in front; the old
    // entries follow, newest first, while the count and the budget allow.
    while (!m_undoJobs.empty() && m_jobs.size() < size_t(maxJobs)
           && m_journalBytes + m_undoSizes.front() <= m_limits.journalBytes) {
        const PrintJob &job = m_undoJobs.front();
        m_journalBytes += m_undoSizes.front();
        m_okJobs += job.ok() ? 1 : 0;
        ++m_jobsByPrinter[job.printerId()];
        m_jobSizes.push_back(m_undoSizes.front());
        m_jobs.push_back(std::move(m_undoJobs.front()));
        m_undoSizes.pop_front();
        m_undoJobs.pop_front();
    }
    dropUndo();
    Q_EMIT journalRestored();
    notifyListeners();
    return true;
}

void PrinterHub::dropUndo()
{
    if (m_undoExpiry)
        m_undoExpiry->stop();
    if (m_undoJobs.empty())
        return;
    m_undoJobs.clear();
    m_undoSizes.clear();
}

void PrinterHub::resetJournalCounts()
{
    m_journalBytes = 0;
    m_okJobs = 0;
    m_jobsByPrinter.clear();
}

void PrinterHub::runLanScan()
{
    if (m_lanScanning)
        return;
    m_lanScanning = true;
    m_lanProgress = 0.0;
    m_lanResults = {};
    notifyListeners();
    Discovery::scanLan(
        this, m_scanSource,
        [this](double progress, int) {
            m_lanProgress = progress;
            notifyListeners();
        },
        [this](QList<DiscoveredPrinter> found) {
            m_lanResults = std::move(found);
            m_lanScanning = false;
            m_lanProgress = 1.0;
            notifyListeners();
        });
}

void PrinterHub::runSystemScan()
{
    m_systemLoading = true;
    notifyListeners();
    Discovery::listSystemPrinters(this, m_listingSource, [this](std::optional<QList<DiscoveredPrinter>> printers) {
        m_systemListingMissing = !printers;
        m_systemPrinters = printers.value_or(QList<DiscoveredPrinter>{});
        m_systemLoading = false;
        m_systemListed = true;
        notifyListeners();
    });
}

int PrinterHub::openLanConnections() const
{
    return m_services->openLanConnections();
}

bool PrinterHub::bridgeRunning() const
{
    return m_services->bridgeRunning();
}

void PrinterHub::_startLan(const std::shared_ptr<FakePrinter> &printer)
{
    if (printer->listening)
        return;
    if (const std::optional<QString> reason = m_services->startLan(printer)) {
        printer->mode = PrinterMode::error;
        printer->listenError = QStringLiteral("%1:%2 — %3").arg(printer->host).arg(printer->port).arg(*reason);
        return;
    }
    printer->listening = true;
    printer->listenError.clear();
    if (printer->mode == PrinterMode::error)
        printer->mode = PrinterMode::online;
}

void PrinterHub::_stopLan(FakePrinter &printer)
{
    printer.listening = false;
    m_services->stopLan(printer.id);
}

void PrinterHub::setAddressMode(AddressMode mode)
{
    if (mode == m_addressMode)
        return;
    m_addressMode = mode;
    QList<std::shared_ptr<FakePrinter>> lan;
    for (const auto &[id, printer] : m_printersById) {
        if (printer->type == PrinterType::lan)
            lan.append(printer);
    }
    for (const auto &printer : lan)
        _stopLan(*printer);
    for (qsizetype i = 0; i < lan.size(); ++i) {
        FakePrinter &printer = *lan[i];
        if (mode == AddressMode::ip) {
            printer.host = QStringLiteral("127.0.0.%1").arg(i + 2);
            printer.port = m_plan.lanBasePort;
        } else {
            printer.host = QStringLiteral("127.0.0.1");
            printer.port = m_plan.lanBasePort + i;
        }
        if (printer.mode != PrinterMode::offline)
            _startLan(lan[i]);
    }
    for (const auto &printer : lan)
        Q_EMIT printerChanged(printer->id);
    Q_EMIT addressModeChanged();
    notifyListeners();
}

void PrinterHub::_ensureBridge()
{
    if (m_services->bridgeRunning())
        return;
    m_bridgeStatus = m_services->startBridge(m_plan.bridgePort)
                         ? QStringLiteral("Aktiv — :%1 (USB emulyasiyası)").arg(m_plan.bridgePort)
                         : QStringLiteral("Port %1 tutulub — real Spoolgate-i bağla ki, USB emulyasiyası işləsin")
                               .arg(m_plan.bridgePort);
    notifyListeners();
}

void PrinterHub::_stopBridge()
{
    m_bridgeStatus = QStringLiteral("Deaktiv");
    m_services->stopBridge();
}
