#pragma once

#include "net/accept_control.h"
#include "net/http_framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <functional>

class QTcpSocket;

// What one of our HTTP services allows its clients: the listener and the
// connection guard below enforce these.
struct HttpLimits
{
    qint64 maxBodyBytes = 0;
    int idleTimeoutMs = 0;
    int maxConnections = 0;
    // The JSON of an error reply the guard sends itself, for its status.
    QByteArray (*errorBody)(int status) = nullptr;
    // A request's head must be complete this long after its first byte.
    int headDeadlineMs = 10000;
    // Its body must then arrive at this average rate, after the same grace.
    qint64 minBodyBytesPerSecond = 16 * 1024;
};

// "application/json; charset=utf-8": every reply of our services is JSON.
QByteArray jsonContentType();

// Per connection: frames the requests as their bytes arrive, answers the
// faults itself (malformed heads, unknown versions, bodies too large),
// answers Expect: 100-continue, holds every request to its deadlines, ends
// idle connections and hands each whole request to its handler.
class HttpConnectionGuard : public QObject
{
    Q_OBJECT // findChild() needs the class's own meta-object

public:
    // Answers one whole request (head and body), in the order they came.
    // False when the connection now carries a reply that goes on (an event
    // stream): it then serves no further request.
    using Handler = std::function<bool(const HttpHead &request, QTcpSocket *socket)>;

    HttpConnectionGuard(QTcpSocket *socket, const HttpLimits &limits, Handler handler);

    static HttpConnectionGuard *of(QTcpSocket *socket);

    // For a reply that stays open, such as an event stream: no idle time-out,
    // and never closed to make room.
    void keepOpen();
    // Whether the listener may close this connection for a newcomer: it is
    // not answering a request, only idle or waiting for one to arrive.
    bool evictable() const { return !m_kept && m_answering == 0; }

    // Answers with an error of its own and ends the connection.
    void refuse(int status);

    // Called by a handler whose reply comes later (from work done off the
    // event loop): the requests after it wait until answeredLater().
    void answerLater() { m_later = true; }
    void answeredLater();

private:
    void received();
    void serveRequests();
    void deadlineReached();
    void idleReached();
    void touched();
    void armDeadline();
    void sendContinueIfAwaited();
    void requestDone();

    QTcpSocket *m_socket;
    HttpLimits m_limits;
    Handler m_handler;
    HttpFraming m_framing;
    // Runs from the connection's start; each request only notes the time,
    // and the timer, when it fires, waits out what is left of the idle time
    // since then: restarting a timer at every request of a keep-alive
    // client cost more than framing it.
    QTimer m_idle;
    QElapsedTimer m_lastActive;
    QTimer m_deadline;
    QElapsedTimer m_phase; // since the request's first byte, then since its head ended
    bool m_inBody = false;
    bool m_continueSent = false;
    bool m_kept = false;
    bool m_takenOver = false; // by a reply that goes on
    bool m_later = false;     // the request being answered has its reply still to come
    int m_answering = 0;
    bool m_keepAlive = true; // after the reply to the request being answered
};

// Writes bytes at once rather than on the next turn of the event loop.
void writeNow(QTcpSocket *socket, const QByteArray &bytes);

// Writes a reply with an HTTP status code, or for HEAD only its status line
// and headers; `extraHeaders` are whole header lines ("Name: value\r\n").
void writeReply(QTcpSocket *socket, const HttpHead &head, const QByteArray &body, const QByteArray &contentType,
                int status, const QByteArray &extraHeaders = QByteArray());
// The same for a JSON body.
void writeJsonReply(QTcpSocket *socket, const HttpHead &head, const QByteArray &body, int status);

// The whole reply writeJsonReply writes for a request other than HEAD, for a
// reply that is made once and written many times.
QByteArray jsonReply(const QByteArray &body, int status = 200);

// A listening socket that caps its open connections and guards each one. At
// the cap a newcomer takes the place of the oldest connection that is not
// being answered, so clients that trickle or idle cannot lock others out.
class GuardedHttpListener : public QTcpServer
{
public:
    GuardedHttpListener(HttpLimits limits, QObject *parent, HttpConnectionGuard::Handler handler);

    // Cuts every open connection at once.
    void cutAll();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    HttpLimits m_limits;
    HttpConnectionGuard::Handler m_handler;
    QList<HttpConnectionGuard *> m_open; // oldest first
    AcceptTurn m_turn;
};
