/*
 * Turns the hub's signals into server-sent events and delivers them to each open stream. Every
 * stream has an outbox: broadcast() queues an event in all of them, and drain() moves it into the
 * socket whenever the socket's buffer is empty. A stream that opens first gets its headers, the
 * replayed jobs and "ready" from a StreamReplay, while its outbox holds back what happens
 * meanwhile. Status replies are gathered for a turn of the loop and merged; the other hub events
 * go through broadcastNow(), which sends the gathered ones first. Streams whose clients read too
 * slowly are cut by the byte counts kept per outbox and in total.
 */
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
// What waits for one stream's client, and for all of them together, before
// the slowest is cut rather than buffered for. An event's text is made once
// and shared by every stream it waits in.
constexpr qint64 maxStreamBytes = qint64(64) << 20;
// Four streams at their own limit of 64 MiB just reach this; the cut comes only beyond it.
constexpr qint64 maxAllStreamsBytes = qint64(256) << 20;
// What a replay lets wait for the client before it writes more.
constexpr qint64 replayWater = qint64(256) << 10;

const QByteArray streamHeaders = QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                                   "Content-Type: text/event-stream; charset=utf-8\r\n"
                                                   "Cache-Control: no-cache\r\n"
                                                   "\r\n");

} // namespace

// `data` must be a single line, since a line break inside it would end the data field. The blank
// line at the end is what makes the client dispatch the event.
QByteArray streamEvent(const char *name, const std::string &data, qint64 id)
{
    QByteArray out;
    out.reserve(qsizetype(data.size()) + 40);
    // Only jobs pass an id. The other events leave the client's last event id at the latest job,
    // which is where a reconnect resumes.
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
// client reads them, then "ready"; what happens meanwhile waits in the
// stream's outbox and follows, in order. It deletes itself when done.
class StreamReplay : public QObject
{
public:
    // A child of the socket, so a replay cut short is deleted together with its connection.
    StreamReplay(PrinterHub *hub, QTcpSocket *socket, QList<qint64> seqs, QByteArray ready,
                 std::function<void()> done)
        : QObject(socket), m_hub(hub), m_socket(socket), m_seqs(std::move(seqs)), m_ready(std::move(ready)),
          m_done(std::move(done))
    {
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { writeMore(); });
    }

    void writeMore()
    {
        // Fills the socket to about 256 KiB and stops; bytesWritten calls again when the client
        // has taken some. The last entry may exceed the mark, as the size is tested before each
        // write.
        while (m_socket->bytesToWrite() < replayWater && m_next < m_seqs.size()) {
            // Only the numbers are kept, and each job is fetched when its turn comes; one no
            // longer in the journal is skipped.
            if (const std::optional<PrintJob> job = m_hub->jobWithSeq(m_seqs[m_next++]))
                m_socket->write(jobEvent(*job));
        }
        if (m_next == m_seqs.size()) {
            // One past the end marks the replay as finished: bytesWritten may still call before
            // deleteLater() takes effect, and "ready" must not be written twice.
            m_next = m_seqs.size() + 1;
            m_socket->write(m_ready);
            deleteLater();
            // Comes after "ready" is in the socket, because it releases the outbox, whose events
            // must follow.
            m_done();
        }
    }

private:
    PrinterHub *m_hub;
    QTcpSocket *m_socket;
    QList<qint64> m_seqs;
    qsizetype m_next = 0;
    QByteArray m_ready;
    std::function<void()> m_done;
};

