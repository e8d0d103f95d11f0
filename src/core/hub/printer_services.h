#pragma once

#include "model/models.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PrinterHub;

// What serves the hub's printers on the network: a listener for each LAN
// printer and the bridge for the USB ones. The hub keeps the state and says
// what should run; the services, made in net/, own the sockets. A failure
// is written as a diagnostic line by the services and returned as text.
class PrinterServices
{
public:
    virtual ~PrinterServices() = default;

    // Opens the printer's listener at its host and port; why it could not,
    // when it could not.
    virtual std::optional<QString> startLan(const std::shared_ptr<FakePrinter> &printer) = 0;
    // Closes printer `id`'s listener, if it has one; its connections go on.
    virtual void stopLan(qint64 id) = 0;
    virtual int openLanConnections() const = 0;

    // Opens the bridge on `port`; false when it could not.
    virtual bool startBridge(quint16 port) = 0;
    // Closes the bridge and cuts its connections.
    virtual void stopBridge() = 0;
    virtual bool bridgeRunning() const = 0;

    // Sends `bytes` over TCP to host:port, exactly as a POS would, so that
    // the listener there records what arrives; `unreachable` runs when the
    // address refuses, errs or does not answer in time.
    virtual void send(const QString &host, quint16 port, QByteArray bytes, std::function<void()> unreachable) = 0;
};

// The services of `hub`, whose sockets are the hub's children. Made by net/.
std::unique_ptr<PrinterServices> makePrinterServices(PrinterHub *hub);
