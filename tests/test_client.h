#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

// A blocking TCP client on a raw descriptor, so a test can choose exactly how
// a connection ends: an orderly close (FIN) or a reset (RST). Connecting only
// needs the kernel's backlog, so it works while the test's event loop waits.
class TestClient
{
public:
    TestClient(const QString &host, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~TestClient() { close(); }
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    bool connected() const { return m_connected; }

    // Runs the event loop whenever the kernel's buffers are full, so a large
    // print can reach a printer served by this same thread.
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Reads until `complete` accepts what has arrived, the peer closes, or
    // `timeoutMs` pass, running the event loop meanwhile.
    template<typename Complete>
    QByteArray receive(Complete complete, int timeoutMs = 5000)
    {
        QByteArray in;
        QElapsedTimer clock;
        clock.start();
        while (!complete(in) && clock.elapsed() < timeoutMs) {
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                in.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return in;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Ends the sending side (the print) and keeps the socket, to see the
    // peer's end.
    void finish() { ::shutdown(m_fd, SHUT_WR); }

    // Closes with a reset instead of an orderly close.
    void reset()
    {
        linger option{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        close();
    }

    // True once the peer has closed the connection (read returns 0 or fails).
    bool peerClosed()
    {
        char byte;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // The same after reading and dropping whatever the peer sent before it closed.
    bool peerClosedAfterItsData()
    {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};