EventStream::EventStream(PrinterHub *hub, QObject *parent) : QObject(parent), m_hub(hub)
{
    connect(hub, &PrinterHub::jobRecorded, this, [this](const PrintJob &job) {
        // The test spares making the job's JSON when no stream would receive it.
        if (!m_outboxes.empty())
            broadcastNow(jobEvent(job));
    });
    connect(hub, &PrinterHub::printerAdded, this, &EventStream::printerEvent);
    connect(hub, &PrinterHub::printerChanged, this, &EventStream::printerEvent);
    connect(hub, &PrinterHub::printerRemoved, this, [this](qint64 id) {
        if (!m_outboxes.empty())
            broadcastNow(streamEvent("printer-deleted", jsonObject({{"id", id}})));
    });
    connect(hub, &PrinterHub::addressModeChanged, this, [this] {
        if (!m_outboxes.empty())
            broadcastNow(streamEvent("address-mode", jsonObject({{"mode", toText(m_hub->addressMode())}})));
    });
    connect(hub, &PrinterHub::statusReplied, this,
            [this](qint64 printerId, const QString &request, const QByteArray &reply) {
                if (m_outboxes.empty())
                    return;
                // The same answer again in one turn adds to its count.
                if (!m_pendingStatus.isEmpty()) {
                    // Only the latest pending entry is compared, so the order stays true: replies
                    // A, A, B, A become A with count 2, B, and A again.
                    PendingStatus &last = m_pendingStatus.last();
                    if (last.printerId == printerId && last.request == request && last.reply == reply) {
                        ++last.count;
                        return;
                    }
                }
                m_pendingStatus.append({printerId, request, reply, 1});
                scheduleFlush();
            });
    connect(hub, &PrinterHub::journalCleared, this, [this] {
        if (!m_outboxes.empty())
            broadcastNow(streamEvent("journal-cleared", "{}"));
    });
    connect(hub, &PrinterHub::journalRestored, this, [this] {
        if (!m_outboxes.empty())
            broadcastNow(streamEvent("journal-restored", jsonObject({{"count", m_hub->jobCount()}})));
    });
    m_heartbeat.setInterval(heartbeatMs);
    // Uses broadcast() directly: a comment line has no place in the order of events, so nothing
    // pending need be flushed before it.
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { broadcast(QByteArrayLiteral(": keep-alive\n\n")); });
}

void EventStream::printerEvent(qint64 id)
{
    if (m_outboxes.empty())
        return;
    if (const std::optional<FakePrinter> printer = m_hub->printer(id))
        broadcastNow(streamEvent("printer", printerJson(*printer)));
}

void EventStream::scheduleFlush()
{
    // However many replies come in one turn, a single zero timer is started; it fires when control
    // is back in the loop.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] { flushPending(); });
}

// The events gathered so far, before any later one, so that the order holds.
void EventStream::flushPending()
{
    m_flushScheduled = false;
    // Emptied even when no stream is left, so that old replies do not reach a stream opened later.
    const QList<PendingStatus> statuses = std::exchange(m_pendingStatus, {});
    if (m_outboxes.empty())
        return;
    for (const PendingStatus &status : statuses) {
        JsonWriter out;
        out.beginObject();
        out.key("type").value("status");
        out.key("printerId").value(status.printerId);
        out.key("request").value(status.request);
        out.key("reply").value(PrinterStatus::replyHex(status.reply));
        // A single reply carries no "count"; a client reads its absence as one.
        if (status.count > 1)
            out.key("count").value(status.count);
        out.endObject();
        broadcast(streamEvent("status", out.take()));
    }
}

