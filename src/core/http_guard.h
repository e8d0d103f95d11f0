#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QHttpServerRequest;
class QTcpSocket;

// What one of our HTTP services allows its clients. Qt's HTTP server buffers
// whole bodies without a limit and keeps idle connections for ever, so the
// listener and the connection guard below enforce these.
struct HttpLimits
{
    qint64 maxBodyBytes = 0;
    int idleTimeoutMs = 0;
    int maxConnections = 0;
    QByteArray tooLargeBody; // the JSON of the 413 reply
};

// "application/json; charset=utf-8": every reply of our services is JSON.
QByteArray jsonContentType();

// Per connection: the idle time-out and the size of the request in progress.
class HttpConnectionGuard : public QObject
{
    Q_OBJECT // findChild() needs the class's own meta-object

public:
    HttpConnectionGuard(QTcpSocket *socket, const HttpLimits &limits);

    static HttpConnectionGuard *of(QTcpSocket *socket);

    // After a reply: the next bytes begin a new request. Honours
    // "Connection: close".
    static void requestDone(const QHttpServerRequest &request, QTcpSocket *socket);

    // For a reply that stays open, such as an event stream: no idle time-out.
    void keepOpen();

private:
    void received();
    void refuseTooLarge();

    QTcpSocket *m_socket;
    HttpLimits m_limits;
    QTimer m_idle;
    qint64 m_requestBytes = 0;
};

// A listening socket that caps its open connections and guards each one.
class GuardedHttpListener : public QTcpServer
{
public:
    GuardedHttpListener(HttpLimits limits, QObject *parent);

    // Cuts every open connection at once.
    void cutAll();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    HttpLimits m_limits;
    int m_open = 0;
};
