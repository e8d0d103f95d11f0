// The USB bridge: the HTTP service on the bridge port through which a POS
// prints to the USB fake printers, as it would to the maker's print service.

#include "bridge_decoder.h"
#include "diagnostics.h"
#include "http_guard.h"
#include "printer_hub.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The body of a refusal in the bridge's own shape, ok false with a message; a status without its
// own text gets the last, general one.
QByteArray bridgeError(int status)
{
    const char *message = status == 413   ? "sorğu çox böyükdür"
                          : status == 408 ? "sorğu vaxtında gəlmədi"
                          : status == 431 ? "sorğunun başlıqları çox böyükdür"
                          : status == 505 ? "HTTP versiyası dəstəklənmir"
                          : status == 501 ? "bu ötürmə kodlaşdırması dəstəklənmir"
                                          : "sorğu düzgün deyil";
    return QByteArray::fromStdString(ordered_json{{"ok", false}, {"error", message}}.dump());
}

const HttpLimits bridgeLimits{qint64(16) << 20, 30000, 256, bridgeError};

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

// Joins the HTTP server to the hub: each request goes to PrinterHub::_handleBridge, bracketed by
// the connection guard's takeRequest and requestDone. The hub is its parent and the listener
// becomes its child, so deleting the hub takes both along, and deleting the server takes the
// listener.
class BridgeServer : public QAbstractHttpServer
{
public:
    BridgeServer(PrinterHub *hub, GuardedHttpListener *listener) : QAbstractHttpServer(hub), m_hub(hub), m_listener(listener)
    {
        listener->setParent(this);
        bind(listener);
    }

    // Closing comes first, so that no new connection is accepted while the open ones are cut.
    void cutAll()
    {
        m_listener->close();
        m_listener->cutAll();
    }

