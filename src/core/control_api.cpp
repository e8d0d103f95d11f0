#include "control_api.h"

#include "api_input.h"
#include "http_guard.h"
#include "printer_hub.h"
#include "ticket_json.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

using nlohmann::json;
using nlohmann::ordered_json;
using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

namespace {

QByteArray apiError(int status)
{
    const char *message = status == 413   ? "request body too large"
                          : status == 408 ? "the request did not arrive in time"
                          : status == 431 ? "the request's headers are too large"
                          : status == 505 ? "only HTTP/1.0 and HTTP/1.1 are spoken here"
                          : status == 501 ? "that transfer coding is not supported"
                                          : "malformed request";
    return QByteArray::fromStdString(ordered_json{{"error", message}}.dump());
}

const HttpLimits apiLimits{qint64(1) << 20, 30000, 64, apiError};
// A comment line now and then, so that proxies and clients keep an idle stream.
constexpr int heartbeatMs = 15000;
// A stream client that has not read this much is cut rather than buffered for.
constexpr qint64 maxUnsentStreamBytes = qint64(64) << 20;

const QByteArray streamHeaders = QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                                   "Content-Type: text/event-stream; charset=utf-8\r\n"
                                                   "Cache-Control: no-cache\r\n"
                                                   "\r\n");

QByteArray jsonBytes(const ordered_json &value)
{
    return QByteArray::fromStdString(dumpJson(value));
}

bool changesState(Method method)
{
    return method == Method::Post || method == Method::Put || method == Method::Patch || method == Method::Delete;
}

QByteArray streamEvent(const char *name, const std::string &data, qint64 id = 0)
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
    return streamEvent("job", dumpJson(jobToJson(job)), job.seq());
}

// Replies up to this size are sent whole; a larger journal is sent entry by
// entry as the client reads it.
constexpr qsizetype wholeReplyBytes = qsizetype(1) << 20;
// What a streamed reply lets wait for the client before it writes more.
constexpr qint64 streamedReplyWater = qint64(256) << 10;
// A client that reads nothing of a streamed reply for this long is cut.
constexpr int stalledReplyMs = 30000;

QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The rest of a journal reply too large to send at once: a chunked JSON
// array written an entry at a time while the client keeps reading, so that
// neither the reply nor a client that stops reading holds the journal's
// size in memory. Only sequence numbers are kept: an entry that leaves the
// journal meanwhile is left out. The connection closes after it.
class StreamedJournalReply : public QObject
{
public:
    StreamedJournalReply(PrinterHub *hub, QTcpSocket *socket, const HttpHead &head, QList<qint64> seqs,
                         QByteArray started)
        : QObject(socket), m_hub(hub), m_socket(socket), m_seqs(std::move(seqs))
    {
        // The reply's own stall time-out replaces the connection's idle one.
        if (HttpConnectionGuard *guard = HttpConnectionGuard::of(socket))
            guard->keepOpen();
        m_stalled.setSingleShot(true);
        connect(&m_stalled, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { writeMore(); });
        socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: ") + jsonContentType()
                      + QByteArrayLiteral("\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"));
        if (head.method == "HEAD") {
            m_done = true;
            socket->disconnectFromHost();
            return;
        }
        socket->write(chunk(started));
        writeMore();
    }

private:
    void writeMore()
    {
        m_stalled.start(stalledReplyMs);
        while (m_socket->bytesToWrite() < streamedReplyWater && m_next < m_seqs.size()) {
            if (const std::optional<PrintJob> job = m_hub->jobWithSeq(m_seqs[m_next++]))
                m_socket->write(chunk(',' + jsonBytes(jobToJson(*job))));
        }
        if (m_next == m_seqs.size() && !m_done) {
            m_done = true;
            m_socket->write(chunk("]") + "0\r\n\r\n");
            m_socket->disconnectFromHost();
        }
    }

    PrinterHub *m_hub;
    QTcpSocket *m_socket;
    QList<qint64> m_seqs;
    qsizetype m_next = 0;
    bool m_done = false;
    QTimer m_stalled;
};

} // namespace

