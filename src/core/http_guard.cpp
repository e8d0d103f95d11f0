#include "http_guard.h"

#include "accept_control.h"

#include <QHttpServerRequest>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// Room for the request line and headers on top of the body.
constexpr qint64 headerAllowance = qint64(64) << 10;

// The content length a request announces in the bytes at hand, or -1.
qint64 announcedLength(const QByteArray &bytes)
{
    const qsizetype headersEnd = bytes.indexOf("\r\n\r\n");
    const QByteArray headers = (headersEnd < 0 ? bytes : bytes.left(headersEnd)).toLower();
    const qsizetype at = headers.indexOf("\ncontent-length:");
    if (at < 0)
        return -1;
    const qsizetype end = headers.indexOf('\r', at + 1);
    bool ok = false;
    const qint64 length = headers.mid(at + 16, end < 0 ? -1 : end - at - 16).trimmed().toLongLong(&ok);
    return ok ? length : -1;
}

} // namespace

QByteArray jsonContentType()
{
    return QByteArrayLiteral("application/json; charset=utf-8");
}

HttpConnectionGuard::HttpConnectionGuard(QTcpSocket *socket, const HttpLimits &limits)
    : QObject(socket), m_socket(socket), m_limits(limits)
{
    m_idle.setSingleShot(true);
    // A peer is promised the whole time-out, and coarse timers may fire early.
    m_idle.setTimerType(Qt::PreciseTimer);
    connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
    m_idle.start(m_limits.idleTimeoutMs);
    // Connected before the HTTP server's own handler, so the size is known
    // before it buffers the bytes.
    connect(socket, &QTcpSocket::readyRead, this, [this] { received(); });
}

HttpConnectionGuard *HttpConnectionGuard::of(QTcpSocket *socket)
{
    return socket->findChild<HttpConnectionGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

void HttpConnectionGuard::requestDone(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (HttpConnectionGuard *guard = of(socket)) {
        guard->m_requestBytes = 0;
        if (guard->m_idle.isActive())
            guard->m_idle.start(guard->m_limits.idleTimeoutMs);
    }
    if (request.value("connection").toLower() == "close")
        socket->disconnectFromHost();
}

void HttpConnectionGuard::keepOpen()
{
    m_idle.stop();
}

void HttpConnectionGuard::received()
{
    if (m_idle.isActive())
        m_idle.start(m_limits.idleTimeoutMs);
    const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
    // The announced length is read only where a request begins; past that,
    // bytes of a body could look like a header. The count covers the rest.
    const bool startOfRequest = m_requestBytes == 0;
    m_requestBytes += fresh.size();
    if (m_requestBytes > m_limits.maxBodyBytes + headerAllowance
        || (startOfRequest && announcedLength(fresh) > m_limits.maxBodyBytes))
        refuseTooLarge();
}

// Answered on the descriptor itself, and the connection is cut, so the HTTP
// server never buffers the rest of the body.
void HttpConnectionGuard::refuseTooLarge()
{
    const QByteArray &body = m_limits.tooLargeBody;
    const QByteArray response = QByteArrayLiteral("HTTP/1.1 413 Payload Too Large\r\nContent-Type: ")
                                + jsonContentType() + QByteArrayLiteral("\r\nContent-Length: ")
                                + QByteArray::number(body.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n")
                                + body;
    ::send(int(m_socket->socketDescriptor()), response.constData(), size_t(response.size()), MSG_NOSIGNAL);
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_socket->abort();
}

GuardedHttpListener::GuardedHttpListener(HttpLimits limits, QObject *parent)
    : QTcpServer(parent), m_limits(std::move(limits))
{
    setMaxPendingConnections(acceptBatch);
}

void GuardedHttpListener::cutAll()
{
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
        socket->abort();
}

void GuardedHttpListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    new HttpConnectionGuard(socket, m_limits);
    if (++m_open == m_limits.maxConnections)
        setAccepting(*this, false);
    connect(socket, &QObject::destroyed, this, [this] {
        if (m_open-- == m_limits.maxConnections)
            setAccepting(*this, true);
    });
    addPendingConnection(socket);
}

