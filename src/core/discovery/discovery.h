#pragma once

#include "model/models.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Finding real printers: the scan of the local /24 network for port 9100 and
// the listing of the printers installed in the operating system. Stateless;
// the hub keeps the results.
class Discovery
{
public:
    Discovery() = delete;

    // Where the LAN scan starts from: the local address whose /24 is probed,
    // and the probed port. Tests give a loopback address so that no probe
    // leaves the machine.
    struct LanScanSource
    {
        std::function<std::optional<QString>()> localAddress = [] { return localIp(); };
        quint16 port = 9100;
    };

    // One installed printer as CUPS describes it.
    struct CupsDestination
    {
        QString name;
        QString makeAndModel; // the driver
        QString deviceUri;    // the port: usb://…, socket://…, ipp://…
        bool shared = false;
    };

    // Where the system listing comes from: PowerShell on Windows, CUPS on
    // Linux and macOS when built with libcups, nothing elsewhere. Tests
    // choose the kind and give the CUPS destinations themselves.
    struct SystemListingSource
    {
        enum class Kind { none, powershell, cups };
        Kind kind = defaultListingKind();
        std::function<QList<CupsDestination>()> cupsDestinations = [] { return readCupsDestinations(); };
    };

    static SystemListingSource::Kind defaultListingKind();
    // The local CUPS server's destinations; blocking, and empty when there is
    // no server or no libcups.
    static QList<CupsDestination> readCupsDestinations();

    static constexpr int probeBatch = 32;
    static constexpr int probeTimeoutMs = 350;
    // PowerShell is given this long before the listing gives up on it.
    static constexpr int listingTimeoutMs = 20000;

    // The machine's first IPv4 address that is neither loopback nor link-local,
    // as dotted text; nothing when there is none.
    static std::optional<QString> localIp();
    // The same choice made from a list of addresses, in the system's order.
    static std::optional<QString> localIpFrom(const QList<QHostAddress> &addresses);

    using Found = std::function<void(QList<DiscoveredPrinter>)>;

    // Probes hosts 1 to 254 of the source's /24 in batches of 32, reporting
    // progress (0 to 1) and the hits so far after each batch; `done` gets the
    // hits sorted by name. Runs on the event loop of `context`.
    static void scanLan(QObject *context, const LanScanSource &source,
                        std::function<void(double progress, int found)> onProgress, Found done);

    // Lists the installed printers from the source; a failure gives an empty
    // list, and nothing (no list at all) where the system has no way to
    // list them: a source of no kind, PowerShell missing, or one that said
    // nothing (Wine's stand-in). CUPS is asked off the event loop.
    using Listed = std::function<void(std::optional<QList<DiscoveredPrinter>>)>;
    static void listSystemPrinters(QObject *context, const SystemListingSource &source, Listed done);

    // The printers in PowerShell's JSON output: one object or an array of them.
    static QList<DiscoveredPrinter> parseSystemPrinters(const QString &output);
    // CUPS destinations in the same shape, in the order given.
    static QList<DiscoveredPrinter> fromCups(const QList<CupsDestination> &destinations);
};
