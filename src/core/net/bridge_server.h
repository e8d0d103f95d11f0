#pragma once

#include "models.h"

#include <QAbstractHttpServer>

#include <optional>

class GuardedHttpListener;
class PrinterHub;
struct HttpHead;

// The USB bridge: the HTTP service on the bridge port through which a POS
// prints to the USB fake printers, as it would to the maker's print service.
// It decodes each request's JSON receipt itself and hands the print to the hub.
class BridgeServer : public QAbstractHttpServer
{
public:
    explicit BridgeServer(PrinterHub *hub, QObject *parent = nullptr);

    // Listens on every IPv4 address; false with errorString() when that fails.
    bool listen(quint16 port);
    QString errorString() const { return m_error; }

    // Stops listening and cuts every open connection.
    void cutAll();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    void route(const QHttpServerRequest &request, const HttpHead &head, QTcpSocket *socket);
    // The printer a target names ("usb:fake:3"), else the first USB printer.
    std::optional<FakePrinter> printerFor(const std::optional<QString> &target) const;

    PrinterHub *m_hub;
    GuardedHttpListener *m_listener;
    QString m_error;
};
