#include "discovery/discovery.h"

#include "decode/bridge_decoder.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>

#ifdef QUILLET_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

constexpr int hostCount = 254;

// One scan: its batches run one after the other, each as long as its slowest probe.
struct LanScan : std::enable_shared_from_this<LanScan>
{
    QObject *context;
    QString prefix;
    quint16 port;
    std::function<void(double, int)> onProgress;
    Discovery::Found done;
    QList<DiscoveredPrinter> found;
    int finished = 0;
    int outstanding = 0;

    void startBatch(int first)
    {
        const int last = std::min(first + Discovery::probeBatch - 1, hostCount);
        outstanding = last - first + 1;
        for (int host = first; host <= last; ++host)
            probe(host, last);
    }

    void probe(int host, int batchLast)
    {
        auto *socket = new QTcpSocket(context);
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        const QString address = prefix + u'.' + QString::number(host);
        auto self = shared_from_this();
        auto ended = std::make_shared<bool>(false);
        auto end = [self, socket, address, batchLast, ended](bool open) {
            if (std::exchange(*ended, true))
                return;
            // Nothing is sent: a printer that accepts the connection is all we learn.
            if (open) {
                self->found.append(DiscoveredPrinter(QStringLiteral("lan"),
                                                     QStringLiteral("%1:%2").arg(address).arg(self->port),
                                                     QStringLiteral("Şəbəkə printeri (TCP %1 açıq)").arg(self->port),
                                                     std::nullopt));
            }
            socket->abort();
            socket->deleteLater();
            ++self->finished;
            if (--self->outstanding == 0)
                self->batchDone(batchLast);
        };
        QObject::connect(socket, &QTcpSocket::connected, socket, [end] { end(true); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [end] { end(false); });
        QObject::connect(timeout, &QTimer::timeout, socket, [end] { end(false); });
        timeout->start(Discovery::probeTimeoutMs);
        socket->connectToHost(address, port);
    }

    void batchDone(int batchLast)
    {
        onProgress(double(finished) / hostCount, int(found.size()));
        if (batchLast < hostCount) {
            // From the event loop, so the probes' sockets are gone first.
            auto self = shared_from_this();
            QTimer::singleShot(0, context, [self, batchLast] { self->startBatch(batchLast + 1); });
            return;
        }
        std::sort(found.begin(), found.end(),
                  [](const DiscoveredPrinter &a, const DiscoveredPrinter &b) { return a.name() < b.name(); });
        done(found);
    }
};

} // namespace

std::optional<QString> Discovery::localIpFrom(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !address.isLinkLocal())
            return address.toString();
    }
    return std::nullopt;
}

std::optional<QString> Discovery::localIp()
{
    QList<QHostAddress> addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            addresses.append(entry.ip());
    }
    return localIpFrom(addresses);
}

void Discovery::scanLan(QObject *context, const LanScanSource &source, std::function<void(double, int)> onProgress,
                        Found done)
{
    const std::optional<QString> local = source.localAddress ? source.localAddress() : std::nullopt;
    const QStringList parts = local ? local->split(u'.') : QStringList();
    if (parts.size() != 4) {
        done({});
        return;
    }
    auto scan = std::make_shared<LanScan>();
    scan->context = context;
    scan->prefix = parts.mid(0, 3).join(u'.');
    scan->port = source.port;
    scan->onProgress = std::move(onProgress);
    scan->done = std::move(done);
    scan->startBatch(1);
}

namespace {

// The same rule for every source: a port that names USB is a USB printer.
DiscoveredPrinter installedPrinter(const QString &name, const QString &port, const QString &driver)
{
    return DiscoveredPrinter(port.toUpper().contains(u"USB") ? QStringLiteral("usb") : QStringLiteral("system"), name,
                             QStringLiteral("Port: ") + (port.isEmpty() ? QStringLiteral("—") : port),
                             driver.isEmpty() ? std::nullopt : std::optional<QString>(driver));
}

void listWithPowershell(QObject *context, Discovery::Listed done);
void listWithCups(QObject *context, std::function<QList<Discovery::CupsDestination>()> read, Discovery::Listed done);

} // namespace

Discovery::SystemListingSource::Kind Discovery::defaultListingKind()
{
#if defined(Q_OS_WIN)
    return SystemListingSource::Kind::powershell;
#elif defined(QUILLET_HAVE_CUPS)
    return SystemListingSource::Kind::cups;
#else
    return SystemListingSource::Kind::none;
#endif
}

