#include "net/http_guard.h"

#include "net/accept_control.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>



namespace {

constexpr int acceptRetryMs = 100;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

int statusOf(HttpFraming::Fault fault)
{
    switch (fault) {
    case HttpFraming::Fault::headTooLarge: return 431;
    case HttpFraming::Fault::bodyTooLarge: return 413;
    case HttpFraming::Fault::versionNotSupported: return 505;
    case HttpFraming::Fault::notImplemented: return 501;
    case HttpFraming::Fault::badRequest:
    case HttpFraming::Fault::none: break;
    }
    return 400;
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

} // namespace

QByteArray jsonContentType()
{
    return QByteArrayLiteral("application/json; charset=utf-8");
}

HttpConnectionGuard::HttpConnectionGuard(QTcpSocket *socket, const HttpLimits &limits, Handler handler)
    : QObject(socket), m_socket(socket), m_limits(limits), m_handler(std::move(handler)),
      m_framing(limits.maxBodyBytes)
{
    m_framing.keepBodies();
    // A peer is promised the whole time-out, and coarse timers may fire early.
    m_idle.setSingleShot(true);
    m_idle.setTimerType(Qt::PreciseTimer);
    connect(&m_idle, &QTimer::timeout, this, [this] { idleReached(); });
    m_lastActive.start();
    m_idle.start(m_limits.idleTimeoutMs);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, [this] { deadlineReached(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { received(); });
}

HttpConnectionGuard *HttpConnectionGuard::of(QTcpSocket *socket)
{
    return socket->findChild<HttpConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

void HttpConnectionGuard::requestDone()
{
    m_answering = std::max(m_answering - 1, 0);
    touched();
    if (!m_keepAlive) {
        m_socket->disconnectFromHost();
        return;
    }
    sendContinueIfAwaited();
}

void HttpConnectionGuard::keepOpen()
{
    m_kept = true;
    m_idle.stop();
}

void HttpConnectionGuard::touched()
{
    if (m_idle.isActive())
        m_lastActive.start();
}

void HttpConnectionGuard::idleReached()
{
    // A client waiting for a reply still being made is not idle: its time
    // starts again once the reply is written.
    const qint64 left = m_later ? m_limits.idleTimeoutMs : m_limits.idleTimeoutMs - m_lastActive.elapsed();
    if (left > 0) {
        m_idle.start(int(left));
        return;
    }
    m_socket->disconnectFromHost();
}

void HttpConnectionGuard::received()
{
    touched();
    const QByteArray fresh = m_socket->readAll();
    const qsizetype headsBefore = qsizetype(m_framing.heads().size());
    const bool framed = m_framing.feed(fresh);
    // A new head or a new body starts a new phase with its own deadline.
    const bool headEnded = qsizetype(m_framing.heads().size()) != headsBefore;
    // The requests that came whole before a fault are answered first.
    serveRequests();
    if (!framed) {
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            refuse(statusOf(m_framing.fault()));
        return;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (!m_framing.inRequest()) {
        m_deadline.stop();
    } else if (headEnded || !m_deadline.isActive() || m_inBody != m_framing.inBody()) {
        m_inBody = m_framing.inBody();
        m_continueSent = m_continueSent && !headEnded;
        m_phase.start();
        m_deadline.start(m_limits.headDeadlineMs);
    }
    sendContinueIfAwaited();
}

// Each whole request in turn: its head leaves the framing's list as it is
// answered, and a request that closes the connection ends the turn.
void HttpConnectionGuard::serveRequests()
{
    auto &requests = m_framing.requests();
    while (!m_later && !requests.empty() && m_socket->state() == QAbstractSocket::ConnectedState) {
        const HttpHead request = std::move(requests.front());
        requests.pop_front();
        m_framing.heads().pop_front();
        if (m_takenOver)
            continue;
        ++m_answering;
        m_keepAlive = request.keepAlive;
        if (!m_handler(request, m_socket)) {
            m_takenOver = true;
            continue;
        }
        if (!m_later)
            requestDone();
    }
}

void HttpConnectionGuard::answeredLater()
{
    if (!m_later)
        return;
    m_later = false;
    requestDone();
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        serveRequests();
}

// A head must be complete within the deadline; a body may take longer, as
// long as it keeps up the minimum rate after the same grace.
void HttpConnectionGuard::deadlineReached()
{
    if (!m_framing.inRequest())
        return;
    if (m_framing.inBody()) {
        const qint64 elapsed = m_phase.elapsed();
        const qint64 received = m_framing.bodyBytes();
        const qint64 due = m_limits.headDeadlineMs + received * 1000 / m_limits.minBodyBytesPerSecond;
        if (due > elapsed) {
            m_deadline.start(int(std::clamp<qint64>(due - elapsed, 100, 60000)));
            return;
        }
    }
    refuse(408);
}

// "Expect: 100-continue" is answered at once, but only for the request whose
// reply comes next, so that it never overtakes an earlier reply.
void HttpConnectionGuard::sendContinueIfAwaited()
{
    const auto &heads = m_framing.heads();
    if (m_continueSent || m_answering > 0 || heads.size() != 1 || !heads.front().expectContinue
        || !m_framing.inBody())
        return;
    m_continueSent = true;
    m_socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    m_socket->flush();
}

// Answered, and the connection is closed without reading further, so the
// rest of the request is never buffered.
void HttpConnectionGuard::refuse(int status)
{
    const QByteArray body = m_limits.errorBody(status);
    const QByteArray response = statusLine(status) + "Content-Type: " + jsonContentType()
                                + "\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\nConnection: close\r\n\r\n" + body;
    m_deadline.stop();
    m_socket->write(response);
    m_socket->flush();
    m_socket->disconnectFromHost();
}

void writeNow(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    socket->flush();
}

namespace {

// The status line and headers the responder would write, written here so
// that they can go straight to the socket (see writeNow); for HEAD without
// the body.
QByteArray plainReply(bool withBody, const QByteArray &body, const QByteArray &contentType, int status,
                      const QByteArray &extraHeaders = QByteArray())
{
    const QByteArray headers = statusLine(status) + "Content-Type: " + contentType + "\r\n" + extraHeaders
                               + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return withBody ? headers + body : headers;
}

} // namespace

QByteArray jsonReply(const QByteArray &body, int status)
{
    return plainReply(true, body, jsonContentType(), status);
}

void writeReply(QTcpSocket *socket, const HttpHead &head, const QByteArray &body, const QByteArray &contentType,
                int status, const QByteArray &extraHeaders)
{
    writeNow(socket, plainReply(head.method != "HEAD", body, contentType, status, extraHeaders));
}

void writeJsonReply(QTcpSocket *socket, const HttpHead &head, const QByteArray &body, int status)
{
    writeReply(socket, head, body, jsonContentType(), status);
}

GuardedHttpListener::GuardedHttpListener(HttpLimits limits, QObject *parent, HttpConnectionGuard::Handler handler)
    : QTcpServer(parent), m_limits(std::move(limits)), m_handler(std::move(handler))
{
    setMaxPendingConnections(acceptBatch);
    setListenBacklogSize(listenBacklog);
    // Qt pauses a listener whose accept failed (such as EMFILE, too many open
    // files); it tries again shortly instead of staying deaf for good.
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(acceptRetryMs, this, [this] { setAccepting(*this, m_open.size() <= m_limits.maxConnections); });
    });
}

void GuardedHttpListener::cutAll()
{
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

void GuardedHttpListener::incomingConnection(qintptr descriptor)
{
    // At the cap a newcomer still comes in while an idle connection can make room.
    m_turn.accepted(*this, [this] {
        setAccepting(*this, m_open.size() < m_limits.maxConnections
                                || std::any_of(m_open.begin(), m_open.end(),
                                               [](HttpConnectionGuard *guard) { return guard->evictable(); }));
    });
    auto *socket = new QTcpSocket(this);
    // Unbuffered: a reply goes straight to the socket while nothing waits
    // to be written, rather than through a buffer and the write notifier.
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket;
        return;
    }
    if (m_open.size() >= m_limits.maxConnections) {
        const auto oldest = std::find_if(m_open.begin(), m_open.end(),
                                         [](HttpConnectionGuard *guard) { return guard->evictable(); });
        if (oldest != m_open.end()) {
            QTcpSocket *evicted = static_cast<QTcpSocket *>((*oldest)->parent());
            m_open.erase(oldest);
            evicted->abort();
            evicted->deleteLater();
        } else {
            // Every place is answering a request: the newcomer is taken one
            // over the cap, and the rest wait in the backlog until one ends.
            setAccepting(*this, false);
        }
    }
    auto *guard = new HttpConnectionGuard(socket, m_limits, m_handler);
    m_open.append(guard);
    connect(socket, &QObject::destroyed, this, [this, guard] {
        m_open.removeOne(guard);
        if (m_open.size() < m_limits.maxConnections)
            setAccepting(*this, true);
    });
    // The socket goes when its peer or the guard ends it.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
}
