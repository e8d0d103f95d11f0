#include "net/lan_listener.h"

#include "net/accept_control.h"
#include "decode/escpos_decoder.h"
#include "decode/print_stream.h"
#include "hub/printer_hub.h"
#include "hub/printer_status.h"
#include "platform/platform.h"

#include <QBasicTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>

namespace {

constexpr int slowDelayMs = 4000;
constexpr int acceptRetryMs = 100;
constexpr qsizetype readChunk = 64 * 1024;
// What one wake-up of a connection reads at most before the loop serves the
// others; a fast sender is read again on the next turn.
constexpr qsizetype readPerWake = qsizetype(1) << 20;

// What waits for a POS that does not read the answers to its queries.
constexpr qsizetype maxUnsentReply = qsizetype(64) << 10;
// Status answers one wake-up of a connection gives before the loop serves the others.
constexpr int answersPerWake = 4096;

const QString slowNote = QStringLiteral("Yavaş printer rejimi (4 san gecikmə)");
const QString heldNote = QStringLiteral("Printer hazır olana qədər buferdə gözlədi");
const QString heldRemovedNote = QStringLiteral("Printer silindi — buferdə gözləyən çap çap edilmədi");
const QString heldBasicNote = QStringLiteral("Printer sadə profilə keçdi — buferdə gözləyən çap çap edilmədi");

} // namespace

LanServer::LanServer(Handler handler, std::function<void()> resume, QObject *parent)
    : QTcpServer(parent), m_handler(std::move(handler)), m_resume(std::move(resume))
{
    setMaxPendingConnections(acceptBatch);
    // A long backlog rather than Qt's 50: it holds the connections
    // that wait while the connection cap pauses accepting.
    setListenBacklogSize(listenBacklog);
}

void LanServer::setAccepting(bool accepting)
{
    ::setAccepting(*this, accepting);
}

void LanServer::incomingConnection(qintptr descriptor)
{
    m_handler(descriptor);
    m_turn.accepted(*this, m_resume);
}

LanConnectionPool::LanConnectionPool(int cap, QObject *parent) : QObject(parent), m_cap(cap) {}

LanConnectionPool::~LanConnectionPool()
{
    // Its connections go before its members. A copy of the list, as each
    // one leaves it as it goes.
    const QObjectList connections = children();
    qDeleteAll(connections);
}

void LanConnectionPool::opened()
{
    ++m_open;
    if (m_open == m_cap)
        Q_EMIT acceptingChanged(false);
}

bool LanConnectionPool::keepRaw(qint64 bytes)
{
    if (m_rawBytes + bytes > rawBudget)
        return false;
    m_rawBytes += bytes;
    return true;
}

void LanConnectionPool::closed()
{
    --m_open;
    if (m_open == m_cap - 1)
        Q_EMIT acceptingChanged(true);
}

namespace {

// One accepted LAN connection: decodes bytes as they arrive until the sender
// closes its side, no byte arrives for the idle time, or the socket fails,
// then hands one print to the hub. Only the decoder's state is kept, never
// the print. A faithful printer's answers go back on the same socket.
class LanConnection : public QObject
{
public:
    LanConnection(PrinterHub *hub, std::shared_ptr<const FakePrinter> printer, qintptr descriptor,
                  LanConnectionPool *pool, std::shared_ptr<std::vector<QObject *>> open)
        : QObject(pool), m_hub(hub), m_pool(pool), m_printer(std::move(printer)), m_descriptor(descriptor),
          m_faithful(m_printer->faithful()), m_open(std::move(open))
    {
        newStream();
        m_pool->opened();
    }

    // Reads what has come, before a later connection of the same printer is
    // taken: a POS that sent its print and closed before connecting again
    // gets its prints in the journal in the order it sent them, even when
    // the earlier one's bytes and the later connection wake the loop together.
    void catchUp()
    {
        if (!m_finished && !m_slowWaiting && m_notifier)
            readAvailable();
    }

