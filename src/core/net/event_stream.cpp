#include "net/event_stream.h"

#include "net/http_framing.h"
#include "net/http_guard.h"
#include "hub/printer_hub.h"
#include "hub/printer_status.h"
#include "model/ticket_json.h"

#include <QTcpSocket>

namespace {

// A comment line now and then, so that proxies and clients keep an idle stream.
constexpr int heartbeatMs = 15000;
// A stream client that has not read this much is cut rather than buffered for.
constexpr qint64 maxUnsentStreamBytes = qint64(64) << 20;
// What a replay lets wait for the client before it writes more.
constexpr qint64 replayWater = qint64(256) << 10;

const QByteArray streamHeaders = QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                                   "Content-Type: text/event-stream; charset=utf-8\r\n"
                                                   "Cache-Control: no-cache\r\n"
                                                   "\r\n");

} // namespace

QByteArray streamEvent(const char *name, const std::string &data, qint64 id)
{
    QByteArray out;
    out.reserve(qsizetype(data.size()) + 40);
    if (id > 0)
        out += "id: " + QByteArray::number(id) + '\n';
    out += QByteArrayLiteral("event: ") + name + QByteArrayLiteral("\ndata: ");
    out.append(data.data(), qsizetype(data.size()));
    out += "\n\n";
    return out;
}

QByteArray jobEvent(const PrintJob &job)
{
    return streamEvent("job", jobJson(job), job.seq());
}

// The opening of an event stream: the entries to replay are written as the
// client reads them; what happens meanwhile is held (within the stream's
// bound) and follows "ready", in order. It deletes itself when the replay is
// done.
class StreamReplay : public QObject
{
public:
    StreamReplay(PrinterHub *hub, QTcpSocket *socket, QList<qint64> seqs, QByteArray ready)
        : QObject(socket), m_hub(hub), m_socket(socket), m_seqs(std::move(seqs)), m_held(std::move(ready))
    {
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { writeMore(); });
    }

    bool pending() const { return m_next <= m_seqs.size(); }

    void hold(const QByteArray &event)
    {
        if (m_held.size() + event.size() > maxUnsentStreamBytes) {
            m_socket->abort();
            return;
        }
        m_held += event;
    }

    void writeMore()
    {
        while (m_socket->bytesToWrite() < replayWater && m_next < m_seqs.size()) {
            if (const std::optional<PrintJob> job = m_hub->jobWithSeq(m_seqs[m_next++]))
                m_socket->write(jobEvent(*job));
        }
        if (m_next == m_seqs.size()) {
            m_next = m_seqs.size() + 1; // done: what comes now is written as it happens
            m_socket->write(std::exchange(m_held, QByteArray()));
            m_socket->flush();
            deleteLater();
        }
    }

private:
    PrinterHub *m_hub;
    QTcpSocket *m_socket;
    QList<qint64> m_seqs;
    qsizetype m_next = 0;
    QByteArray m_held; // "ready" and the events since the stream opened
};

EventStream::EventStream(PrinterHub *hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(hub, &PrinterHub::jobRecorded, this, [this](const PrintJob &job) {
        if (!m_streams.isEmpty())
            broadcast(jobEvent(job));
    });
    connect(hub, &PrinterHub::printerAdded, this, &EventStream::printerEvent);
    connect(hub, &PrinterHub::printerChanged, this, &EventStream::printerEvent);
    connect(hub, &PrinterHub::printerRemoved, this, [this](qint64 id) {
        if (!m_streams.isEmpty())
            broadcast(streamEvent("printer-deleted", jsonObject({{"id", id}})));
    });
    connect(hub, &PrinterHub::addressModeChanged, this, [this] {
        if (!m_streams.isEmpty())
            broadcast(streamEvent("address-mode", jsonObject({{"mode", toText(m_hub->addressMode())}})));
    });
    connect(hub, &PrinterHub::statusReplied, this,
            [this](qint64 printerId, const QString &request, const QByteArray &reply) {
                if (m_streams.isEmpty())
                    return;
                broadcast(streamEvent("status", jsonObject({{"type", "status"},
                                                            {"printerId", printerId},
                                                            {"request", request},
                                                            {"reply", PrinterStatus::replyHex(reply)}})));
            });
    connect(hub, &PrinterHub::journalCleared, this, [this] {
        if (!m_streams.isEmpty())
            broadcast(streamEvent("journal-cleared", "{}"));
    });
    connect(hub, &PrinterHub::journalRestored, this, [this] {
        if (!m_streams.isEmpty())
            broadcast(streamEvent("journal-restored", jsonObject({{"count", m_hub->jobCount()}})));
    });
    m_heartbeat.setInterval(heartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { broadcast(QByteArrayLiteral(": keep-alive\n\n")); });
}

void EventStream::printerEvent(qint64 id)
{
    if (m_streams.isEmpty())
        return;
    if (const std::optional<FakePrinter> printer = m_hub->printer(id))
        broadcast(streamEvent("printer", printerJson(*printer)));
}

void EventStream::open(QTcpSocket *socket, const HttpHead &head, qint64 since)
{
    if (head.method == "HEAD") {
        socket->write(streamHeaders);
        return;
    }
    if (HttpConnectionGuard *guard = HttpConnectionGuard::of(socket))
        guard->keepOpen();
    m_streams.append(socket);
    m_heartbeat.start();

    qint64 lastSeq = 0;
    QList<qint64> replay;
    const QList<PrintJob> jobs = m_hub->jobs();
    if (!jobs.isEmpty())
        lastSeq = jobs.first().seq();
    if (since >= 0) {
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
            if (it->seq() > since)
                replay.append(it->seq());
        }
    }
    socket->write(streamHeaders);
    auto *replaying = new StreamReplay(m_hub, socket, std::move(replay),
                                       streamEvent("ready", jsonObject({{"lastSeq", lastSeq}})));
    m_replays.emplace(socket, replaying);
    connect(replaying, &QObject::destroyed, this, [this, socket] { m_replays.erase(socket); });
    replaying->writeMore();
    socket->flush();
}

void EventStream::broadcast(const QByteArray &event)
{
    m_streams.removeIf([](const QPointer<QTcpSocket> &socket) {
        return !socket || socket->state() != QAbstractSocket::ConnectedState;
    });
    if (m_streams.isEmpty()) {
        m_heartbeat.stop();
        return;
    }
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_streams)) {
        if (const auto replay = m_replays.find(socket.get()); replay != m_replays.end() && replay->second->pending()) {
            replay->second->hold(event);
            continue;
        }
        if (socket->bytesToWrite() > maxUnsentStreamBytes) {
            socket->abort();
            continue;
        }
        // Written now rather than on the next turn of the loop: a client waits on it.
        writeNow(socket.get(), event);
    }
}
