/*
 * Serves the JSON control API on the loopback address. handleRequest() checks the Host header and
 * the content type of changes, then route() splits the path and calls the matching ApiResources
 * handler, the event stream or drawReceipt(). Refusals travel as ApiError exceptions back to
 * handleRequest(), which turns them into replies. Afterwards it asks whether the connection was
 * taken over by a stream or a long journal reply, and if so enters it in a bounded list whose
 * oldest member gives way. Pictures are answered later, by a callback from the picture worker.
 */
#include "net/control_api.h"

#include "net/api_input.h"
#include "net/api_resources.h"
#include "net/event_stream.h"
#include "net/accept_control.h"
#include "net/http_guard.h"
#include "net/picture_worker.h"
#include "model/ticket_json.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

QByteArray apiError(int status)
{
    const char *message = status == 413   ? "request body too large"
                          : status == 408 ? "the request did not arrive in time"
                          : status == 431 ? "the request's headers are too large"
                          : status == 505 ? "only HTTP/1.0 and HTTP/1.1 are spoken here"
                          : status == 501 ? "that transfer coding is not supported"
                                          : "malformed request";
    return QByteArray::fromStdString(jsonObject({{"error", message}}));
}

// Streams and long replies keep places of their own beside a few for requests.
HttpLimits apiLimits()
{
    // The second argument comes to 32 + 8 = 40, so raising maxLongReplies raises it as well.
    return {qint64(1) << 20, 30000, fittedConnectionCap(apiConnectionCap, ControlApi::maxLongReplies + 8), apiError};
}

// Compared with case, as HTTP methods are: "post" is not counted as a change here.
bool changesState(const QByteArray &method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

} // namespace

ControlApi::ControlApi(PrinterHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub),
      m_listener(new GuardedHttpListener(apiLimits(), this,
                                         [this](const HttpHead &head, QTcpSocket *socket) {
                                             return handleRequest(head, socket);
                                         })),
      m_events(new EventStream(hub, this)), m_pictures(new PictureWorker(this))
{
}

void ControlApi::setReceiptPicture(std::function<QByteArray(const PrintJob &job, qint64 paperMm)> picture)
{
    // route() serves receipt.png only when the worker reports that it has a picture function;
    // otherwise that path ends as a 404.
    m_pictures->setPicture(std::move(picture));
}

ControlApi::~ControlApi()
{
    // Done here because the listener is a child object, deleted only in QObject's destructor, when
    // the lists its handler uses are already gone.
    m_listener->close();
    m_listener->cutAll();
}

bool ControlApi::listen(quint16 port)
{
    if (!m_listener->listen(QHostAddress::LocalHost, port)) {
        m_error = m_listener->errorString();
        return false;
    }
    return true;
}

bool ControlApi::handleRequest(const HttpHead &head, QTcpSocket *socket)
{
    // A stream's connection carries nothing else, nor does one that is
    // still receiving a streamed reply.
    m_streamedReplies.removeIf([](const QPointer<QTcpSocket> &open) { return !open; });
    // Evaluated after route() has run, since it is route() that may hand the connection over.
    const auto takenOver = [&] { return m_events->carries(socket) || m_streamedReplies.contains(socket); };
    const auto reply = [&](const std::string &body, int status) {
        writeJsonReply(socket, head, QByteArray::fromStdString(body), status);
    };
    try {
        if (!loopbackHost(head.header("host")))
            refuseRequest(403, "the Host header must name this machine (localhost or 127.0.0.1)");
        // Raw print bytes come as application/octet-stream, which a browser
        // cannot send to another site without asking first either.
        const bool rawPrint = head.path().endsWith("/print") && isMediaType(head.header("content-type"), "application/octet-stream");
        // The rule goes by method, not by body: a DELETE without a body needs the JSON content
        // type too.
        if (changesState(head.method) && !isJsonContent(head.header("content-type")) && !rawPrint)
            refuseRequest(415, "changes must be sent with Content-Type: application/json");
        route(head, socket);
    } catch (const ApiError &error) {
        reply(jsonObject({{"error", error.message}}), error.status);
    } catch (const std::exception &error) {
        reply(jsonObject({{"error", std::string("internal error: ") + error.what()}}), 500);
    }
    if (!takenOver())
        return true;
    // Sockets already deleted leave the list first. They would otherwise count towards the limit,
    // and takeFirst() below could yield a null pointer.
    m_longReplies.removeIf([](const QPointer<QTcpSocket> &open) { return !open; });
    m_longReplies.append(socket);
    // With 32 open, the 33rd is appended and the first in the list aborted; the new one is last
    // and so is not the one cut.
    if (m_longReplies.size() > maxLongReplies)
        m_longReplies.takeFirst()->abort();
    return false;
}

