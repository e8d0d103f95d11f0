#include "net/test_print_client.h"

#include <QTcpSocket>
#include <QTimer>

void TestPrintClient::send(const QString &host, quint16 port, QByteArray bytes, std::function<void()> unreachable,
                           QObject *parent)
{
    auto *client = new TestPrintClient(std::move(bytes), std::move(unreachable), parent);
    client->m_socket->connectToHost(host, port);
}

TestPrintClient::TestPrintClient(QByteArray bytes, std::function<void()> unreachable, QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_bytes(std::move(bytes)), m_unreachable(std::move(unreachable))
{
    auto *timeout = new QTimer(this);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [this] { fail(); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { fail(); });
    connect(m_socket, &QTcpSocket::connected, this, [this, timeout] {
        timeout->stop();
        m_socket->write(m_bytes);
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    timeout->start(connectTimeoutMs);
}

void TestPrintClient::fail()
{
    if (m_finished)
        return;
    m_finished = true;
    m_unreachable();
    deleteLater();
}

void TestPrintClient::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    deleteLater();
}