    // Whether a newcomer may take this connection's place: it is delivering
    // no print (nothing of one has come, as when a POS only keeps it open to
    // hear automatic status), and is not held in a slow printer's delay.
    bool idle() const { return !m_finished && !m_slowWaiting && m_stream->byteCount() == 0; }
    std::chrono::steady_clock::time_point lastActive() const { return m_lastActive; }
    // Ends it to make room; it was delivering nothing, so nothing is recorded.
    void makeRoom() { finalize(true, std::nullopt); }

    ~LanConnection() override
    {
        leaveOpen();
        // The hub is gone already when its own end takes the connections.
        if (m_slowWaiting && m_hubAlive)
            m_hub->recordSlowWaiting(m_printer->id, -1);
        if (m_hubAlive)
            showHeld(0);
        closeDescriptor(false);
        m_pool->releaseRaw(m_rawCounted);
    }

    // False when the print was over at once and the connection is to be
    // deleted by the caller.
    bool start()
    {
        if (m_printer->mode == PrinterMode::slow) {
            // The window shows that a print is being held.
            m_slowWaiting = true;
            m_hub->recordSlowWaiting(m_printer->id, 1);
            QTimer::singleShot(slowDelayMs, Qt::PreciseTimer, this, [this] {
                m_slowWaiting = false;
                m_hub->recordSlowWaiting(m_printer->id, -1);
                beginRead();
            });
        } else {
            m_starting = true;
            beginRead();
            m_starting = false;
        }
        return !m_finished;
    }

private:
    void newStream()
    {
        m_stream = std::make_unique<PrintStream>(m_faithful ? PrinterProfile::faithful : PrinterProfile::basic,
                                                 m_printer->codePage, m_printer->paperMm, m_printer->emulation);
        m_answered = 0;
        m_pool->releaseRaw(m_rawCounted);
        m_rawCounted = 0;
        m_rawLost = false;
        if (m_faithful)
            m_stream->setQueryHandler([this](const PrinterQuery &query) { answer(query); });
    }

    // What a faithful printer does at once when a command arrives.
    void answer(const PrinterQuery &query)
    {
        using Kind = PrinterQuery::Kind;
        // Real-time commands and status requests are answered at once and
        // take no room in the receive buffer; the rest are print data.
        if (m_holding && query.kind != Kind::drawerKick && query.kind != Kind::starEtb
            && query.kind != Kind::starAutoStatus)
            m_held -= query.kind == Kind::realTimePulse ? 5 : query.kind == Kind::starRealTime ? 1 : 3;
        switch (query.kind) {
        case Kind::drawerKick:
            // A print command: an off-line printer carries it out once it is ready.
            if (m_holding)
                m_heldDrawerKick = true;
            else
                m_hub->setDrawer(m_printer->id, DrawerState::open);
            return;
        case Kind::starEtb:
            if (!m_holding)
                return etb(query.n == 0, query.n == 1 ? 1 : 0);
            // Only what follows the last clear counts.
            m_heldEtbClear = m_heldEtbClear || query.n == 0;
            m_heldEtbs = query.n == 0 ? 0 : m_heldEtbs + 1;
            return;
        case Kind::starAutoStatus:
            enableStarAutoStatus(query);
            return;
        case Kind::realTimePulse:
            m_hub->setDrawer(m_printer->id, DrawerState::open);
            return;
        case Kind::autoStatusBack:
            enableAutoStatus(query);
            return;
        default:
            reply(query, PrinterStatus::reply(query, *m_printer));
        }
    }

    // An answer the POS is not reading is dropped, and neither counted nor
    // announced.
    void reply(const PrinterQuery &query, const QByteArray &bytes)
    {
        if (bytes.isEmpty() || !send(bytes))
            return;
        ++m_answered;
        ++m_answeredThisWake;
        m_hub->recordStatusReply(*m_printer, PrinterStatus::requestText(query), bytes);
    }

