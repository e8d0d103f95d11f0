/*
 * Answers a POS client's HTTP requests on the bridge port and turns its prints into records in the
 * hub. The listener frames each request and passes it to route(), which answers /health and
 * /printers without looking at the body; for other requests BridgeDecoder reads the body before
 * the path is considered. printerFor() turns the target into a printer, and
 * PrinterHub::recordPrint() takes the ticket, also for a print refused because the printer is
 * offline. Whatever is thrown on the way ends in route(), as a 500 unless a reply has already gone
 * out.
 */
#include "net/bridge_server.h"

#include "decode/bridge_decoder.h"
#include "model/diagnostics.h"
#include "net/accept_control.h"
#include "net/http_guard.h"
#include "hub/printer_hub.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "model/json_writer.h"


namespace {

// Handed to the listener through bridgeLimits(). A status outside the five tested here, such as
// 400, gets the general text of the last branch.
QByteArray bridgeError(int status)
{
    const char *message = status == 413   ? "sorğu çox böyükdür"
                          : status == 408 ? "sorğu vaxtında gəlmədi"
                          : status == 431 ? "sorğunun başlıqları çox böyükdür"
                          : status == 505 ? "HTTP versiyası dəstəklənmir"
                          : status == 501 ? "bu ötürmə kodlaşdırması dəstəklənmir"
                                          : "sorğu düzgün deyil";
    return QByteArray::fromStdString(jsonObject({{"ok", false}, {"error", message}}));
}

HttpLimits bridgeLimits()
{
    return {qint64(16) << 20, 30000, fittedConnectionCap(bridgeConnectionCap, 16), bridgeError};
}

// Built on the first call; later calls return the same object, which is const and so can be
// shared.
TicketPtr testReceipt()
{
    static const TicketPtr ticket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{DecodedLine(QStringLiteral("USB TEST ÇEK"), QStringLiteral("center"), true, 1, 1, false,
                                       false)},
        true, QStringList{}, QList<RasterImage>{});
    return ticket;
}

TicketPtr drawerReceipt()
{
    static const TicketPtr ticket = std::make_shared<const DecodedTicket>(
        QList<DecodedLine>{DecodedLine(QStringLiteral("💵 Kassa qutusu açıldı"), QStringLiteral("center"), false, 1,
                                       1, false, false)},
        false, QStringList{QStringLiteral("Kassa qutusu impulsu")}, QList<RasterImage>{});
    return ticket;
}

// A failure of the request itself: the handling is abandoned with status 500.
struct BadRequest
{
};

} // namespace

BridgeServer::BridgeServer(PrinterHub *hub, QObject *parent)
    : QObject(parent), m_hub(hub),
      m_listener(new GuardedHttpListener(bridgeLimits(), this,
                                         [this](const HttpHead &request, QTcpSocket *socket) {
                                             // True after each request: route() takes no
                                             // connection over, unlike the control API's handler,
                                             // which returns false for one that carries a stream.
                                             route(request, socket);
                                             return true;
                                         }))
{
}

bool BridgeServer::listen(quint16 port)
{
    // Binding completes before listen() returns, so no second start can begin
    // while one is under way.
    if (!m_listener->listen(QHostAddress::AnyIPv4, port)) {
        // Copied only on failure and not reset by a later success, so errorString() means
        // something just after a false return.
        m_error = m_listener->errorString();
        return false;
    }
    return true;
}

void BridgeServer::cutAll()
{
    // Listening stops first, so that no new connection comes in while the open ones are cut.
    m_listener->close();
    m_listener->cutAll();
}

std::optional<FakePrinter> BridgeServer::printerFor(const std::optional<QString> &target) const
{
    // A request without a target gets no printer at all; the first USB printer stands in only for
    // a target that names none.
    if (!target)
        return std::nullopt;
    const QString &text = *target;
    // In "usb:fake:3" the match is at 4, the digits start at 9 and the id is 3. A "fake:" without
    // digits is passed over: "fake:fake:7" fails at 0, matches again at 5 and gives 7.
    for (qsizetype at = text.indexOf(u"fake:"); at >= 0; at = text.indexOf(u"fake:", at + 1)) {
        qsizetype end = at + 5;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        if (end == at + 5)
            continue;
        // Digits too many for a qint64 end the search and fall back to the first USB printer. An
        // id that fits is looked up as it is, without that fallback.
        bool fits = false;
        const qint64 id = QStringView(text).mid(at + 5, end - at - 5).toLongLong(&fits);
        if (fits)
            return m_hub->printer(id);
        break;
    }
    const QList<FakePrinter> usb = m_hub->usbPrinters();
    if (usb.isEmpty())
        return std::nullopt;
    return usb.first();
}

