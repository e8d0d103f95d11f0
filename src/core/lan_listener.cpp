#include "lan_listener.h"

#include "accept_control.h"
#include "diagnostics.h"
#include "escpos_decoder.h"
#include "printer_hub.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int slowDelayMs = 4000;
constexpr int acceptRetryMs = 100;
constexpr qsizetype readChunk = 64 * 1024;
// What one wake-up of a connection reads at most before the loop serves the
// others; a fast sender is read again on the next turn.
constexpr qsizetype readPerWake = qsizetype(1) << 20;

const QString slowNote = QStringLiteral("Yavaş printer rejimi (4 san gecikmə)");

} // namespace

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

LanServer::LanServer(Handler handler, QObject *parent) : QTcpServer(parent), m_handler(std::move(handler))
{
    setMaxPendingConnections(acceptBatch);
    // The system's own backlog rather than Qt's 50: it holds the connections
    // that wait while the connection cap pauses accepting.
    setListenBacklogSize(SOMAXCONN);
}

void LanServer::setAccepting(bool accepting)
{
    ::setAccepting(*this, accepting);
}

void LanServer::incomingConnection(qintptr descriptor)
{
    m_handler(descriptor);
}

// One accepted LAN connection: decodes bytes as they arrive until the sender
// closes its side, no byte arrives for the idle time, or the socket fails,
// then records one print. Only the decoder's state is kept, never the print.
class LanConnection : public QObject
{
public:
    LanConnection(PrinterHub *hub, std::shared_ptr<FakePrinter> printer, int descriptor)
        : QObject(hub), m_hub(hub), m_printer(std::move(printer)), m_descriptor(descriptor)
    {
        // Coarse timers may fire 5 % early; these two delays are promises to the POS.
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_idleTimer, &QTimer::timeout, this, [this] { idleExpired(); });
    }

    ~LanConnection() override { closeDescriptor(); }

    void start()
    {
        if (m_printer->mode == PrinterMode::slow)
            QTimer::singleShot(slowDelayMs, Qt::PreciseTimer, this, [this] { beginRead(); });
        else
            beginRead();
    }

private:
    void beginRead()
    {
        m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
        armIdle();
        // Bytes and a close that arrived during a slow delay are already waiting.
        readAvailable();
    }

    void armIdle() { m_idleTimer.start(m_hub->limits().lanIdleTimeoutMs); }

    // After a stall of the loop the timer can fire before the notifier, with
    // bytes waiting that arrived well within the idle time: those are read
    // first, and only a connection that really had nothing is ended.
    void idleExpired()
    {
        if (!readAvailable() && !m_finished)
            finalize(true, endNote());
    }

    std::optional<QString> endNote() const
    {
        if (m_printer->mode == PrinterMode::slow)
            return slowNote;
        return std::nullopt;
    }

    // Reads what the socket holds, up to readPerWake; true when bytes came.
    bool readAvailable()
    {
        // One buffer for every connection: they are read one at a time.
        static char chunk[readChunk];
        qsizetype received = 0;
        while (!m_finished && received < readPerWake) {
            // One byte more than the cap tells a print of exactly the cap from a larger one.
            const qsizetype want = std::min(readChunk, PrinterHub::maxPrintBytes + 1 - m_stream.byteCount());
            const ssize_t n = ::recv(m_descriptor, chunk, size_t(want), 0);
            if (n > 0) {
                received += n;
                const qsizetype room = PrinterHub::maxPrintBytes - m_stream.byteCount();
                m_stream.feed(QByteArrayView(chunk, std::min<qsizetype>(n, room)));
                if (n > room)
                    finalize(false, QStringLiteral("Çap həcmi 32 MiB həddini aşdı — bağlantı kəsildi"));
                continue;
            }
            if (n == 0) {
                finalize(true, endNote());
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                finalize(false, QStringLiteral("Soket xətası (bağlantı qırıldı)"));
            }
            break;
        }
        if (received > 0 && !m_finished)
            armIdle();
        return received > 0;
    }

    void finalize(bool ok, const std::optional<QString> &note)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_idleTimer.stop();
        closeDescriptor();
        const qint64 byteCount = m_stream.byteCount();
        if (byteCount > 0 || !ok) {
            const TicketPtr ticket = byteCount > 0 ? m_stream.finish() : DecodedTicket::empty();
            const QString hex = byteCount > 0 ? m_stream.hexDump() : QString();
            m_hub->_recordDecoded(*m_printer, ticket, byteCount, hex, note, ok);
        }
        deleteLater();
        m_hub->_connectionClosed();
    }

    void closeDescriptor()
    {
        // The notifier must stop watching before its descriptor closes; it is
        // deleted later because this may run inside its own signal.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

    PrinterHub *m_hub;
    std::shared_ptr<FakePrinter> m_printer;
    int m_descriptor;
    EscPosStream m_stream;
    QTimer m_idleTimer;
    QSocketNotifier *m_notifier = nullptr;
    bool m_finished = false;
};

void PrinterHub::_startLan(const std::shared_ptr<FakePrinter> &shared)
{
    FakePrinter &printer = *shared;
    if (printer.server)
        return;
    QHostAddress address(QHostAddress::AnyIPv4);
    QString error;
    if (printer.host != u"127.0.0.1" && !address.setAddress(printer.host))
        error = QStringLiteral("not an IPv4 address");

    if (error.isEmpty()) {
        auto *server = new LanServer([this, shared](qintptr descriptor) { _handleLan(shared, descriptor); }, this);
        if (server->listen(address, quint16(printer.port))) {
            connect(server, &QTcpServer::acceptError, server, [this, server] {
                // Qt paused the server; try again later instead of spinning on
                // a failing accept (such as EMFILE).
                QTimer::singleShot(acceptRetryMs, server, [this, server] {
                    server->setAccepting(m_openConnections < maxOpenConnections);
                });
            });
            server->setAccepting(m_openConnections < maxOpenConnections);
            printer.server = server;
            if (printer.mode == PrinterMode::error)
                printer.mode = PrinterMode::online;
            return;
        }
        error = server->errorString();
        delete server;
    }
    printer.server = nullptr;
    printer.mode = PrinterMode::error;
    diagnostic(QStringLiteral("LAN %1:%2 açıla bilmədi: %3").arg(printer.host).arg(printer.port).arg(error));
}

void PrinterHub::_stopLan(FakePrinter &printer)
{
    QTcpServer *server = std::exchange(printer.server, nullptr);
    if (!server)
        return;
    // The server may be inside its own accept loop (a drop-mode print notifies
    // from there), so it is closed now and deleted later.
    server->close();
    server->deleteLater();
}

void PrinterHub::_handleLan(const std::shared_ptr<FakePrinter> &printer, qintptr descriptor)
{
    const int fd = int(descriptor);
    if (printer->mode == PrinterMode::drop) {
        _record(*printer, QByteArray(), QStringLiteral("Bağlantı qəbul edildi, qəsdən qırıldı (xəta testi)"), false);
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ++m_openConnections;
    _updateAccepting();
    (new LanConnection(this, printer, fd))->start();
}

void PrinterHub::_connectionClosed()
{
    --m_openConnections;
    _updateAccepting();
}

void PrinterHub::_updateAccepting()
{
    // Only the crossings of the cap change anything.
    if (m_openConnections != maxOpenConnections && m_openConnections != maxOpenConnections - 1)
        return;
    const bool accepting = m_openConnections < maxOpenConnections;
    for (const auto &[id, printer] : m_printersById) {
        if (auto *server = static_cast<LanServer *>(printer->server))
            server->setAccepting(accepting);
    }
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
    notifyListeners();
}