// The opening of an event stream: the entries to replay are written as the
// client reads them, like a streamed reply; what happens meanwhile is held
// (within the stream's bound) and follows "ready", in order. It deletes
// itself when the replay is done.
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
        while (m_socket->bytesToWrite() < streamedReplyWater && m_next < m_seqs.size()) {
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

ControlApi::ControlApi(PrinterHub *hub, QObject *parent)
    : QAbstractHttpServer(parent), m_hub(hub), m_listener(new GuardedHttpListener(apiLimits, this))
{
    connect(hub, &PrinterHub::jobRecorded, this, [this](const PrintJob &job) { jobRecorded(job); });
    connect(hub, &PrinterHub::changed, this, [this] { hubChanged(); });
    connect(hub, &PrinterHub::journalCleared, this, [this] { broadcast(streamEvent("journal-cleared", "{}")); });
    m_heartbeat.setInterval(heartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { broadcast(QByteArrayLiteral(": keep-alive\n\n")); });
}

ControlApi::~ControlApi()
{
    m_listener->close();
    m_listener->cutAll();
}

void ControlApi::reply(QTcpSocket *socket, const QHttpServerRequest &request, const HttpHead &head,
                       const nlohmann::ordered_json &body, QHttpServerResponder::StatusCode status)
{
    writeJsonReply(makeResponder(request, socket), socket, head, jsonBytes(body), status);
}

bool ControlApi::listen(quint16 port)
{
    if (!m_listener->listen(QHostAddress::LocalHost, port)) {
        m_error = m_listener->errorString();
        return false;
    }
    bind(m_listener);
    return true;
}

bool ControlApi::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const HttpHead head = HttpConnectionGuard::takeRequest(request, socket);
    // A stream's connection carries nothing else, nor does one that is
    // still receiving a streamed reply.
    m_streamedReplies.removeIf([](const QPointer<QTcpSocket> &open) { return !open; });
    if (m_streams.contains(socket) || m_streamedReplies.contains(socket))
        return true;
    try {
        if (!loopbackHost(request.value("host")))
            refuseRequest(int(Status::Forbidden), "the Host header must name this machine (localhost or 127.0.0.1)");
        if (changesState(request.method()) && !isJsonContent(request.value("content-type")))
            refuseRequest(int(Status::UnsupportedMediaType), "changes must be sent with Content-Type: application/json");
        route(request, head, socket);
    } catch (const ApiError &error) {
        reply(socket, request, head, {{"error", error.message}}, Status(error.status));
    } catch (const std::exception &error) {
        reply(socket, request, head, {{"error", std::string("internal error: ") + error.what()}},
              Status::InternalServerError);
    }
    if (!m_streams.contains(socket) && !m_streamedReplies.contains(socket))
        HttpConnectionGuard::requestDone(socket);
    return true;
}

void ControlApi::route(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket)
{
    // The path as sent: "/api/%70rinters" names nothing here.
    const QString path = QString::fromLatin1(head.path());
    if (!path.startsWith(u"/api/"))
        refuseRequest(int(Status::NotFound), "no such resource");
    const QStringList parts = path.mid(5).split(u'/');
    // HEAD is answered as GET, without the body.
    const Method method = request.method() == Method::Head ? Method::Get : request.method();
    const auto notAllowed = [] { refuseRequest(int(Status::MethodNotAllowed), "method not allowed here"); };
    const auto send = [&](const ordered_json &body, Status status = Status::Ok) {
        reply(socket, request, head, body, status);
    };

    if (parts.first() == u"printers") {
        if (parts.size() == 1) {
            if (method == Method::Get) {
                ordered_json list = ordered_json::array();
                for (const FakePrinter &printer : m_hub->printers())
                    list.push_back(printerToJson(printer));
                return send(list);
            }
            if (method != Method::Post)
                notAllowed();
            const NewPrinter wanted = readNewPrinter(request.body());
            const QString error = m_hub->createPrinter(wanted.label, wanted.paperMm, wanted.type);
            if (!error.isNull())
                refuseRequest(int(Status::Conflict), error.toStdString());
            // Ids only grow, so the new printer is the last.
            return send(printerToJson(m_hub->printers().constLast()), Status::Created);
        }

        const std::optional<qint64> id = decimal(parts[1]);
        const std::optional<FakePrinter> printer = id ? m_hub->printer(*id) : std::nullopt;
        if (parts.size() > 3 || (parts.size() == 3 && parts[2] != u"test-print"))
            refuseRequest(int(Status::NotFound), "no such resource");
        if (!printer)
            refuseRequest(int(Status::NotFound), "no printer with id " + parts[1].toStdString());
        if (parts.size() == 3) {
            if (method != Method::Post)
                notAllowed();
            m_hub->testPrint(printer->id);
            // The outcome arrives in the journal and on the event stream.
            return send({{"ok", true}}, Status::Accepted);
        }
        if (method == Method::Get)
            return send(printerToJson(*printer));
        if (method == Method::Delete) {
            m_hub->deletePrinter(printer->id);
            return send({{"ok", true}});
        }
        if (method != Method::Patch)
            notAllowed();
        const PrinterChange change = readPrinterChange(request.body(), printer->type);
        if (change.label)
            m_hub->rename(printer->id, *change.label);
        if (change.mode)
            m_hub->setMode(printer->id, *change.mode);
        return send(printerToJson(*m_hub->printer(printer->id)));
    }

    if (parts.size() != 1)
        refuseRequest(int(Status::NotFound), "no such resource");

    if (parts.first() == u"address-mode") {
        if (method == Method::Put) {
            m_hub->setAddressMode(readAddressMode(request.body()));
        } else if (method != Method::Get) {
            notAllowed();
        }
        return send({{"mode", toText(m_hub->addressMode()).toStdString()}});
    }

    if (parts.first() == u"journal") {
        if (method == Method::Delete) {
            m_hub->clearJobs();
            return send({{"ok", true}});
        }
        if (method != Method::Get)
            notAllowed();
        const JournalQuery query = readJournalQuery(request.query());
        QList<PrintJob> matching;
        for (const PrintJob &job : m_hub->jobs()) {
            if (job.seq() <= query.since)
                break; // newest first: the rest are older still
            if ((!query.printerId || job.printerId() == *query.printerId) && (!query.ok || job.ok() == *query.ok))
                matching.append(job);
        }
        // Built as text an entry at a time; past a size the rest is streamed.
        QByteArray text = "[";
        for (qsizetype i = 0; i < matching.size(); ++i) {
            if (text.size() > wholeReplyBytes) {
                QList<qint64> rest;
                for (qsizetype k = i; k < matching.size(); ++k)
                    rest.append(matching[k].seq());
                m_streamedReplies.append(socket);
                new StreamedJournalReply(m_hub, socket, head, std::move(rest), std::move(text));
                return;
            }
            if (i > 0)
                text += ',';
            text += jsonBytes(jobToJson(matching[i]));
        }
        text += ']';
        writeJsonReply(makeResponder(request, socket), socket, head, text, Status::Ok);
        return;
    }

    if (parts.first() == u"events") {
        if (method != Method::Get)
            notAllowed();
        return openStream(request, head, socket);
    }
    refuseRequest(int(Status::NotFound), "no such resource");
}