void ControlApi::route(const HttpHead &head, QTcpSocket *socket)
{
    // The path as sent: "/api/%70rinters" names nothing here.
    const QString path = QString::fromLatin1(head.path());
    if (!path.startsWith(u"/api/"))
        refuseRequest(404, "no such resource");
    // "/api/printers/3/print" becomes "printers", "3", "print". Empty parts are kept, so the list
    // has at least one element and first() is valid even for "/api/".
    const QStringList parts = path.mid(5).split(u'/');
    // The call and its reply function hold references to this function's arguments, so a handler
    // may use them only until route() returns.
    const ApiCall call(head, socket,
                       [&](int status, const QByteArray &body, const QByteArray &type, const QByteArray &link) {
                           writeReply(socket, head, body, type, status,
                                      link.isEmpty() ? QByteArray() : "Link: " + link + "\r\n");
                       });
    const QString &resource = parts.first();

    if (resource == u"printers") {
        if (parts.size() == 1)
            return ApiResources::printers(*m_hub, call);
        if (parts.size() > 3 || (parts.size() == 3 && parts[2] != u"test-print" && parts[2] != u"print"))
            refuseRequest(404, "no such resource");
        // The views point into `parts`, which lives until the handler has returned.
        return ApiResources::printer(*m_hub, call, parts[1], parts.size() == 3 ? QStringView(parts[2]) : QStringView());
    }
    // Without a picture function this is passed over, the "raw" test below fails as well, and the
    // three parts end in the 404.
    if (resource == u"journal" && parts.size() == 3 && parts[2] == u"receipt.png" && m_pictures->hasPicture()) {
        const auto [job, paperMm] = ApiResources::receiptToDraw(*m_hub, call, parts[1]);
        return drawReceipt(head, socket, job, paperMm);
    }
    if (resource == u"journal" && (parts.size() == 2 || (parts.size() == 3 && parts[2] == u"raw")))
        return ApiResources::journalEntry(*m_hub, call, parts[1], parts.size() == 3);
    if (parts.size() != 1)
        refuseRequest(404, "no such resource");
    if (resource == u"address-mode")
        return ApiResources::addressMode(*m_hub, call);
    if (resource == u"journal") {
        // Recording the socket makes handleRequest() return false for it and count it among the
        // long replies.
        if (ApiResources::journal(*m_hub, call))
            m_streamedReplies.append(socket);
        return;
    }
    if (resource == u"events") {
        // HEAD reads as get here and goes on to EventStream::open(), which answers it with the
        // headers alone.
        if (call.method() != ApiCall::Method::get)
            ApiResources::methodNotAllowed();
        return m_events->open(socket, head, readStreamSince(head.header("last-event-id"), call.query()));
    }
    refuseRequest(404, "no such resource");
}

void ControlApi::drawReceipt(const HttpHead &head, QTcpSocket *socket, const PrintJob &job, qint64 paperMm)
{
    // The callback runs after this function has returned, so it holds copies of the head and the
    // number, and a QPointer that turns null if the client's socket is deleted meanwhile.
    const std::string seq = std::to_string(job.seq());
    const QPointer<QTcpSocket> client(socket);
    const bool queued = m_pictures->draw(job, paperMm, [head, client, seq](const QByteArray &png) {
        if (!client || client->state() != QAbstractSocket::ConnectedState)
            return;
        // An empty array is the sign that drawing failed.
        if (png.isEmpty())
            writeJsonReply(client, head,
                           QByteArray::fromStdString(jsonObject(
                               {{"error", "the picture of journal entry " + seq + " could not be made"}})),
                           500);
        else
            writeReply(client, head, png, QByteArrayLiteral("image/png"), 200);
        // Told only once the whole reply is written; it ends the wait that answerLater() began.
        if (HttpConnectionGuard *guard = HttpConnectionGuard::of(client))
            guard->answeredLater();
    });
    // Not queued means that the callback is not relied on: the client gets its reply here, and the
    // guard is not told to wait.
    if (!queued) {
        writeReply(socket, head,
                   QByteArray::fromStdString(jsonObject({{"error", "pictures are being drawn; try again shortly"}})),
                   jsonContentType(), 503, "Retry-After: 1\r\n");
        return;
    }
    // The handler still returns true for this request, so this call is what tells the guard that
    // the reply is yet to come.
    if (HttpConnectionGuard *guard = HttpConnectionGuard::of(socket))
        guard->answerLater();
}
