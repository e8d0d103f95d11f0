#include "bench_support.h"
#include "hub/printer_hub.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Below the ephemeral range, as in the other benchmarks.
constexpr quint16 bridgePort = 29655;
constexpr int requestsPerRound = 500;

std::string request(const std::string &method, const std::string &path, const std::string &body)
{
    std::string out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty())
        out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// One keep-alive client sending `count` requests one after the other, each
// waiting for its answer, as a POS does.
void client(const std::string &raw, int count, std::atomic<bool> &failed)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bridgePort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        failed = true;
        ::close(fd);
        return;
    }
    std::string in;
    for (int i = 0; i < count && !failed; ++i) {
        ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
        if (!readHttpResponse(fd, in))
            failed = true;
    }
    ::close(fd);
}

void runRounds(benchmark::State &state, const std::string &raw)
{
    for (auto _ : state) {
        std::atomic<bool> done = false;
        std::atomic<bool> failed = false;
        std::thread sender([&] {
            client(raw, requestsPerRound, failed);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sender.join();
        if (failed)
            return state.SkipWithError("a request failed");
    }
    state.SetItemsProcessed(state.iterations() * requestsPerRound);
}

PrinterHub &hub()
{
    static PrinterHub *hub = [] {
        auto *created = new PrinterHub(PortPlan{29600, bridgePort});
        created->createPrinter(QStringLiteral("USB"), 80, PrinterType::usb);
        return created;
    }();
    return *hub;
}

void bridgePrint(benchmark::State &state)
{
    if (!hub().bridgeRunning())
        return state.SkipWithError("the bridge could not listen");
    runRounds(state, request("POST", "/print", bridgeReceiptBody()));
}
BENCHMARK(bridgePrint)->Unit(benchmark::kMillisecond)->UseRealTime();

void bridgeHealth(benchmark::State &state)
{
    if (!hub().bridgeRunning())
        return state.SkipWithError("the bridge could not listen");
    runRounds(state, request("GET", "/health", std::string()));
}
BENCHMARK(bridgeHealth)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident size once 10,000 prints have gone through (the journal keeps 2000).
void residentAfter10000Prints(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 before = residentKiB();
        std::atomic<bool> done = false;
        std::atomic<bool> failed = false;
        std::thread sender([&] {
            client(request("POST", "/print", bridgeReceiptBody()), 10000, failed);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sender.join();
        state.counters["rss_MB"] = double(residentKiB()) / 1024.0;
        state.counters["rss_added_MB"] = double(residentKiB() - before) / 1024.0;
        state.counters["journal"] = hub().jobCount();
    }
}
BENCHMARK(residentAfter10000Prints)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