    // GS a n: the status now when any item is enabled, then on every change of
    // an enabled item while the connection is open.
    void enableAutoStatus(const PrinterQuery &query)
    {
        m_autoStatusItems = query.n & 0x0F;
        if (m_autoStatusItems == 0)
            return;
        m_autoStatusRequest = PrinterStatus::requestText(query);
        m_lastAutoStatus = PrinterStatus::autoStatus(*m_printer);
        reply(query, m_lastAutoStatus);
        followPrinter();
    }

    // ESC RS a n: with bit 0 of n the Star printer sends its automatic status
    // on every change of its state and after each ETB, while the connection
    // is open; without it, only when asked (ESC ACK SOH), so that a POS that
    // asks never reads a status it did not ask for.
    void enableStarAutoStatus(const PrinterQuery &query)
    {
        m_starAutoStatus = query.n & 0x01;
        if (!m_starAutoStatus)
            return;
        m_autoStatusRequest = PrinterStatus::requestText(query);
        m_lastAutoStatus = PrinterStatus::starStatus(*m_printer);
        followPrinter();
    }

    // ETB counts a print done, after what came before it printed, and sends
    // the automatic status when it is on; CAN and ESC RS E clear the count.
    // A held print prints at once when the printer is ready: its ETBs are
    // counted together, and one status says so.
    void etb(bool clear, qint64 etbs)
    {
        m_hub->countEtbs(m_printer->id, clear, etbs);
        if (etbs > 0 && m_starAutoStatus) {
            m_lastAutoStatus = PrinterStatus::starStatus(*m_printer, true);
            reply({PrinterQuery::Kind::starEtb, 1}, m_lastAutoStatus);
        }
    }

    // Whether the POS hears status unasked on this connection.
    bool sendsAutoStatus() const { return m_autoStatusItems != 0 || m_starAutoStatus; }

    void followPrinter()
    {
        if (m_followsPrinter)
            return;
        m_followsPrinter = true;
        connect(m_hub, &PrinterHub::printerChanged, this, [this](qint64 id) {
            if (id == m_printer->id)
                printerChanged();
        });
        connect(m_hub, &PrinterHub::printerRemoved, this, [this](qint64 id) {
            if (id == m_printer->id && m_holding && !m_finished)
                dropHeld(heldRemovedNote);
        });
    }

    // An off-line faithful printer (paper out, cover open) receives into its
    // buffer what the POS sends, answers status meanwhile, stops reading
    // when the buffer is full, and prints what it holds once it is ready.
    bool offline() const { return m_faithful && m_printer->offlineByState(); }

    void startHolding()
    {
        m_holding = true;
        followPrinter();
    }

    // What the buffer holds now, as the printer's row and card show it.
    void showHeld(qint64 bytes)
    {
        bytes = std::max<qint64>(bytes, 0);
        m_hub->recordHeld(m_printer->id, bytes - m_heldShown);
        m_heldShown = bytes;
    }

    qint64 bufferRoom() const { return std::max<qint64>(0, m_printer->receiveBuffer - m_held); }

    void pauseReading(bool paused)
    {
        m_paused = paused;
        if (m_notifier)
            m_notifier->setEnabled(!paused);
        if (paused)
            m_idleTimer.stop();
    }

    void holdingChanged()
    {
        if (!m_printer->faithful())
            return dropHeld(heldBasicNote);
        if (m_printer->offlineByState())
            return;
        // Ready again: what was held prints, and the POS is read again.
        m_holding = false;
        m_wasHeld = true;
        m_held = 0;
        showHeld(0);
        if (std::exchange(m_heldDrawerKick, false))
            m_hub->setDrawer(m_printer->id, DrawerState::open);
        etb(std::exchange(m_heldEtbClear, false), std::exchange(m_heldEtbs, 0));
        if (m_ended) {
            m_finished = true;
            endPrint(true, heldNote);
            deleteLater();
            return;
        }
        pauseReading(false);
        armIdle();
        readAvailable();
    }

    // The printer went away, or stopped being a real printer, with a print in
    // its buffer: that print failed, and its bytes are kept.
    void dropHeld(const QString &note)
    {
        m_holding = false;
        showHeld(0);
        if (m_ended) {
            m_finished = true;
            endPrint(false, note, true);
            deleteLater();
            return;
        }
        finalize(false, note, false, true);
    }

