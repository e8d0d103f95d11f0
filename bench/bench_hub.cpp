#include "bench_support.h"
#include "net/control_api.h"
#include "decode/escpos_decoder.h"
#include "model/hex_dump.h"
#include "hub/printer_hub.h"
#include "hub/sample_ticket.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Below the ephemeral range: a client socket lingering in TIME_WAIT on one of
// these ports would otherwise keep a listener from binding it.
constexpr quint16 benchPort = 29100;
constexpr int printsPerRound = 512;

// The sample ticket from 1 or 32 clients at once, to a basic (0) or a
// faithful (1) printer; the faithful one decodes with its own lengths and
// listens for requests.
void hubPrints(benchmark::State &state)
{
    PrinterHub hub(PortPlan{benchPort, 29555});
    hub.init(state.range(1) ? PrinterProfile::faithful : PrinterProfile::basic);
    if (hub.printer(1)->mode != PrinterMode::online)
        return state.SkipWithError("the printer could not listen");
    const int inFlight = int(state.range(0));
    qint64 expected = 0;
    for (auto _ : state) {
        expected += printsPerRound;
        runRound(benchPort, inFlight, printsPerRound, [&] {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            return hub.printer(1)->ticketCount >= expected;
        });
    }
    if (hub.okJobs() != hub.jobCount())
        state.SkipWithError("a print failed");
    state.SetItemsProcessed(state.iterations() * printsPerRound);
}
BENCHMARK(hubPrints)->ArgsProduct({{1, 32}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// A POS asking a faithful printer for its status and waiting for the answer:
// on one open connection (1), or a connection per request as most clients do (0).
void statusRoundTrip(benchmark::State &state)
{
    PrinterHub hub(PortPlan{benchPort + 150, 29555});
    hub.init(PrinterProfile::faithful);
    if (hub.printer(1)->mode != PrinterMode::online)
        return state.SkipWithError("the printer could not listen");
    const bool keepOpen = state.range(0) != 0;
    constexpr int requests = 256;
    std::atomic<int> answered{0};
    std::atomic<bool> failed{false};
    quint32 round = 0;
    for (auto _ : state) {
        answered = 0;
        const quint32 source = (127u << 24) + 2 + (round++ % 250);
        std::thread client([&] {
            int fd = -1;
            for (int i = 0; i < requests && !failed; ++i) {
                if (fd < 0)
                    fd = connectLoopback(benchPort + 150, source);
                char reply = 0;
                if (fd < 0 || ::send(fd, "\x10\x04\x01", 3, MSG_NOSIGNAL) != 3 || ::recv(fd, &reply, 1, 0) != 1
                    || reply != 0x16) {
                    failed = true;
                    break;
                }
                ++answered;
                if (!keepOpen) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0)
                ::close(fd);
        });
        while (answered < requests && !failed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        client.join();
    }
    if (failed)
        state.SkipWithError("a request went unanswered");
    state.SetItemsProcessed(state.iterations() * requests);
    state.counters["seconds_per_request"] =
        benchmark::Counter(double(state.iterations() * requests), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(statusRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling: accept, read to the end, close; nothing decoded or recorded.
// Like the hub it reads at once, as the bytes often arrive with the connection.
class BareServer : public QTcpServer
{
public:
    int finished = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const int fd = int(descriptor);
        if (drained(fd))
            return;
        auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd, notifier] {
            if (!drained(fd))
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
        });
    }

private:
    // Reads what is there; closes and counts the connection at its end.
    bool drained(int fd)
    {
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        if (n < 0 && errno == EAGAIN)
            return false;
        ::close(fd);
        ++finished;
        return true;
    }
};

void bareAcceptReadClose(benchmark::State &state)
{
    BareServer server;
    server.setListenBacklogSize(SOMAXCONN); // as the hub's listeners, or SYNs get dropped
    if (!server.listen(QHostAddress::AnyIPv4, benchPort + 50))
        return state.SkipWithError("the server could not listen");
    const int inFlight = int(state.range(0));
    int expected = 0;
    for (auto _ : state) {
        expected += printsPerRound;
        runRound(benchPort + 50, inFlight, printsPerRound, [&] {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            return server.finished >= expected;
        });
    }
    state.SetItemsProcessed(state.iterations() * printsPerRound);
}
BENCHMARK(bareAcceptReadClose)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory a journal full of sample prints adds to the process.
void journalOf2000Prints(benchmark::State &state)
{
    for (auto _ : state) {
        PrinterHub hub(PortPlan{benchPort + 100, 29555});
        hub.init();
        if (hub.printer(1)->mode != PrinterMode::online)
            return state.SkipWithError("the printer could not listen");
        const qint64 before = residentKiB();
        // The prints arrive while the loop runs.
        runRound(benchPort + 100, 8, PrinterHub::maxJobs, [&] {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            return hub.jobCount() >= PrinterHub::maxJobs;
        });
        state.counters["rss_added_MB"] = double(residentKiB() - before) / 1024.0;
        // What the journal counts its entries to hold, as its budget does.
        state.counters["journal_MB"] = double(hub.journalMemory()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(journalOf2000Prints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// GET /api/journal?limit=100 with a full journal of sample prints, each with
// its bytes: the time of one page, and what 100 pages leave in memory.
void journalPage(benchmark::State &state)
{
    PrinterHub hub(PortPlan{benchPort + 200, 29556});
    hub.init();
    ControlApi api(&hub);
    if (!api.listen(29557))
        return state.SkipWithError("the API could not listen");
    const QByteArray sample = sampleTicketBytes(1, QTime(12, 0, 0));
    const TicketPtr ticket = EscPosDecoder::decode(sample);
    for (int i = 0; i < PrinterHub::maxJobs; ++i)
        hub.recordPrint(*hub.printer(1), ticket, sample.size(), sample.left(hexDumpBytes), true, std::nullopt,
                        sample);
    std::atomic<int> done{0};
    std::atomic<qint64> received{0};
    const auto fetch = [&](int pages) {
        return std::thread([&, pages] {
            for (int i = 0; i < pages; ++i) {
                const int fd = connectLoopback(29557);
                const char request[] = "GET /api/journal?limit=100 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
                ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                char buffer[65536];
                ssize_t n;
                while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    received += n;
                ::close(fd);
                ++done;
            }
        });
    };
    const auto serve = [&](int until) {
        while (done < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    {
        std::thread warm = fetch(5);
        serve(5);
        warm.join();
    }
    int target = done;
    for (auto _ : state) {
        target += 1;
        std::thread client = fetch(1);
        serve(target);
        client.join();
    }
    const qint64 before = residentKiB();
    target = done + 100;
    std::thread hundred = fetch(100);
    serve(target);
    hundred.join();
    state.counters["rss_after_100_pages_MB"] = double(residentKiB() - before) / 1024.0;
    state.counters["page_KB"] = double(received) / double(done) / 1024.0;
}
BENCHMARK(journalPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