QList<Discovery::CupsDestination> Discovery::readCupsDestinations()
{
    QList<CupsDestination> out;
#ifdef QUILLET_HAVE_CUPS
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        const cups_dest_t &dest = dests[i];
        const auto option = [&](const char *name) {
            return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
        };
        QString name = QString::fromUtf8(dest.name);
        if (dest.instance)
            name += u'/' + QString::fromUtf8(dest.instance);
        out.append({name, option("printer-make-and-model"), option("device-uri"),
                    option("printer-is-shared") == u"true"});
    }
    cupsFreeDests(count, dests);
#endif
    return out;
}

QList<DiscoveredPrinter> Discovery::fromCups(const QList<CupsDestination> &destinations)
{
    QList<DiscoveredPrinter> printers;
    for (const CupsDestination &destination : destinations)
        printers.append(installedPrinter(destination.name, destination.deviceUri, destination.makeAndModel));
    return printers;
}

QList<DiscoveredPrinter> Discovery::parseSystemPrinters(const QString &output)
{
    const QByteArray text = output.trimmed().toUtf8();
    if (text.isEmpty())
        return {};
    const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return {};
    const nlohmann::json elements = parsed.is_array() ? parsed : nlohmann::json::array({parsed});

    const auto field = [](const nlohmann::json &object, const char *key) {
        const auto it = object.find(key);
        return it == object.end() ? QString() : BridgeDecoder::textOf(*it);
    };
    QList<DiscoveredPrinter> printers;
    for (const nlohmann::json &element : elements) {
        if (!element.is_object())
            continue;
        printers.append(installedPrinter(field(element, "Name"), field(element, "PortName"), field(element, "DriverName")));
    }
    return printers;
}

void Discovery::listSystemPrinters(QObject *context, const SystemListingSource &source, Listed done)
{
    switch (source.kind) {
    case SystemListingSource::Kind::powershell:
        listWithPowershell(context, std::move(done));
        return;
    case SystemListingSource::Kind::cups:
        listWithCups(context, source.cupsDestinations, std::move(done));
        return;
    case SystemListingSource::Kind::none:
        break;
    }
    // Answered on the next turn of the loop, like the other sources.
    QTimer::singleShot(0, context, [done] { done(std::nullopt); });
}

namespace {

// cupsGetDests2 may wait on the CUPS server; it runs on a thread of its own
// and the list comes back to the context's loop.
void listWithCups(QObject *context, std::function<QList<Discovery::CupsDestination>()> read, Discovery::Listed done)
{
    auto result = std::make_shared<QList<Discovery::CupsDestination>>();
    QThread *thread = QThread::create([read, result] { *result = read(); });
    QObject::connect(thread, &QThread::finished, context, [thread, result, done] {
        thread->deleteLater();
        done(Discovery::fromCups(*result));
    });
    thread->start();
}

void listWithPowershell(QObject *context, Discovery::Listed done)
{
    auto *process = new QProcess(context);
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::System);
    auto output = std::make_shared<QString>();
    auto ended = std::make_shared<bool>(false);
    enum class End { ran, failed, missing };
    auto end = [process, done, output, ended](End how) {
        if (*ended)
            return;
        *ended = true;
        process->deleteLater();
        // The command prints an array even of no printers ("[]"): a PowerShell
        // that ran and said nothing is a stand-in that cannot list (Wine's).
        if (how == End::missing || (how == End::ran && output->trimmed().isEmpty()))
            done(std::nullopt);
        else
            done(how == End::ran ? Discovery::parseSystemPrinters(*output) : QList<DiscoveredPrinter>{});
    };
    // Every signal is connected before start(): a missing program reports
    // FailedToStart and never finished().
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, decoder, output] { output->append(decoder->decode(process->readAllStandardOutput())); });
    QObject::connect(process, &QProcess::finished, process, [process, decoder, output, end] {
        output->append(decoder->decode(process->readAllStandardOutput()));
        end(End::ran);
    });
    // A PowerShell that cannot start is missing (not every Windows, and no
    // Wine, has one): the system has no listing.
    QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(End::missing);
    });
    QTimer::singleShot(Discovery::listingTimeoutMs, process, [process, end] {
        process->kill();
        end(End::failed);
    });
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QStringLiteral("powershell"),
                   {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                    QStringLiteral("ConvertTo-Json -Compress -InputObject "
                                   "@(Get-Printer | Select-Object Name,DriverName,PortName,Shared)")});
}

} // namespace
