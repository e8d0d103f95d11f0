// The USB bridge: the HTTP service on the bridge port through which a POS
// prints to the USB fake printers, as it would to the maker's print service.

#include "bridge_decoder.h"
#include "printer_hub.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>

#include <sys/socket.h>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr qint64 maxBodyBytes = qint64(16) << 20;
// Room for the request line and headers on top of the body.
constexpr qint64 maxRequestBytes = maxBodyBytes + (qint64(64) << 10);
constexpr int idleTimeoutMs = 30000;
constexpr int maxConnections = 256;
constexpr int acceptBatch = 30;

const QByteArray jsonType = QByteArrayLiteral("application/json; charset=utf-8");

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

// `target`: a string, absent or null; any other type fails the request.
std::optional<QString> targetOf(const json &object)
{
    const auto it = object.find("target");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw BadRequest{};
    return QString::fromStdString(it->get<std::string>());
}

// The content length a request announces in the bytes at hand, or -1.
qint64 announcedLength(const QByteArray &bytes)
{
    const qsizetype headersEnd = bytes.indexOf("\r\n\r\n");
    const QByteArray headers = (headersEnd < 0 ? bytes : bytes.left(headersEnd)).toLower();
    const qsizetype at = headers.indexOf("\ncontent-length:");
    if (at < 0)
        return -1;
    const qsizetype end = headers.indexOf('\r', at + 1);
    bool ok = false;
    const qint64 length = headers.mid(at + 16, end < 0 ? -1 : end - at - 16).trimmed().toLongLong(&ok);
    return ok ? length : -1;
}

} // namespace

// Per connection: the idle time-out and the bytes of the request in progress.
class BridgeConnection : public QObject
{
    Q_OBJECT // findChild() needs the class's own meta-object

public:
    explicit BridgeConnection(QTcpSocket *socket) : QObject(socket), m_socket(socket)
    {
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
        m_idle.start(idleTimeoutMs);
        // Connected before the HTTP server's own handler, so the size is known
        // before it buffers the bytes.
        connect(socket, &QTcpSocket::readyRead, this, [this] { received(); });
    }

    static BridgeConnection *of(QTcpSocket *socket)
    {
        return socket->findChild<BridgeConnection *>(QString(), Qt::FindDirectChildrenOnly);
    }

    void requestDone()
    {
        m_requestBytes = 0;
        m_idle.start(idleTimeoutMs);
    }

private:
    void received()
    {
        m_idle.start(idleTimeoutMs);
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        // The announced length is read only where a request begins; past that,
        // bytes of a body could look like a header. The count covers the rest.
        const bool startOfRequest = m_requestBytes == 0;
        m_requestBytes += fresh.size();
        if (m_requestBytes > maxRequestBytes || (startOfRequest && announcedLength(fresh) > maxBodyBytes))
            refuseTooLarge();
    }

    // Answered on the descriptor itself, and the connection is cut, so the
    // HTTP server never buffers the rest of the body.
    void refuseTooLarge()
    {
        const QByteArray body = QByteArrayLiteral(R"({"ok":false,"error":"sorğu çox böyükdür"})");
        const QByteArray response = QByteArrayLiteral("HTTP/1.1 413 Payload Too Large\r\nContent-Type: ") + jsonType
                                    + QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size())
                                    + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body;
        ::send(int(m_socket->socketDescriptor()), response.constData(), size_t(response.size()), MSG_NOSIGNAL);
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_socket->abort();
    }

    QTcpSocket *m_socket;
    QTimer m_idle;
    qint64 m_requestBytes = 0;
};

// The listening socket of the bridge: caps the open connections and gives
// each its BridgeConnection.
class BridgeListener : public QTcpServer
{
public:
    explicit BridgeListener(QObject *parent) : QTcpServer(parent) { setMaxPendingConnections(acceptBatch); }

    // Cuts every open connection at once.
    void cutAll()
    {
        for (QTcpSocket *socket : findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly))
            socket->abort();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new BridgeConnection(socket);
        if (++m_open == maxConnections)
            setAccepting(false);
        connect(socket, &QObject::destroyed, this, [this] {
            if (m_open-- == maxConnections)
                setAccepting(true);
        });
        addPendingConnection(socket);
    }

private:
    void setAccepting(bool accepting)
    {
        // As for the LAN listeners: a pending limit of 0 ends Qt's accept loop.
        setMaxPendingConnections(accepting ? acceptBatch : 0);
        if (accepting)
            resumeAccepting();
        else
            pauseAccepting();
    }

    int m_open = 0;
};

class BridgeServer : public QAbstractHttpServer
{
public:
    BridgeServer(PrinterHub *hub, BridgeListener *listener) : QAbstractHttpServer(hub), m_hub(hub), m_listener(listener)
    {
        listener->setParent(this);
        bind(listener);
    }

