#include "session.h"

#include "net/control_api.h"
#include "model/diagnostics.h"
#include "line_writer.h"
#include "hub/printer_hub.h"
#include "render/receipt_renderer.h"
#include "model/ticket_json.h"
#include "platform/platform.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// The address mode first, so that the defaults already get its addresses,
// then the default printers, then the printers asked for. Returns the hub's
// message when a printer cannot be made.
QString setUpHub(PrinterHub &hub, const StartOptions &options)
{
    if (options.addressMode)
        hub.setAddressMode(*options.addressMode);
    if (options.defaults)
        hub.init(options.profile);
    for (const StartupPrinter &printer : options.printers) {
        const QString error = hub.createPrinter(printer.label, printer.paperMm, printer.type, options.profile);
        if (!error.isNull())
            return error;
    }
    for (const FakePrinter &printer : hub.printers()) {
        if (!options.codePage.isEmpty())
            hub.setCodePage(printer.id, options.codePage);
        hub.setEmulation(printer.id, options.emulation);
    }
    return QString();
}

} // namespace

bool startServing(PrinterHub &hub, ControlApi &api, const StartOptions &options)
{
    if (const QString error = setUpHub(hub, options); !error.isNull()) {
        writeLine(stderr, QStringLiteral("quillet: %1").arg(error).toStdString());
        return false;
    }
    api.setReceiptPicture([](const PrintJob &job, qint64 paperMm) { return receiptPng(*job.ticket(), paperMm); });
    if (options.apiPort && !api.listen(*options.apiPort)) {
        writeLine(stderr, QStringLiteral("quillet: the control API cannot listen on 127.0.0.1:%1: %2")
                              .arg(*options.apiPort)
                              .arg(api.errorString())
                              .toStdString());
        return false;
    }
    // Every listener closes as the loop ends.
    platform::quitOnTerminationRequest([] { QCoreApplication::quit(); });
    return true;
}

int runHeadless(const StartOptions &options)
{
    setDiagnosticStream(stderr);
    LineWriter output(stdout, size_t(options.outputBufferMiB) << 20);
    PrinterHub hub(options.ports);
    // The API first: its event stream then hears of each entry before the
    // line is made, so a client waiting on the stream is not kept waiting
    // behind standard output.
    ControlApi api(&hub);
    // The entry's JSON is made on the writer's thread: for a print of 32 MiB
    // that takes a moment that the event loop keeps for the other prints. The
    // entry is immutable and its strings are shared safely across threads.
    const bool raw = options.raw;
    QObject::connect(&hub, &PrinterHub::jobRecorded, &hub, [&output, raw](const PrintJob &job) {
        // The bytes only when asked for: they would double a line's size.
        // The line is made and written in pieces: whole, a large entry's
        // would be a copy several times the size of the print.
        output.write(
            [job, raw](const LineWriter::Emit &emit) {
                JsonWriter out(emit, size_t(64) << 10);
                writeJob(out, job, raw);
                return out.finish();
            },
            jobJsonSize(job, raw));
    });
    if (!startServing(hub, api, options))
        return 1;

    QString banner = QStringLiteral("Quillet headless: control API at http://127.0.0.1:%1/api/, "
                                    "one JSON line per print on stdout; Ctrl+C ends.\n")
                         .arg(*options.apiPort);
    for (const FakePrinter &printer : hub.printers()) {
        banner += QStringLiteral("  %1  %2  %3  %4%5\n")
                      .arg(printer.id, 2)
                      .arg(printer.posTarget(), -24)
                      .arg(toText(printer.mode), -7)
                      .arg(printer.label, printer.faithful() ? QStringLiteral("  (faithful)") : QString());
    }
    if (hub.usbPrinterCount() > 0)
        banner += QStringLiteral("  bridge: %1\n").arg(hub.bridgeStatus());
    std::fputs(banner.toUtf8().constData(), stderr);
    std::fflush(stderr);
    return QCoreApplication::exec();
}
