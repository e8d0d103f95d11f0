#include "bench_support.h"
#include "printer_hub.h"
#include "sample_ticket.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Below the ephemeral range: a client socket lingering in TIME_WAIT on one of
// these ports would otherwise keep a listener from binding it.
constexpr quint16 benchPort = 29100;
constexpr int printsPerRound = 512;

// A POS: connect, write one sample ticket, close. Thousands of these per
// second leave as many TIME_WAIT entries behind, so every round connects from
// another loopback source address to keep the ephemeral ports from running out.
void printOnce(quint16 port, const QByteArray &ticket, quint32 source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int noPort = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source);
    ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        ::send(fd, ticket.constData(), size_t(ticket.size()), MSG_NOSIGNAL);
    ::close(fd);
}

// Sends `total` prints from `inFlight` client threads while the calling thread
// runs the event loop until `done` says every print has arrived.
template<typename Done>
void runRound(quint16 port, int inFlight, int total, Done done)
{
    static quint32 round = 0;
    const quint32 source = (127u << 24) + 2 + (round++ % 250); // 127.0.0.2 … 127.0.0.251
    const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
    std::vector<std::thread> clients;
    for (int c = 0; c < inFlight; ++c) {
        clients.emplace_back([=] {
            for (int i = c; i < total; i += inFlight)
                printOnce(port, ticket, source);
        });
    }
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (std::thread &client : clients)
        client.join();
}

void hubPrints(benchmark::State &state)
{
    PrinterHub hub(PortPlan{benchPort, 29555});
    hub.init();
    if (hub.printer(1)->mode != PrinterMode::online)
        return state.SkipWithError("the printer could not listen");
    const int inFlight = int(state.range(0));
    qint64 expected = 0;
    for (auto _ : state) {
        expected += printsPerRound;
        runRound(benchPort, inFlight, printsPerRound, [&] { return hub.printer(1)->ticketCount >= expected; });
    }
    if (hub.okJobs() != hub.jobCount())
        state.SkipWithError("a print failed");
    state.SetItemsProcessed(state.iterations() * printsPerRound);
}
BENCHMARK(hubPrints)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        runRound(benchPort + 50, inFlight, printsPerRound, [&] { return server.finished >= expected; });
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
        runRound(benchPort + 100, 8, PrinterHub::maxJobs, [&] { return hub.jobCount() >= PrinterHub::maxJobs; });
        state.counters["rss_added_MB"] = double(residentKiB() - before) / 1024.0;
    }
}
BENCHMARK(journalOf2000Prints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
