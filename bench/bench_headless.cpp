// The headless process as a CI pipeline runs it: LAN prints per second with
// every JSON line read from its standard output, and how soon the control
// API's event stream delivers a print after it was recorded.

#include "bench_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <netinet/tcp.h>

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
    explicit Headless(Reading reading = Reading::thread)
        : HeadlessProcess(quilletExe(), {"--no-defaults", "--printer=lan:Bench", "--lan-port=" + std::to_string(lanPort),
                                        "--api=" + std::to_string(apiPort), "--bridge-port=29455"},
                          apiPort, reading)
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
    state.counters["close_to_event_p50_us"] = percentile(afterClose, 0.5);
    state.counters["close_to_event_p99_us"] = percentile(afterClose, 0.99);
}
BENCHMARK(eventStreamLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline of the stream's latency: a bare server thread that reads each
// print's connection to its end and then writes a short event on a stream
// that stays open, as the event stream does; timed from the sender's close
// to the event's arrival.
void bareCloseToEvent(benchmark::State &state)
{
    const int prints = listenLoopback(lanPort + 20);
    const int events = listenLoopback(lanPort + 21);
    if (prints < 0 || events < 0)
        return state.SkipWithError("the bare server could not listen");
    std::thread server([&] {
        const int stream = ::accept(events, nullptr, nullptr);
        const int noDelay = 1;
        ::setsockopt(stream, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        for (;;) {
            const int fd = ::accept(prints, nullptr, nullptr);
            if (fd < 0)
                break;
            char chunk[65536];
            while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
            }
            ::close(fd);
            const char event[] = "event: job\ndata: {}\n\n";
            ::send(stream, event, sizeof event - 1, MSG_NOSIGNAL);
        }
        ::close(stream);
    });
    const int stream = connectLoopback(lanPort + 21);
    const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
    std::vector<double> afterClose;
    for (auto _ : state) {
        printOnce(lanPort + 20, ticket, (127u << 24) + 2 + quint32(afterClose.size() / 20000));
        const qint64 closed = nowMicros();
        char chunk[256];
        if (::recv(stream, chunk, sizeof chunk, 0) <= 0)
            break;
        afterClose.push_back(double(nowMicros() - closed));
    }
    ::shutdown(prints, SHUT_RDWR);
    ::close(prints);
    server.join();
    ::close(stream);
    ::close(events);
    std::sort(afterClose.begin(), afterClose.end());
    if (!afterClose.empty()) {
        state.counters["close_to_event_p50_us"] = afterClose[afterClose.size() / 2];
        state.counters["close_to_event_p99_us"] = afterClose[std::min(afterClose.size() - 1, afterClose.size() * 99 / 100)];
    }
}
BENCHMARK(bareCloseToEvent)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A large print: 0 an 8 MiB GS v 0 picture (512 bytes × 16384 rows), 1 about
// 1 MiB of receipt text lines.
QByteArray largePrint(int kind)
{
    if (kind == 0) {
        QByteArray out = QByteArray::fromHex("1b401d763000") + QByteArray::fromHex("0002") + QByteArray::fromHex("0040");
        out += QByteArray(512 * 16384, '\x5a');
        return out + QByteArray::fromHex("1d5601");
    }
    QByteArray out = QByteArray::fromHex("1b40");
    for (int i = 0; out.size() < (1 << 20); ++i)
        out += "Item " + QByteArray::number(i) + " x Tike kabab with ayran      12.50\n";
    return out + QByteArray::fromHex("1d5601");
}

// The same print end to end through the headless process: sent over TCP, its
// JSON line read whole from standard output; the journal is emptied between
// prints, so each one finds the process as it was. The first prints of a
// fresh process also take its memory from the system (on a virtual machine a
// page fault costs more than the print's own work): they are timed apart, as
// the first print, and the rate is the one of the prints that follow. Peak
// memory is read after the first print, against the idle size.
void headlessLargePrint(benchmark::State &state)
{
    // The line is read where it is waited for, as the bare relay's output is.
    Headless quillet(Headless::Reading::byWaiters);
    if (!quillet.ready())
        return state.SkipWithError("quillet --headless did not start");
    const QByteArray print = largePrint(int(state.range(0)));
    const qint64 idleKiB = quillet.memoryKiB("VmRSS");
    qint64 expected = 0;
    const auto printAndWait = [&] {
        printOnce(lanPort, print);
        return quillet.waitForLines(++expected);
    };
    const auto clear = [&] {
        const int api = connectLoopback(apiPort);
        // A change must say it is JSON, or the API refuses it (and the
        // journal would keep every print).
        const std::string request = "DELETE /api/journal HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/json\r\nConnection: close\r\n\r\n";
        ::send(api, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(api, chunk, sizeof chunk, 0)) > 0;)
            reply.append(chunk, size_t(n));
        ::close(api);
        return reply.compare(0, 12, "HTTP/1.1 200") == 0;
    };
    QElapsedTimer first;
    first.start();
    if (!printAndWait())
        return state.SkipWithError("no line came");
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    const qint64 peakKiB = quillet.memoryKiB("VmHWM");
    for (int warm = 0; warm < 3; ++warm) {
        if (!clear())
            return state.SkipWithError("the journal was not emptied");
        if (!printAndWait())
            return state.SkipWithError("no line came");
    }
    if (!clear())
        return state.SkipWithError("the journal was not emptied");
    for (auto _ : state) {
        if (!printAndWait())
            return state.SkipWithError("no line came");
        state.PauseTiming();
        const bool cleared = clear();
        state.ResumeTiming();
        if (!cleared)
            return state.SkipWithError("the journal was not emptied");
    }
    state.SetBytesProcessed(state.iterations() * print.size());
    state.counters["first_print_ms"] = firstMs;
    state.counters["idle_MiB"] = double(idleKiB) / 1024;
    state.counters["peak_MiB"] = double(peakKiB) / 1024;
    state.counters["peak_over_print"] = double(peakKiB - idleKiB) * 1024 / double(print.size());
}
BENCHMARK(headlessLargePrint)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: a bare server in a thread of its own that takes the print
// over TCP into a fresh buffer and writes it to a pipe, which is read here as
// the process's output is read above.
void bareLargeRelay(benchmark::State &state)
{
    const QByteArray print = largePrint(int(state.range(0)));
    const int listener = listenLoopback(lanPort + 10);
    int out[2];
    if (listener < 0 || ::pipe(out) != 0)
        return state.SkipWithError("the bare server could not listen");
    std::thread server([&] {
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string bytes;
            char chunk[65536];
            ssize_t n;
            while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
                bytes.append(chunk, size_t(n));
            ::close(fd);
            for (size_t sent = 0; sent < bytes.size();) {
                const ssize_t w = ::write(out[1], bytes.data() + sent, bytes.size() - sent);
                if (w <= 0)
                    return;
                sent += size_t(w);
            }
        }
    });
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        printOnce(lanPort + 10, print);
        for (qsizetype got = 0; got < print.size();)
            got += ::read(out[0], buffer.data(), buffer.size());
    }
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    server.join();
    ::close(out[0]);
    ::close(out[1]);
    state.SetBytesProcessed(state.iterations() * print.size());
}
BENCHMARK(bareLargeRelay)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
