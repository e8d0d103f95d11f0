#include "net/api_resources.h"

#include "net/api_input.h"
#include "net/http_guard.h"
#include "hub/printer_hub.h"
#include "model/ticket_json.h"

#include "net/http_framing.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using Method = ApiCall::Method;

namespace {

const std::string okReply = jsonObject({{"ok", true}});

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
                         QByteArray started, const QByteArray &link)
        : QObject(socket), m_hub(hub), m_socket(socket), m_seqs(std::move(seqs))
    {
        // The reply's own stall time-out replaces the connection's idle one.
        if (HttpConnectionGuard *guard = HttpConnectionGuard::of(socket))
            guard->keepOpen();
        m_stalled.setSingleShot(true);
        connect(&m_stalled, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { writeMore(); });
        socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: ") + jsonContentType()
                      + (link.isEmpty() ? QByteArray() : "\r\nLink: " + link)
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
                m_socket->write(chunk(',' + QByteArray::fromStdString(jobJson(*job))));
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

Method methodOf(const QByteArray &method)
{
    // Methods are case-sensitive; HEAD reads as GET.
    if (method == "GET" || method == "HEAD")
        return Method::get;
    if (method == "POST")
        return Method::post;
    if (method == "PUT")
        return Method::put;
    if (method == "PATCH")
        return Method::patch;
    if (method == "DELETE")
        return Method::remove;
    return Method::other;
}

} // namespace

ApiCall::ApiCall(const HttpHead &head, QTcpSocket *socket, Reply reply)
    : m_head(head), m_socket(socket), m_reply(std::move(reply)), m_method(methodOf(head.method))
{
}

const QByteArray &ApiCall::body() const
{
    return m_head.body;
}

QUrlQuery ApiCall::query() const
{
    return QUrlQuery(QString::fromUtf8(m_head.query()));
}

void ApiCall::reply(const std::string &json, int status) const
{
    m_reply(status, QByteArray::fromStdString(json), jsonContentType(), QByteArray());
}

void ApiCall::replyText(const QByteArray &json, int status, const QByteArray &link) const
{
    m_reply(status, json, jsonContentType(), link);
}

void ApiCall::replyBytes(const QByteArray &body, const QByteArray &contentType) const
{
    m_reply(200, body, contentType, QByteArray());
}

