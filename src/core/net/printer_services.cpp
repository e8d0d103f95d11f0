#include "hub/printer_services.h"

#include "hub/printer_hub.h"
#include "model/diagnostics.h"
#include "net/accept_control.h"
#include "net/bridge_server.h"
#include "net/lan_listener.h"
#include "net/test_print_client.h"

#include <map>

namespace {

class NetPrinterServices final : public PrinterServices
{
public:
    explicit NetPrinterServices(PrinterHub *hub)
        : m_hub(hub), m_connections(new LanConnectionPool(fittedConnectionCap(PrinterHub::maxOpenConnections, 16), hub))
    {
    }

    std::optional<QString> startLan(const std::shared_ptr<FakePrinter> &printer) override
    {
        auto *listener = new LanListener(m_hub, printer, m_connections, m_hub);
        if (listener->listen()) {
            m_listeners[printer->id] = listener;
            return std::nullopt;
        }
        diagnostic(QStringLiteral("LAN %1:%2 açıla bilmədi: %3")
                       .arg(printer->host)
                       .arg(printer->port)
                       .arg(listener->errorString()));
        const QString reason = listener->reason();
        delete listener;
        return reason;
    }

    void stopLan(qint64 id) override
    {
        const auto found = m_listeners.find(id);
        if (found == m_listeners.end())
            return;
        LanListener *listener = found->second;
        m_listeners.erase(found);
        // The listener may be inside its own accept loop (a drop-mode print
        // notifies from there), so it is closed now and deleted later.
        listener->close();
        listener->deleteLater();
    }

    int openLanConnections() const override { return m_connections->openCount(); }

    bool startBridge(quint16 port) override
    {
        auto *bridge = new BridgeServer(m_hub, m_hub);
        if (bridge->listen(port)) {
            m_bridge = bridge;
            return true;
        }
        diagnostic(QStringLiteral("Bridge bind xətası: %1").arg(bridge->errorString()));
        delete bridge;
        return false;
    }

    void stopBridge() override
    {
        BridgeServer *bridge = std::exchange(m_bridge, nullptr);
        if (!bridge)
            return;
        bridge->cutAll();
        bridge->deleteLater();
    }

    bool bridgeRunning() const override { return m_bridge != nullptr; }

    void send(const QString &host, quint16 port, QByteArray bytes, std::function<void()> unreachable) override
    {
        TestPrintClient::send(host, port, std::move(bytes), std::move(unreachable), m_hub);
    }

private:
    PrinterHub *m_hub;
    // The hub's children, like the listeners and the bridge: they go with it.
    LanConnectionPool *m_connections;
    std::map<qint64, LanListener *> m_listeners; // by printer id, while listening
    BridgeServer *m_bridge = nullptr;
};

} // namespace

std::unique_ptr<PrinterServices> makePrinterServices(PrinterHub *hub)
{
    return std::make_unique<NetPrinterServices>(hub);
}