    void cutAll()
    {
        m_listener->close();
        m_listener->cutAll();
    }

    // Every reply is JSON, whatever its status.
    static void reply(QTcpSocket *socket, const QHttpServerRequest &request, const QByteArray &body,
                      QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok)
    {
        makeResponder(request, socket).write(body, jsonType, status);
    }

    static void reply(QTcpSocket *socket, const QHttpServerRequest &request, const ordered_json &body,
                      QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok)
    {
        reply(socket, request, QByteArray::fromStdString(body.dump()), status);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_hub->_handleBridge(request, socket);
        if (BridgeConnection *connection = BridgeConnection::of(socket))
            connection->requestDone();
        if (request.value("connection").toLower() == "close")
            socket->disconnectFromHost();
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    PrinterHub *m_hub;
    BridgeListener *m_listener;
};

void PrinterHub::_ensureBridge()
{
    if (m_bridge)
        return;
    // Binding completes before listen() returns, so no second start can begin
    // while one is under way.
    auto *listener = new BridgeListener(this);
    if (listener->listen(QHostAddress::AnyIPv4, m_plan.bridgePort)) {
        m_bridge = new BridgeServer(this, listener);
        m_bridgeStatus = QStringLiteral("Aktiv — :%1 (USB emulyasiyası)").arg(m_plan.bridgePort);
    } else {
        const QString error = listener->errorString();
        delete listener;
        m_bridgeStatus = QStringLiteral("Port %1 tutulub — real Spoolgate-i bağla ki, USB emulyasiyası işləsin")
                             .arg(m_plan.bridgePort);
        std::fputs(QStringLiteral("Bridge bind xətası: %1\n").arg(error).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
    notifyListeners();
}

void PrinterHub::_stopBridge()
{
    BridgeServer *bridge = std::exchange(m_bridge, nullptr);
    m_bridgeStatus = QStringLiteral("Deaktiv");
    if (!bridge)
        return;
    bridge->cutAll();
    bridge->deleteLater();
}

std::shared_ptr<FakePrinter> PrinterHub::_usbByTarget(const std::optional<QString> &target) const
{
    if (!target)
        return nullptr;
    const QString &text = *target;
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
        break;
    }
    for (const auto &[id, printer] : m_printersById) {
        if (printer->type == PrinterType::usb)
            return printer;
    }
    return nullptr;
}

void PrinterHub::_handleBridge(const QHttpServerRequest &request, QTcpSocket *socket)
{
    using Method = QHttpServerRequest::Method;
    const auto reply = [&](const ordered_json &body, QHttpServerResponder::StatusCode status =
                                                          QHttpServerResponder::StatusCode::Ok) {
        BridgeServer::reply(socket, request, body, status);
    };
    const QString path = request.url().path();
    const Method method = request.method();
    try {
        if (method == Method::Get && path == u"/health") {
            reply({{"status", "ok"}});
            return;
        }
        if (method == Method::Get && path == u"/printers") {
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
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body); // lazy: only taking the text decodes
        if (utf8.hasError())
            throw BadRequest{};
        json object = json::object();
        if (!text.isEmpty()) {
            json parsed = json::parse(body.begin(), body.end(), nullptr, false);
            if (parsed.is_object())
                object = std::move(parsed);
        }

        if (method == Method::Post && path == u"/print") {
            const auto printer = _usbByTarget(targetOf(object));
            if (!printer) {
                reply({{"ok", false}, {"error", "printer yoxdur"}});
                return;
            }
            if (printer->mode == PrinterMode::offline || printer->mode == PrinterMode::error) {
                _record(*printer, QByteArray(), QStringLiteral("USB printer offline — çap rədd edildi"), false);
                reply({{"ok", false}, {"error", "offline"}});
                return;
            }
            const auto content = object.find("content");
            json items = json::array();
            if (content != object.end() && !content->is_null()) {
                if (!content->is_array())
                    throw BadRequest{};
                items = std::move(*content);
            }
            const TicketPtr ticket = BridgeDecoder::decode(items);
            _recordTicket(*printer, ticket, body.size(), true);
            reply({{"ok", true}});
            return;
        }
        const bool test = path == u"/test";
        if (method == Method::Post && (test || path == u"/cash-drawer/open")) {
            if (const auto printer = _usbByTarget(targetOf(object)))
                _recordTicket(*printer, test ? testReceipt() : drawerReceipt(), 0, true);
            reply({{"ok", true}});
            return;
        }
        reply({{"ok", false}, {"error", "yoxdur"}}, QHttpServerResponder::StatusCode::NotFound);
    } catch (...) {
        // A bad target or content type, malformed UTF-8 or a decoder failure.
        try {
            BridgeServer::reply(socket, request, QByteArray(), QHttpServerResponder::StatusCode::InternalServerError);
        } catch (...) {
        }
    }
}

#include "bridge_server.moc"