    // makeResponder is protected in QAbstractHttpServer; this lets the hub, which is not a
    // subclass, build its replies.
    static QHttpServerResponder responder(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        return makeResponder(request, socket);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_hub->_handleBridge(request, HttpConnectionGuard::takeRequest(request, socket), socket);
        // Reached after failed requests too, since _handleBridge catches what its routes throw.
        HttpConnectionGuard::requestDone(socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    PrinterHub *m_hub;
    GuardedHttpListener *m_listener;
};

// Does nothing when the bridge is already running. When the port cannot be bound, m_bridge stays
// null, so a later call tries again.
void PrinterHub::_ensureBridge()
{
    if (m_bridge)
        return;
    // Binding completes before listen() returns, so no second start can begin
    // while one is under way.
    auto *listener = new GuardedHttpListener(bridgeLimits, this);
    if (listener->listen(QHostAddress::AnyIPv4, m_plan.bridgePort)) {
        m_bridge = new BridgeServer(this, listener);
        m_bridgeStatus = QStringLiteral("Aktiv — :%1 (USB emulyasiyası)").arg(m_plan.bridgePort);
    } else {
        const QString error = listener->errorString();
        delete listener;
        m_bridgeStatus = QStringLiteral("Port %1 tutulub — real Spoolgate-i bağla ki, USB emulyasiyası işləsin")
                             .arg(m_plan.bridgePort);
        diagnostic(QStringLiteral("Bridge bind xətası: %1").arg(error));
    }
    notifyListeners();
}

void PrinterHub::_stopBridge()
{
    // Cleared before the server is cut, so the hub holds no pointer to a server awaiting deletion
    // and _ensureBridge can start another at once.
    BridgeServer *bridge = std::exchange(m_bridge, nullptr);
    m_bridgeStatus = QStringLiteral("Deaktiv");
    if (!bridge)
        return;
    bridge->cutAll();
    bridge->deleteLater();
}

// Finds the printer named by "fake:" and a number in the target. Without a target there is none; a
// target without a usable number falls back to the first USB printer in m_printersById. A number
// that fits decides alone: whatever _find returns for it is the result, with no fallback.
std::shared_ptr<FakePrinter> PrinterHub::_usbByTarget(const std::optional<QString> &target) const
{
    if (!target)
        return nullptr;
    const QString &text = *target;
    // A "fake:" without digits is passed over: in "fake:x/fake:12" the first match has its end
    // still at + 5, and the second gives 12.
    for (qsizetype at = text.indexOf(u"fake:"); at >= 0; at = text.indexOf(u"fake:", at + 1)) {
        qsizetype end = at + 5;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        if (end == at + 5)
            continue;
        bool fits = false;
        const qint64 id = QStringView(text).mid(at + 5, end - at - 5).toLongLong(&fits);
        if (fits)
            return _find(id);
        // The number does not fit qint64: stop searching and take the fallback.
        break;
    }
    for (const auto &[id, printer] : m_printersById) {
        if (printer->type == PrinterType::usb)
            return printer;
    }
    return nullptr;
}

// Routes are tried in order: the two GET paths need no body, then the body is read once for all
// the rest, so a malformed one gives 500 even on an unknown path. Refusals such as "offline" go
// out as status 200 with ok false; an unknown path gets 404.
void PrinterHub::_handleBridge(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket)
{
    using Method = QHttpServerRequest::Method;
    // Every reply is JSON, whatever its status.
    const auto reply = [&](const ordered_json &body, QHttpServerResponder::StatusCode status =
                                                          QHttpServerResponder::StatusCode::Ok) {
        writeJsonReply(BridgeServer::responder(request, socket), socket, head, QByteArray::fromStdString(body.dump()),
                       status);
    };
    const QByteArray path = head.path();
    // HEAD is answered as GET, without the body.
    const Method method = request.method() == Method::Head ? Method::Get : request.method();
    try {
        if (method == Method::Get && path == "/health") {
            reply({{"status", "ok"}});
            return;
        }
        if (method == Method::Get && path == "/printers") {
            ordered_json data = ordered_json::array();
            for (const FakePrinter &printer : usbPrinters()) {
                data.push_back({{"type", "usb"},
                                {"target", printer.posTarget().toStdString()},
                                {"label", printer.label.toStdString()}});
            }
            reply({{"data", std::move(data)}});
            return;
        }

        const QByteArray body = request.body();
        const BridgeDecoder::Request read = BridgeDecoder::readRequest(body);
        if (read.malformed)
            throw BadRequest{};

        if (method == Method::Post && path == "/print") {
            const auto printer = _usbByTarget(read.target);
            if (!printer) {
                reply({{"ok", false}, {"error", "printer yoxdur"}});
                return;
            }
            // Tested before contentMalformed, so an offline printer answers "offline" and journals
            // the refusal even when the content is bad.
            if (printer->mode == PrinterMode::offline || printer->mode == PrinterMode::error) {
                _record(*printer, QByteArray(), QStringLiteral("USB printer offline — çap rədd edildi"), false);
                reply({{"ok", false}, {"error", "offline"}});
                return;
            }
            // Broken content only matters for a print; /test and /cash-drawer/open use the body
            // for its target alone.
            if (read.contentMalformed)
                throw BadRequest{};
            _recordTicket(*printer, read.ticket, body.size(), true);
            reply({{"ok", true}});
            return;
        }
        const bool test = path == "/test";
        if (method == Method::Post && (test || path == "/cash-drawer/open")) {
            // The answer is ok whether or not a printer was found to record the ticket on.
            if (const auto printer = _usbByTarget(read.target))
                _recordTicket(*printer, test ? testReceipt() : drawerReceipt(), 0, true);
            reply({{"ok", true}});
            return;
        }
        reply({{"ok", false}, {"error", "yoxdur"}}, QHttpServerResponder::StatusCode::NotFound);
    } catch (...) {
        // A bad target or content type, malformed UTF-8 or a decoder failure.
        try {
            // An exception from this last attempt is swallowed too, so that none escapes into the
            // server's request handling.
            writeJsonReply(BridgeServer::responder(request, socket), socket, head, QByteArray(),
                           QHttpServerResponder::StatusCode::InternalServerError);
        } catch (...) {
        }
    }
}