    // The print ended (its sender closed, or fell silent) while the printer
    // is off-line: the connection closes, the print waits for the printer.
    void holdToTheEnd()
    {
        m_ended = true;
        leaveOpen();
        m_idleTimer.stop();
        closeDescriptor(false);
        m_pool->closed();
        showHeld(m_held);
    }

    void printerChanged()
    {
        if (m_holding && !m_finished)
            holdingChanged();
        if (!sendsAutoStatus() || m_finished)
            return;
        const QByteArray status = m_starAutoStatus ? PrinterStatus::starStatus(*m_printer)
                                                   : PrinterStatus::autoStatus(*m_printer);
        if (m_starAutoStatus ? !PrinterStatus::starStateChanged(m_lastAutoStatus, status)
                             : !PrinterStatus::autoStatusChanged(m_autoStatusItems, m_lastAutoStatus, status))
            return;
        m_lastAutoStatus = status;
        if (send(status))
            m_hub->recordStatusReply(*m_printer, m_autoStatusRequest, status, false);
    }

    void beginRead()
    {
        // What came with the connection, or during a slow delay, is read at
        // once: a print that is whole by then (most are) never needs a
        // notifier or the idle timer, which cost more than the print.
        readAvailable();
        if (m_finished)
            return;
        if (m_ended)
            return;
        m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        m_notifier->setEnabled(!m_paused);
        if (!m_paused)
            armIdle();
    }