void BridgeServer::route(const HttpHead &head, QTcpSocket *socket)
{
    // Every reply is JSON, whatever its status.
    const auto reply = [&](const std::string &body, int status = 200) {
        writeJsonReply(socket, head, QByteArray::fromStdString(body), status);
    };
    const QByteArray path = head.path();
    // HEAD is answered as GET, without the body. Methods are case-sensitive.
    const bool get = head.method == "GET" || head.method == "HEAD";
    const bool post = head.method == "POST";
    bool answered = false;
    try {
        if (get && path == "/health") {
            reply(jsonObject({{"status", "ok"}}));
            return;
        }
        if (get && path == "/printers") {
            JsonWriter data;
            data.beginObject().key("data").beginArray();
            for (const FakePrinter &printer : m_hub->usbPrinters()) {
                data.beginObject();
                data.key("type").value("usb");
                data.key("target").value(printer.posTarget());
                data.key("label").value(printer.label);
                data.endObject();
            }
            data.endArray().endObject();
            reply(data.take());
            return;
        }

        // Read before the path is matched, so a malformed body gives 500 even where the path would
        // have given 404.
        const QByteArray &body = head.body;
        const BridgeDecoder::Request read = BridgeDecoder::readRequest(body);
        if (read.malformed)
            throw BadRequest{};

        if (post && path == "/print") {
            const std::optional<FakePrinter> printer = printerFor(read.target);
            if (!printer) {
                // Refusals of a print go out with status 200; the client learns of them from "ok"
                // and "error" in the body.
                reply(jsonObject({{"ok", false}, {"error", "printer yoxdur"}}));
                return;
            }
            if (printer->mode == PrinterMode::offline || printer->mode == PrinterMode::error) {
                // Checked before the content, so a print to an offline printer is recorded as
                // refused even when its content is malformed.
                m_hub->recordPrint(*printer, DecodedTicket::empty(), 0, QByteArray(), false,
                                   QStringLiteral("USB printer offline — çap rədd edildi"));
                reply(jsonObject({{"ok", false}, {"error", "offline"}}));
                return;
            }
            if (read.contentMalformed)
                throw BadRequest{};
            // Answered before the print is journaled, so that the client's next
            // request is on its way meanwhile: the journal has the print before
            // the loop reads anything else, so no request sees it missing. The
            // reply of nearly every request is made once.
            static const QByteArray printed = jsonReply(R"({"ok":true})");
            writeNow(socket, printed);
            answered = true;
            m_hub->recordPrint(*printer, read.ticket, body.size(), QByteArray(), true, std::nullopt, body);
            return;
        }
        const bool test = path == "/test";
        if (post && (test || path == "/cash-drawer/open")) {
            // The printer's mode is not consulted here, and the reply is the same when no printer
            // was found.
            if (const std::optional<FakePrinter> printer = printerFor(read.target))
                m_hub->recordPrint(*printer, test ? testReceipt() : drawerReceipt(), 0, QByteArray(), true);
            reply(jsonObject({{"ok", true}}));
            return;
        }
        // A known path with the wrong method ends here too, GET /print for one.
        reply(jsonObject({{"ok", false}, {"error", "yoxdur"}}), 404);
    } catch (...) {
        // A bad target or content type, malformed UTF-8 or a decoder failure.
        // Once answered, a second reply would be read as the next request's.
        if (answered)
            return;
        // Writing the 500 may throw as well; caught here, it does not travel on into the listener
        // that called the handler.
        try {
            writeJsonReply(socket, head, QByteArray(), 500);
        } catch (...) {
        }
    }
}