void EventStream::open(QTcpSocket *socket, const HttpHead &head, qint64 since)
{
    if (head.method == "HEAD") {
        socket->write(streamHeaders);
        return;
    }
    if (HttpConnectionGuard *guard = HttpConnectionGuard::of(socket))
        guard->keepOpen();
    // What happened before the stream opened is not its own.
    flushPending();
    // Registered before the journal is read and the replay begins, so that events from then on
    // wait in the outbox. `replaying` keeps drain() from sending them early.
    Outbox &outbox = m_outboxes[socket];
    outbox.socket = socket;
    outbox.replaying = true;
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { drain(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    m_heartbeat.start();

    qint64 lastSeq = 0;
    QList<qint64> replay;
    const QList<PrintJob> jobs = m_hub->jobs();
    // The journal lists the newest job first, so this is the highest number, or 0 for an empty
    // journal.
    if (!jobs.isEmpty())
        lastSeq = jobs.first().seq();
    // Walked backwards to send the oldest first: with jobs 8, 7, 6, 5 and since 5, the replay is
    // 6, 7, 8 and lastSeq is 8. A negative `since` asks for no replay.
    if (since >= 0) {
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
            if (it->seq() > since)
                replay.append(it->seq());
        }
    }
    socket->write(streamHeaders);
    auto *replaying = new StreamReplay(m_hub, socket, std::move(replay),
                                       streamEvent("ready", jsonObject({{"lastSeq", lastSeq}})), [this, socket] {
                                           // The stream may have been cut during its replay, so
                                           // its outbox is looked up afresh rather than held by
                                           // reference.
                                           if (const auto it = m_outboxes.find(socket); it != m_outboxes.end()) {
                                               it->second.replaying = false;
                                               drain(socket);
                                           }
                                       });
    replaying->writeMore();
}

void EventStream::broadcastNow(const QByteArray &event)
{
    flushPending();
    broadcast(event);
}

void EventStream::broadcast(const QByteArray &event)
{
    if (m_outboxes.empty()) {
        // The timer stops at the first broadcast after the last stream has gone; open() starts it
        // again.
        m_heartbeat.stop();
        return;
    }
    std::vector<QTcpSocket *> cut;
    for (auto &[socket, outbox] : m_outboxes) {
        // A closing stream gets nothing more; its outbox goes when the socket is destroyed.
        if (!outbox.socket || outbox.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        outbox.queued.push_back(event);
        outbox.bytes += event.size();
        // Counted once per stream although the text is shared: an event of 1000 bytes queued for
        // three streams adds 3000.
        m_queuedBytes += event.size();
        if (outbox.bytes > maxStreamBytes)
            cut.push_back(socket);
    }
    // Cut after the loop, since cutStream() erases from the map that the loop walks.
    for (QTcpSocket *socket : cut)
        cutStream(socket);
    // Past the bound of all streams together, the slowest go first.
    while (m_queuedBytes > maxAllStreamsBytes && !m_outboxes.empty()) {
        // Slowest means the most bytes waiting. Outboxes of 60, 60, 60, 50 and 40 MiB make 270;
        // cutting one of 60 leaves 210, and the loop ends.
        const auto slowest = std::max_element(m_outboxes.begin(), m_outboxes.end(), [](const auto &a, const auto &b) {
            return a.second.bytes < b.second.bytes;
        });
        cutStream(slowest->first);
    }
    // Written now rather than on the next turn of the loop: a client waits on it.
    for (auto &[socket, outbox] : m_outboxes)
        drain(socket);
}

void EventStream::drain(QTcpSocket *socket)
{
    const auto it = m_outboxes.find(socket);
    if (it == m_outboxes.end())
        return;
    Outbox &outbox = it->second;
    // One event at a time into the socket's own buffer: the rest stays shared.
    while (!outbox.replaying && !outbox.queued.empty() && outbox.socket
           && outbox.socket->state() == QAbstractSocket::ConnectedState && outbox.socket->bytesToWrite() == 0) {
        // Off the queue and out of both counts before the write, so the totals cover only what
        // still waits in outboxes. After the write the buffer is no longer empty, which ends the
        // loop until bytesWritten calls drain() again.
        const QByteArray event = std::move(outbox.queued.front());
        outbox.queued.pop_front();
        outbox.bytes -= event.size();
        m_queuedBytes -= event.size();
        outbox.socket->write(event);
    }
}

void EventStream::cutStream(QTcpSocket *socket)
{
    const auto it = m_outboxes.find(socket);
    if (it == m_outboxes.end())
        return;
    QPointer<QTcpSocket> open = it->second.socket;
    // Forgotten before the abort, so that signals raised by it find no outbox and the bytes are
    // not subtracted twice.
    forget(socket);
    if (open)
        open->abort();
}

void EventStream::forget(QTcpSocket *socket)
{
    const auto it = m_outboxes.find(socket);
    if (it == m_outboxes.end())
        return;
    // The total must lose what this outbox still held, or later broadcasts would cut streams for
    // bytes that no longer wait.
    m_queuedBytes -= it->second.bytes;
    m_outboxes.erase(it);
}