    // Coarse timers may fire 5 % early; the idle time is a promise to the
    // POS. A basic timer, as a connection of its own would cost each print
    // another object.
    void armIdle() { m_idleTimer.start(m_hub->limits().lanIdleTimeoutMs, Qt::PreciseTimer, this); }

    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_idleTimer.timerId())
            return QObject::timerEvent(event);
        m_idleTimer.stop();
        idleExpired();
    }

    // After a stall of the loop the timer can fire before the notifier, with
    // bytes waiting that arrived well within the idle time: those are read
    // first, and only a connection that really had nothing is ended.
    void idleExpired()
    {
        if (readAvailable() || m_finished)
            return;
        // A POS that asked for automatic status keeps its connection to hear
        // it, as a real printer allows: the pause ends the print, not the
        // connection.
        if (sendsAutoStatus()) {
            // An off-line printer keeps the print under way in its buffer.
            if (m_holding && heldPrint()) {
                armIdle();
                return;
            }
            endPrint(true, endNote());
            newStream();
            armIdle();
            return;
        }
        finalize(true, endNote());
    }

    std::optional<QString> endNote() const
    {
        if (m_wasHeld)
            return heldNote;
        if (m_printer->mode == PrinterMode::slow)
            return slowNote;
        return std::nullopt;
    }

    // Whether the buffer holds print data rather than status requests alone.
    bool heldPrint() const { return m_held > 0; }

    // Reads what the socket holds, up to readPerWake; true when bytes came.
    bool readAvailable()
    {
        // One buffer for every connection: they are read one at a time.
        static char chunk[readChunk];
        qsizetype received = 0;
        m_answeredThisWake = 0;
        if (!m_holding && !m_finished && !m_ended && offline())
            startHolding();
        // A flood of status requests is answered a share at a time: the loop
        // serves the others in between, and the notifier brings it back.
        while (!m_finished && !m_ended && received < readPerWake && m_answeredThisWake < answersPerWake) {
            // One byte more than the cap tells a print of exactly the cap from a larger one.
            qsizetype left = PrinterHub::maxPrintBytes + 1 - m_stream->byteCount();
            if (m_holding) {
                left = std::min<qsizetype>(left, bufferRoom());
                if (left == 0) {
                    pauseReading(true);
                    break;
                }
            }
            const platform::ReadResult read = platform::receive(m_descriptor, chunk, std::min(readChunk, left));
            const qint64 n = read.bytes;
            if (read.end == platform::ReadEnd::data) {
                received += n;
                m_lastActive = std::chrono::steady_clock::now();
                const qsizetype room = PrinterHub::maxPrintBytes - m_stream->byteCount();
                take(QByteArrayView(chunk, std::min<qsizetype>(n, room)));
                // The sender learns by a reset that its print was not taken whole.
                if (n > room)
                    finalize(false, QStringLiteral("Çap həcmi 32 MiB həddini aşdı — bağlantı kəsildi"), true);
                continue;
            }
            if (read.end == platform::ReadEnd::closed)
                finalize(true, endNote());
            else if (read.end == platform::ReadEnd::reset)
                finalize(false, QStringLiteral("Soket xətası (bağlantı qırıldı)"));
            break;
        }
        if (m_holding && !m_finished && !m_ended)
            showHeld(m_held);
        if (received > 0 && !m_finished && !m_ended && !m_paused)
            armIdle();
        return received > 0;
    }

    // The stream keeps the bytes for the journal while the pool has room
    // for them. Past the pool's budget a print is still decoded, but its
    // bytes go.
    void take(QByteArrayView bytes)
    {
        if (!m_rawLost && m_pool->keepRaw(bytes.size())) {
            m_rawCounted += bytes.size();
        } else if (!m_rawLost) {
            m_rawLost = true;
            m_stream->dropBytes();
            m_pool->releaseRaw(m_rawCounted);
            m_rawCounted = 0;
        }
        if (m_holding)
            m_held += bytes.size();
        m_stream->feed(bytes);
    }

    // Queues bytes for the POS and writes what the socket takes now; the rest
    // goes when the socket has room. A sender that never reads its answers
    // gets no more than maxUnsentReply bytes kept for it: false when the
    // bytes were dropped.
    bool send(QByteArrayView bytes)
    {
        if (m_finished || m_outgoing.size() + bytes.size() > maxUnsentReply)
            return false;
        m_outgoing.append(bytes);
        writePending();
        return true;
    }

    void writePending()
    {
        while (!m_outgoing.isEmpty() && m_descriptor >= 0) {
            const qint64 n = platform::sendSome(m_descriptor, m_outgoing.constData(), m_outgoing.size());
            if (n > 0) {
                m_outgoing.remove(0, n);
                continue;
            }
            // A full socket waits for room; a failed one shows as a read error.
            break;
        }
        const bool waiting = !m_outgoing.isEmpty() && m_descriptor >= 0;
        if (waiting && !m_writeNotifier) {
            m_writeNotifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Write, this);
            connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { writePending(); });
        }
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(waiting);
    }

    // `keepBytes`: a failed print is recorded with what it decoded (a
    // held print that was dropped).
    void finalize(bool ok, const std::optional<QString> &note, bool reset = false, bool keepBytes = false)
    {
        if (m_finished || m_ended)
            return;
        if (ok && m_holding && heldPrint()) {
            holdToTheEnd();
            return;
        }
        m_finished = true;
        leaveOpen();
        m_idleTimer.stop();
        // The print first: the POS is not waiting for our end of the
        // connection, and closing it costs more than the print's own work,
        // which those who wait for the entry would wait for as well.
        endPrint(ok, note, keepBytes);
        closeDescriptor(reset);
        // Inside its own signals it cannot go at once; while it starts, its
        // listener deletes it, which spares the loop a turn.
        if (!m_starting)
            deleteLater();
        m_pool->closed();
    }

    // Hands what the stream holds to the hub as one print. A faithful
    // printer's connection that only asked for status is no print; a held
    // print that cannot be printed any more (`failedWithBytes`) keeps its
    // bytes but no ticket.
    void endPrint(bool ok, std::optional<QString> note, bool failedWithBytes = false)
    {
        const qint64 byteCount = m_stream->byteCount();
        if (byteCount == 0 && ok)
            return;
        TicketPtr ticket = byteCount == 0 ? DecodedTicket::empty() : m_stream->finish();
        QByteArray hexHead = byteCount > 0 ? m_stream->hexHead() : QByteArray();
        if (m_faithful && byteCount > 0) {
            if (ticket->isBlank() && m_answered > 0)
                return;
            if (failedWithBytes)
                ticket = DecodedTicket::empty();
        }
        QByteArray raw = m_stream->bytes();
        m_pool->releaseRaw(m_rawCounted);
        m_rawCounted = 0;
        m_hub->recordPrint(*m_printer, ticket, byteCount, std::move(hexHead), ok, note, std::move(raw));
    }

    void leaveOpen()
    {
        if (const auto it = std::find(m_open->begin(), m_open->end(), this); it != m_open->end())
            m_open->erase(it);
    }

    void closeDescriptor(bool reset)
    {
        // A notifier must stop watching before its descriptor closes; it is
        // deleted later because this may run inside its own signal.
        for (QSocketNotifier **notifier : {&m_notifier, &m_writeNotifier}) {
            if (*notifier) {
                (*notifier)->setEnabled(false);
                (*notifier)->deleteLater();
                *notifier = nullptr;
            }
        }
        if (m_descriptor >= 0) {
            if (reset)
                platform::resetSocket(m_descriptor);
            else
                platform::closeSocket(m_descriptor);
            m_descriptor = -1;
        }
    }

    PrinterHub *m_hub;
    LanConnectionPool *m_pool;
    std::shared_ptr<const FakePrinter> m_printer;
    qintptr m_descriptor;
    const bool m_faithful; // the profile when the connection was accepted
    std::shared_ptr<std::vector<QObject *>> m_open; // the printer's open connections, this one among them
    std::unique_ptr<PrintStream> m_stream;
    int m_answered = 0; // status replies sent for the print under way
    int m_answeredThisWake = 0;
    std::chrono::steady_clock::time_point m_lastActive = std::chrono::steady_clock::now();
    unsigned char m_autoStatusItems = 0; // GS a n: the items enabled
    bool m_starAutoStatus = false; // ESC RS a n switched Star's automatic status on
    QString m_autoStatusRequest;
    QByteArray m_lastAutoStatus;
    bool m_followsPrinter = false;
    qint64 m_rawCounted = 0; // the print's bytes the stream keeps, counted in the pool
    bool m_rawLost = false;
    QByteArray m_outgoing;
    QBasicTimer m_idleTimer;
    QSocketNotifier *m_notifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    bool m_finished = false;
    // An off-line faithful printer's receive buffer: holding what came while
    // off-line (`m_held` bytes of it), reading paused while it is full, the
    // print ended and the socket closed, or printed after a wait.
    bool m_holding = false;
    qint64 m_held = 0;
    qint64 m_heldShown = 0; // what this connection adds to the printer's heldBytes
    bool m_paused = false;
    bool m_ended = false;
    bool m_wasHeld = false;
    bool m_heldDrawerKick = false; // an ESC p in the buffer
    bool m_heldEtbClear = false;   // a CAN or ESC RS E in the buffer
    qint64 m_heldEtbs = 0;         // ETBs in the buffer after it
    bool m_starting = false; // reading what came with the connection, for its listener
    bool m_slowWaiting = false; // in a slow printer's delay
    QPointer<PrinterHub> m_hubAlive{m_hub};
};

} // namespace

