#pragma once

#include "model/models.h"

#include <QObject>

#include <optional>

class GuardedHttpListener;
class PrinterHub;
class QTcpSocket;
struct HttpHead;

// The USB bridge: the HTTP service on the bridge port through which a POS
// prints to the USB fake printers, as it would to the maker's print service.
// It decodes each request's JSON receipt itself and hands the print to the
// hub. Its guard frames each request and hands it over whole: the bridge
// needs nothing of a request but its method, path and body, so no HTTP
// server parses it a second time.
class BridgeServer : public QObject
{
public:
    explicit BridgeServer(PrinterHub *hub, QObject *parent = nullptr);

    // Listens on every IPv4 address; false with errorString() when that fails.
    bool listen(quint16 port);
    QString errorString() const { return m_error; }

    // Stops listening and cuts every open connection.
    void cutAll();

private:
    void route(const HttpHead &request, QTcpSocket *socket);
    // The printer a target names ("usb:fake:3"), else the first USB printer.
    std::optional<FakePrinter> printerFor(const std::optional<QString> &target) const;

    PrinterHub *m_hub;
    GuardedHttpListener *m_listener;
    QString m_error;
};
