// The headless process as a CI pipeline runs it: LAN prints per second with
// every JSON line read from its standard output, and how soon the control
// API's event stream delivers a print after it was recorded.

#include "bench_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace {

constexpr quint16 lanPort = 29400;
constexpr quint16 apiPort = 29456;
constexpr int printsPerRound = 512;

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-15T20:45:13.123456+04:00" in microseconds since the epoch.
qint64 isoMicros(const std::string &text)
{
    const QString value = QString::fromStdString(text);
    const QDateTime seconds = QDateTime::fromString(value.left(19) + value.mid(26), Qt::ISODate);
    return seconds.toSecsSinceEpoch() * 1000000 + value.mid(20, 6).toLongLong();
}

// `quillet --headless` with one LAN printer.
class Headless : public HeadlessProcess
{
public:
    Headless()
        : HeadlessProcess(QUILLET_EXE, {"--no-defaults", "--printer=lan:Bench", "--lan-port=" + std::to_string(lanPort),
                                        "--api=" + std::to_string(apiPort), "--bridge-port=29455"},
                          apiPort)
    {
    }
};

void headlessLanPrints(benchmark::State &state)
{
    Headless quillet;
    if (!quillet.ready())
        return state.SkipWithError("quillet --headless did not start");
    const int inFlight = int(state.range(0));
    qint64 expected = 0;
    for (auto _ : state) {
        expected += printsPerRound;
        runRound(lanPort, inFlight, printsPerRound, [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return quillet.lines >= expected;
        });
    }
    state.SetItemsProcessed(state.iterations() * printsPerRound);
}
BENCHMARK(headlessLanPrints)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// One print at a time; each iteration waits for its event on the stream.
void eventStreamLatency(benchmark::State &state)
{
    Headless quillet;
    if (!quillet.ready())
        return state.SkipWithError("quillet --headless did not start");
    const int stream = connectLoopback(apiPort);
    const std::string subscribe = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(stream, subscribe.data(), subscribe.size(), MSG_NOSIGNAL);
    std::string buffer;
    // The next complete event's data line that follows `event: <name>`.
    const auto nextData = [&](const std::string &name) -> std::string {
        for (;;) {
            const size_t at = buffer.find("event: " + name + "\ndata: ");
            const size_t end = at == std::string::npos ? at : buffer.find("\n\n", at);
            if (end != std::string::npos) {
                const size_t data = at + name.size() + 14;
                std::string out = buffer.substr(data, end - data);
                buffer.erase(0, end + 2);
                return out;
            }
            char chunk[65536];
            const ssize_t n = ::recv(stream, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            buffer.append(chunk, size_t(n));
        }
    };
    if (nextData("ready").empty())
        return state.SkipWithError("the event stream did not open");

    const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
    std::vector<double> afterRecord;
    std::vector<double> afterClose;
    for (auto _ : state) {
        printOnce(lanPort, ticket, (127u << 24) + 2 + quint32(afterRecord.size() / 20000));
        const qint64 closed = nowMicros();
        const std::string data = nextData("job");
        const qint64 received = nowMicros();
        if (data.empty())
            return state.SkipWithError("the stream ended");
        const auto entry = nlohmann::json::parse(data);
        afterRecord.push_back(double(received - isoMicros(entry["time"].get<std::string>())));
        afterClose.push_back(double(received - closed));
    }
    ::close(stream);
    const auto percentile = [](std::vector<double> values, double p) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    };
    state.counters["record_to_event_p50_us"] = percentile(afterRecord, 0.5);
    state.counters["record_to_event_p99_us"] = percentile(afterRecord, 0.99);
    state.counters["record_to_event_max_us"] = percentile(afterRecord, 1.0);
    state.counters["close_to_event_p99_us"] = percentile(afterClose, 0.99);
}
BENCHMARK(eventStreamLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