LanListener::LanListener(PrinterHub *hub, std::shared_ptr<const FakePrinter> printer, LanConnectionPool *pool,
                         QObject *parent)
    : QObject(parent), m_hub(hub), m_printer(std::move(printer)), m_pool(pool)
{
}

bool LanListener::listen()
{
    QHostAddress address(QHostAddress::AnyIPv4);
    if (m_printer->host != u"127.0.0.1" && !address.setAddress(m_printer->host)) {
        m_error = QStringLiteral("not an IPv4 address");
        m_reason = QStringLiteral("IPv4 ünvanı deyil");
        return false;
    }
    auto *server = new LanServer([this](qintptr descriptor) { accept(descriptor); }, [this] { updateAccepting(); }, this);
    if (!server->listen(address, quint16(m_printer->port))) {
        m_error = server->errorString();
        switch (server->serverError()) {
        case QAbstractSocket::AddressInUseError:
            m_reason = QStringLiteral("port artıq başqa proqram tərəfindən istifadə olunur");
            break;
        case QAbstractSocket::SocketAddressNotAvailableError:
            m_reason = QStringLiteral("bu ünvan bu kompüterdə yoxdur") + platform::missingLoopbackHint(m_printer->host);
            break;
        case QAbstractSocket::SocketAccessError:
            m_reason = QStringLiteral("bu porta qulaq asmağa icazə yoxdur");
            break;
        default:
            m_reason = m_error;
        }
        delete server;
        return false;
    }
    connect(server, &QTcpServer::acceptError, server, [this, server] {
        // Qt paused the server; try again later instead of spinning on a
        // failing accept (such as EMFILE).
        QTimer::singleShot(acceptRetryMs, server, [this] { updateAccepting(); });
    });
    connect(m_pool, &LanConnectionPool::acceptingChanged, server, [this] { updateAccepting(); });
    m_server = server;
    m_pool->listenerOpened();
    // A printer whose share is taken looks again now and then: its own
    // connections may have fallen idle meanwhile.
    m_shareRetry = new QTimer(this);
    m_shareRetry->setInterval(acceptRetryMs);
    connect(m_shareRetry, &QTimer::timeout, this, [this] { updateAccepting(); });
    updateAccepting();
    return true;
}

