#pragma once

#include "platform/platform.h"
#include "test_wait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <utility>

// A TCP client on a native socket, so a test can choose exactly how a
// connection ends: an orderly close (FIN) or a reset (RST). Connecting only
// needs the system's backlog, so it works while the test's event loop waits.
class TestClient
{
public:
    TestClient(const QString &host, quint16 port)
        : m_socket(platform::connectTo(host.toLatin1().constData(), port))
    {
    }
    ~TestClient() { close(); }
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;

    bool connected() const { return m_socket >= 0; }

    // Runs the event loop whenever the system's buffers are full, so a large
    // print can reach a printer served by this same thread.
    bool send(const QByteArray &bytes)
    {
        if (m_socket < 0)
            return false;
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const qint64 n = platform::sendSome(m_socket, bytes.constData() + sent, bytes.size() - sent);
            if (n < 0)
                return false;
            if (n > 0)
                sent += n;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    // Reads until `complete` accepts what has arrived, the peer closes, or
    // `timeoutMs` pass, running the event loop meanwhile. The time is scaled
    // on slow machines, unless it is a window in which nothing is to come:
    // stretching that could outlast the peer's own timeouts.
    template<typename Complete>
    QByteArray receive(Complete complete, int timeoutMs = 5000, bool scaled = true)
    {
        QByteArray in = std::exchange(m_pending, QByteArray());
        QElapsedTimer clock;
        clock.start();
        const int limit = scaled ? scaledWait(timeoutMs) : timeoutMs;
        while (m_socket >= 0 && !complete(in) && clock.elapsed() < limit) {
            char buffer[65536];
            const platform::ReadResult read = platform::receive(m_socket, buffer, sizeof buffer);
            if (read.end == platform::ReadEnd::data)
                in.append(buffer, read.bytes);
            else if (read.end != platform::ReadEnd::wouldBlock)
                break;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return in;
    }

    void close()
    {
        if (m_socket >= 0)
            platform::closeSocket(m_socket);
        m_socket = -1;
    }

    // Ends the sending side (the print) and keeps the socket, to see the
    // peer's end.
    void finish() { platform::shutdownWrite(m_socket); }

    // Closes with a reset instead of an orderly close.
    void reset()
    {
        if (m_socket >= 0)
            platform::resetSocket(m_socket);
        m_socket = -1;
    }

    // True once the peer has closed the connection (an end or a reset). A
    // byte that has just arrived is kept for the next receive().
    bool peerClosed()
    {
        if (!m_pending.isEmpty())
            return false;
        char byte;
        const platform::ReadResult read = platform::receive(m_socket, &byte, 1);
        if (read.end == platform::ReadEnd::data) {
            m_pending.append(byte);
            return false;
        }
        return read.end != platform::ReadEnd::wouldBlock;
    }

    // The same after reading and dropping whatever the peer sent before it closed.
    bool peerClosedAfterItsData()
    {
        m_pending.clear();
        char chunk[65536];
        for (;;) {
            const platform::ReadResult read = platform::receive(m_socket, chunk, sizeof chunk);
            if (read.end != platform::ReadEnd::data)
                return read.end != platform::ReadEnd::wouldBlock;
        }
    }

private:
    qintptr m_socket = -1;
    QByteArray m_pending; // read by peerClosed(), not yet received
};
