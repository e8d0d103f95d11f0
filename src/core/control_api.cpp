#include "control_api.h"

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
#include <initializer_list>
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

// A refused request: its status and the text of its {"error": …} reply.
struct ApiError
{
    Status status;
    std::string message;
};

[[noreturn]] void refuse(Status status, std::string message)
{
    throw ApiError{status, std::move(message)};
}

QByteArray jsonBytes(const ordered_json &value)
{
    return QByteArray::fromStdString(dumpJson(value));
}

// "localhost", "127.0.0.1" or "[::1]", with or without a port. Anything else
// may be a rebound DNS name that a web page uses to reach this port.
bool loopbackHost(const QByteArray &value)
{
    QByteArray name = value.trimmed().toLower();
    qsizetype portAt = -1;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portAt = close + 1 < name.size() ? close + 1 : -1;
    } else {
        portAt = name.lastIndexOf(':');
    }
    if (portAt >= 0) {
        const QByteArray port = name.mid(portAt + 1);
        if (name[portAt] != ':' || port.isEmpty()
            || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        name.truncate(portAt);
    }
    return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

// The media type without its parameters: "application/json; charset=utf-8" is JSON.
bool isJsonContent(const QByteArray &value)
{
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower() == "application/json";
}

bool changesState(Method method)
{
    return method == Method::Post || method == Method::Put || method == Method::Patch || method == Method::Delete;
}

json bodyObject(const QHttpServerRequest &request, std::initializer_list<const char *> fields)
{
    const QByteArray body = request.body();
    json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded())
        refuse(Status::BadRequest, "the body is not valid JSON");
    if (!parsed.is_object())
        refuse(Status::BadRequest, "the body must be a JSON object");
    for (const auto &[key, value] : parsed.items()) {
        if (std::find(fields.begin(), fields.end(), key) == fields.end())
            refuse(Status::BadRequest, "unknown field \"" + key + "\"");
    }
    return parsed;
}

std::optional<qint64> decimal(QStringView text)
{
    if (text.isEmpty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        }))
        return std::nullopt;
    return text.toLongLong();
}

std::optional<QString> stringField(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (!it->is_string())
        refuse(Status::BadRequest, std::string("\"") + name + "\" must be a string");
    return QString::fromStdString(it->get<std::string>());
}