void LanListener::close()
{
    if (!m_server)
        return;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
    m_shareRetry->stop();
    if (m_pool)
        m_pool->listenerClosed();
}

LanListener::~LanListener()
{
    if (m_server && m_pool)
        m_pool->listenerClosed();
}

namespace {

// The connection of `open` that has been idle longest, or null.
LanConnection *idlest(const std::vector<QObject *> &open)
{
    LanConnection *found = nullptr;
    for (QObject *object : open) {
        auto *connection = static_cast<LanConnection *>(object);
        if (connection->idle() && (!found || connection->lastActive() < found->lastActive()))
            found = connection;
    }
    return found;
}

} // namespace

void LanListener::updateAccepting()
{
    if (!m_server)
        return;
    // Past its share, or with the pool full, a printer takes a newcomer only
    // in the place of one of its own idle connections.
    const bool room = m_pool->accepting() && qsizetype(m_open->size()) < m_pool->share();
    const bool accepting = room || idlest(*m_open);
    m_server->setAccepting(accepting);
    if (accepting)
        m_shareRetry->stop();
    else if (!m_shareRetry->isActive())
        m_shareRetry->start();
}

void LanListener::accept(qintptr descriptor)
{
    // Earlier connections first (see catchUp): the last few, as a POS that
    // prints one after another has one open at most, and many senders at
    // once would otherwise cost every accept a read of each. A copy, as
    // they leave the list when they end.
    if (!m_open->empty()) {
        constexpr size_t caughtUp = 4;
        const auto from = m_open->size() > caughtUp ? m_open->end() - caughtUp : m_open->begin();
        const std::vector<QObject *> recent(from, m_open->end());
        for (QObject *connection : recent)
            static_cast<LanConnection *>(connection)->catchUp();
    }
    if (m_printer->mode == PrinterMode::drop) {
        m_hub->recordPrint(*m_printer, DecodedTicket::empty(), 0, QByteArray(), false,
                           QStringLiteral("Bağlantı qəbul edildi, qəsdən qırıldı (xəta testi)"));
        platform::closeSocket(descriptor);
        return;
    }
    // Past its share the printer's connection that has been idle longest
    // makes room.
    if (qsizetype(m_open->size()) >= m_pool->share() || !m_pool->accepting()) {
        if (LanConnection *room = idlest(*m_open))
            room->makeRoom();
    }
    platform::prepareConnection(descriptor);
    auto *connection = new LanConnection(m_hub, m_printer, descriptor, m_pool, m_open);
    m_open->push_back(connection);
    if (!connection->start())
        delete connection;
    updateAccepting();
}
