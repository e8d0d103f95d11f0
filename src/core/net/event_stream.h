#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <map>
#include <string>

class PrinterHub;
class PrintJob;
class QTcpSocket;
class QUrlQuery;
struct HttpHead;

// The control API's event stream (text/event-stream): it follows the hub's
// signals and writes "job", "printer", "printer-deleted", "address-mode",
// "journal-cleared" and "status" events to every open stream, with a comment line now and
// then so that idle streams stay open.
class EventStream : public QObject
{
public:
    explicit EventStream(PrinterHub *hub, QObject *parent = nullptr);

    // Takes the connection over as a stream. It first replays the entries
    // after `since` that the journal still holds (-1: none), then says
    // "ready", then follows the hub.
    void open(QTcpSocket *socket, const HttpHead &head, qint64 since);
    bool carries(QTcpSocket *socket) const { return m_outboxes.count(socket) > 0; }

private:
    // What waits for one stream's client: events shared with the other
    // streams, written one at a time as the client reads.
    struct Outbox
    {
        QPointer<QTcpSocket> socket;
        std::deque<QByteArray> queued;
        qint64 bytes = 0;
        bool replaying = false; // its opening replay is still being written
    };

    // Status answers are gathered for the rest of the turn (a POS may ask
    // thousands of times at once) and go before any other event, which is
    // written at once.
    struct PendingStatus
    {
        qint64 printerId;
        QString request;
        QByteArray reply;
        qint64 count;
    };
    void scheduleFlush();
    void flushPending();
    void broadcastNow(const QByteArray &event);
    void broadcast(const QByteArray &event);
    void drain(QTcpSocket *socket);
    void cutStream(QTcpSocket *socket);
    void forget(QTcpSocket *socket);
    void printerEvent(qint64 id);

    PrinterHub *m_hub;
    std::map<QTcpSocket *, Outbox> m_outboxes;
    qint64 m_queuedBytes = 0; // in all outboxes
    QList<PendingStatus> m_pendingStatus;
    bool m_flushScheduled = false;
    QTimer m_heartbeat;
};

// The text of one event; `id` is sent when positive.
QByteArray streamEvent(const char *name, const std::string &data, qint64 id = 0);
QByteArray jobEvent(const PrintJob &job);