namespace ApiResources {

void methodNotAllowed()
{
    refuseRequest(405, "method not allowed here");
}

void printers(PrinterHub &hub, const ApiCall &call)
{
    if (call.method() == Method::get) {
        JsonWriter list;
        list.beginArray();
        for (const FakePrinter &printer : hub.printers())
            writePrinter(list, printer);
        list.endArray();
        return call.reply(list.take());
    }
    if (call.method() != Method::post)
        methodNotAllowed();
    const NewPrinter wanted = readNewPrinter(call.body());
    const QString error = hub.createPrinter(wanted.label, wanted.paperMm, wanted.type, wanted.profile);
    if (!error.isNull())
        refuseRequest(409, error.toStdString());
    if (wanted.emulation)
        hub.setEmulation(hub.printers().constLast().id, *wanted.emulation);
    if (wanted.codePage)
        hub.setCodePage(hub.printers().constLast().id, *wanted.codePage);
    if (wanted.receiveBuffer)
        hub.setReceiveBuffer(hub.printers().constLast().id, *wanted.receiveBuffer);
    // Ids only grow, so the new printer is the last.
    call.reply(printerJson(hub.printers().constLast()), 201);
}

void printer(PrinterHub &hub, const ApiCall &call, QStringView idText, QStringView action)
{
    const std::optional<qint64> id = decimal(idText);
    const std::optional<FakePrinter> printer = id ? hub.printer(*id) : std::nullopt;
    if (!printer)
        refuseRequest(404, "no printer with id " + idText.toString().toStdString());
    if (action == u"print") {
        if (call.method() != Method::post)
            methodNotAllowed();
        if (call.body().isEmpty())
            refuseRequest(400, "the body is the print's bytes, and it is empty");
        if (!hub.printBytes(printer->id, call.body()))
            refuseRequest(400, "a USB printer prints a bridge request or its content array (JSON)");
        // The outcome arrives in the journal and on the event stream.
        return call.reply(okReply, 202);
    }
    if (!action.isEmpty()) {
        if (call.method() != Method::post)
            methodNotAllowed();
        hub.testPrint(printer->id);
        // The outcome arrives in the journal and on the event stream.
        return call.reply(okReply, 202);
    }
    switch (call.method()) {
    case Method::get: return call.reply(printerJson(*printer));
    case Method::remove:
        hub.deletePrinter(printer->id);
        return call.reply(okReply);
    case Method::patch: {
        const PrinterChange change = readPrinterChange(call.body(), printer->type);
        if (change.label)
            hub.rename(printer->id, *change.label);
        if (change.mode)
            hub.setMode(printer->id, *change.mode);
        if (change.profile)
            hub.setProfile(printer->id, *change.profile);
        if (change.emulation)
            hub.setEmulation(printer->id, *change.emulation);
        if (change.paper)
            hub.setPaper(printer->id, *change.paper);
        if (change.cover)
            hub.setCover(printer->id, *change.cover);
        if (change.drawer)
            hub.setDrawer(printer->id, *change.drawer);
        if (change.codePage)
            hub.setCodePage(printer->id, *change.codePage);
        if (change.receiveBuffer)
            hub.setReceiveBuffer(printer->id, *change.receiveBuffer);
        return call.reply(printerJson(*hub.printer(printer->id)));
    }
    default: methodNotAllowed();
    }
}

void addressMode(PrinterHub &hub, const ApiCall &call)
{
    if (call.method() == Method::put)
        hub.setAddressMode(readAddressMode(call.body()));
    else if (call.method() != Method::get)
        methodNotAllowed();
    call.reply(jsonObject({{"mode", toText(hub.addressMode())}}));
}

bool journal(PrinterHub &hub, const ApiCall &call)
{
    if (call.method() == Method::remove) {
        hub.clearJobs();
        call.reply(okReply);
        return false;
    }
    if (call.method() != Method::get)
        methodNotAllowed();
    const JournalQuery query = readJournalQuery(call.query());
    QList<PrintJob> matching;
    bool more = false;
    for (const PrintJob &job : hub.jobs()) {
        if (job.seq() <= query.since)
            break; // newest first: the rest are older still
        if (query.before && job.seq() >= *query.before)
            continue;
        if ((query.printerId && job.printerId() != *query.printerId) || (query.ok && job.ok() != *query.ok))
            continue;
        if (matching.size() == query.limit) {
            more = true;
            break;
        }
        matching.append(job);
    }
    // The next page: the same filters, before the oldest entry of this one.
    QByteArray link;
    if (more) {
        QUrlQuery next = call.query();
        next.removeAllQueryItems(QStringLiteral("before"));
        next.addQueryItem(QStringLiteral("before"), QString::number(matching.constLast().seq()));
        if (!next.hasQueryItem(QStringLiteral("limit")))
            next.addQueryItem(QStringLiteral("limit"), QString::number(query.limit));
        link = "</api/journal?" + next.toString(QUrl::FullyEncoded).toLatin1() + ">; rel=\"next\"";
    }
    // Built as text an entry at a time; past a size the rest is streamed.
    QByteArray text = "[";
    for (qsizetype i = 0; i < matching.size(); ++i) {
        if (text.size() > wholeReplyBytes) {
            QList<qint64> rest;
            for (qsizetype k = i; k < matching.size(); ++k)
                rest.append(matching[k].seq());
            new StreamedJournalReply(&hub, call.socket(), call.head(), std::move(rest), std::move(text), link);
            return true;
        }
        if (i > 0)
            text += ',';
        text += QByteArray::fromStdString(jobJson(matching[i]));
    }
    text += ']';
    call.replyText(text, 200, link);
    return false;
}

void journalEntry(PrinterHub &hub, const ApiCall &call, QStringView seqText, bool raw)
{
    const std::optional<qint64> seq = decimal(seqText);
    const std::optional<PrintJob> job = seq ? hub.jobWithSeq(*seq) : std::nullopt;
    if (!job)
        refuseRequest(404, "no journal entry " + seqText.toString().toStdString());
    if (call.method() != Method::get)
        methodNotAllowed();
    if (!raw)
        return call.replyText(QByteArray::fromStdString(jobJson(*job)));
    if (!job->rawKept())
        refuseRequest(404, "the bytes of journal entry " + seqText.toString().toStdString() + " were not kept");
    call.replyBytes(job->raw(), QByteArrayLiteral("application/octet-stream"));
}

std::pair<PrintJob, qint64> receiptToDraw(PrinterHub &hub, const ApiCall &call, QStringView seqText)
{
    const std::optional<qint64> seq = decimal(seqText);
    const std::optional<PrintJob> job = seq ? hub.jobWithSeq(*seq) : std::nullopt;
    if (!job)
        refuseRequest(404, "no journal entry " + seqText.toString().toStdString());
    if (call.method() != Method::get)
        methodNotAllowed();
    const std::optional<FakePrinter> printer = hub.printer(job->printerId());
    return {*job, printer ? printer->paperMm : 80};
}

} // namespace ApiResources
