#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;

// Sends one print over TCP to a printer's own address, exactly as a POS
// would, so that the printer's listener records what arrives. Only a failure
// to deliver is reported: `unreachable` runs when the address refuses, errs
// or does not answer in time. The client deletes itself when done.
class TestPrintClient : public QObject
{
public:
    static constexpr int connectTimeoutMs = 3000;

    static void send(const QString &host, quint16 port, QByteArray bytes, std::function<void()> unreachable,
                     QObject *parent);

private:
    TestPrintClient(QByteArray bytes, std::function<void()> unreachable, QObject *parent);

    void fail();
    void finish();

    QTcpSocket *m_socket;
    QByteArray m_bytes;
    std::function<void()> m_unreachable;
    bool m_finished = false;
};