// The stream first replays the entries after `since` (or the Last-Event-ID a
// reconnecting EventSource sends) that the journal still holds, then says
// "ready", then follows the hub.
void ControlApi::openStream(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket)
{
    const qint64 since = readStreamSince(request.value("last-event-id"), request.query());

    if (head.method == "HEAD") {
        socket->write(streamHeaders);
        return;
    }
    if (m_streams.isEmpty())
        snapshotPrinters();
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
                                       streamEvent("ready", dumpJson({{"lastSeq", lastSeq}})));
    m_replays.emplace(socket, replaying);
    connect(replaying, &QObject::destroyed, this, [this, socket] { m_replays.erase(socket); });
    replaying->writeMore();
    socket->flush();
}

void ControlApi::broadcast(const QByteArray &event)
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
        socket->write(event);
        // Written now rather than on the next turn of the loop: a test waits on it.
        socket->flush();
    }
}

void ControlApi::jobRecorded(const PrintJob &job)
{
    if (!m_streams.isEmpty())
        broadcast(jobEvent(job));
}

void ControlApi::hubChanged()
{
    if (m_streams.isEmpty())
        return;
    std::map<qint64, std::string> now;
    QByteArray events;
    for (const FakePrinter &printer : m_hub->printers()) {
        std::string text = dumpJson(printerToJson(printer));
        const auto before = m_streamedPrinters.find(printer.id);
        if (before == m_streamedPrinters.end() || before->second != text)
            events += streamEvent("printer", text);
        now.emplace(printer.id, std::move(text));
    }
    for (const auto &[id, text] : m_streamedPrinters) {
        if (!now.count(id))
            events += streamEvent("printer-deleted", dumpJson({{"id", id}}));
    }
    m_streamedPrinters = std::move(now);
    if (m_hub->addressMode() != m_streamedAddressMode) {
        m_streamedAddressMode = m_hub->addressMode();
        events += streamEvent("address-mode", dumpJson({{"mode", toText(m_streamedAddressMode).toStdString()}}));
    }
    if (!events.isEmpty())
        broadcast(events);
}

void ControlApi::snapshotPrinters()
{
    m_streamedPrinters.clear();
    for (const FakePrinter &printer : m_hub->printers())
        m_streamedPrinters.emplace(printer.id, dumpJson(printerToJson(printer)));
    m_streamedAddressMode = m_hub->addressMode();
}