template<typename Enum>
std::optional<Enum> enumField(const json &object, const char *name, std::initializer_list<Enum> allowed)
{
    const std::optional<QString> text = stringField(object, name);
    if (!text)
        return std::nullopt;
    std::string choices;
    for (Enum value : allowed) {
        if (toText(value) == *text)
            return value;
        choices += (choices.empty() ? "" : ", ") + toText(value).toStdString();
    }
    refuse(Status::BadRequest, std::string("\"") + name + "\" must be one of " + choices);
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
    // A stream's connection carries nothing else, nor does one that is
    // still receiving a streamed reply.
    m_streamedReplies.removeIf([](const QPointer<QTcpSocket> &open) { return !open; });
    if (m_streams.contains(socket) || m_streamedReplies.contains(socket))
        return true;
    const HttpHead head = HttpConnectionGuard::takeRequest(request, socket);
    try {
        if (!loopbackHost(request.value("host")))
            refuse(Status::Forbidden, "the Host header must name this machine (localhost or 127.0.0.1)");
        if (changesState(request.method()) && !isJsonContent(request.value("content-type")))
            refuse(Status::UnsupportedMediaType, "changes must be sent with Content-Type: application/json");
        route(request, head, socket);
    } catch (const ApiError &error) {
        reply(socket, request, head, {{"error", error.message}}, error.status);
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
        refuse(Status::NotFound, "no such resource");
    const QStringList parts = path.mid(5).split(u'/');
    // HEAD is answered as GET, without the body.
    const Method method = request.method() == Method::Head ? Method::Get : request.method();
    const auto notAllowed = [] { refuse(Status::MethodNotAllowed, "method not allowed here"); };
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
            const json body = bodyObject(request, {"type", "label", "paperMm"});
            const auto type = enumField(body, "type", {PrinterType::lan, PrinterType::usb});
            if (!type)
                refuse(Status::BadRequest, "\"type\" is required: \"lan\" or \"usb\"");
            qint64 paperMm = 80;
            if (const auto paper = body.find("paperMm"); paper != body.end()) {
                if (!paper->is_number_integer() || (*paper != 58 && *paper != 80))
                    refuse(Status::BadRequest, "\"paperMm\" must be 58 or 80");
                paperMm = paper->get<qint64>();
            }
            const QString error = m_hub->createPrinter(stringField(body, "label").value_or(QString()), paperMm, *type);
            if (!error.isNull())
                refuse(Status::Conflict, error.toStdString());
            // Ids only grow, so the new printer is the last.
            return send(printerToJson(m_hub->printers().constLast()), Status::Created);
        }

        const std::optional<qint64> id = decimal(parts[1]);
        const std::optional<FakePrinter> printer = id ? m_hub->printer(*id) : std::nullopt;
        if (parts.size() > 3 || (parts.size() == 3 && parts[2] != u"test-print"))
            refuse(Status::NotFound, "no such resource");
        if (!printer)
            refuse(Status::NotFound, "no printer with id " + parts[1].toStdString());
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
        const json body = bodyObject(request, {"label", "mode"});
        const std::optional<QString> label = stringField(body, "label");
        if (label && label->trimmed().isEmpty())
            refuse(Status::BadRequest, "\"label\" must not be blank");
        const auto mode = enumField(body, "mode", {PrinterMode::online, PrinterMode::offline, PrinterMode::drop,
                                                    PrinterMode::slow});
        // As on the printers screen: dropping and slowness are LAN behaviours.
        if (mode && printer->type == PrinterType::usb && *mode != PrinterMode::online
            && *mode != PrinterMode::offline)
            refuse(Status::BadRequest, "a USB printer is either \"online\" or \"offline\"");
        if (label)
            m_hub->rename(printer->id, *label);
        if (mode)
            m_hub->setMode(printer->id, *mode);
        return send(printerToJson(*m_hub->printer(printer->id)));
    }

    if (parts.size() != 1)
        refuse(Status::NotFound, "no such resource");

    if (parts.first() == u"address-mode") {
        if (method == Method::Put) {
            const auto mode = enumField(bodyObject(request, {"mode"}), "mode", {AddressMode::port, AddressMode::ip});
            if (!mode)
                refuse(Status::BadRequest, "\"mode\" is required: \"port\" or \"ip\"");
            m_hub->setAddressMode(*mode);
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
        std::optional<qint64> printerId;
        std::optional<bool> ok;
        qint64 since = 0;
        for (const auto &[name, value] : request.query().queryItems(QUrl::FullyDecoded)) {
            if (name == u"printer") {
                printerId = decimal(value);
                if (!printerId)
                    refuse(Status::BadRequest, "\"printer\" must be a printer id");
            } else if (name == u"ok") {
                if (value != u"true" && value != u"false")
                    refuse(Status::BadRequest, "\"ok\" must be true or false");
                ok = value == u"true";
            } else if (name == u"since") {
                const std::optional<qint64> seq = decimal(value);
                if (!seq)
                    refuse(Status::BadRequest, "\"since\" must be a sequence number");
                since = *seq;
            } else {
                refuse(Status::BadRequest, "unknown parameter \"" + name.toStdString() + "\"");
            }
        }
        QList<PrintJob> matching;
        for (const PrintJob &job : m_hub->jobs()) {
            if (job.seq() <= since)
                break; // newest first: the rest are older still
            if ((!printerId || job.printerId() == *printerId) && (!ok || job.ok() == *ok))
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
    refuse(Status::NotFound, "no such resource");
}

// The stream first replays the entries after `since` (or the Last-Event-ID a
// reconnecting EventSource sends) that the journal still holds, then says
// "ready", then follows the hub.
void ControlApi::openStream(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket)
{
    qint64 since = -1;
    if (const QByteArray last = request.value("last-event-id"); !last.isEmpty())
        since = decimal(QString::fromLatin1(last.trimmed())).value_or(-1);
    for (const auto &[name, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        if (name != u"since" || !decimal(value))
            refuse(Status::BadRequest, "the only parameter is \"since\", a sequence number");
        since = *decimal(value);
    }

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
