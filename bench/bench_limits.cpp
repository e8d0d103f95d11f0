// Each road of the headless process against the machine's limit for it,
// measured in the same iteration so that the ratio survives a noisy machine:
// LAN prints against a bare epoll server that accepts, reads and closes;
// bridge requests against a bare keep-alive HTTP responder; the event stream
// under a blast against the same blast with nobody subscribed.

#include "bench_support.h"

#include <QCoreApplication>

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <unordered_map>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint16 lanPort = 29700;     // the headless printers: 29700 …
constexpr quint16 bareLanPort = 29730; // the bare server: 29730 …
constexpr quint16 bridgePort = 29755;
constexpr quint16 bareBridgePort = 29757;
constexpr quint16 apiPort = 29756;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A count one thread raises and others wait on, with a time limit so that a
// stalled server ends the benchmark with an error rather than hanging it.
class WaitableCount
{
public:
    void add(qint64 n)
    {
        {
            std::lock_guard lock(m_mutex);
            m_value += n;
        }
        m_changed.notify_all();
    }

    qint64 value()
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    bool waitFor(qint64 target, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_value >= target; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_value = 0;
};

// A single-threaded epoll server on its own thread; `Handler` says what a
// connection's readable bytes do. Listeners are tagged by their index, the
// stop event by -1, connections by their descriptor + 1000000.
template<typename Connection>
class EpollServer
{
public:
    EpollServer(quint16 firstPort, int ports)
    {
        m_epoll = ::epoll_create1(0);
        m_stop = ::eventfd(0, EFD_NONBLOCK);
        watch(m_stop, -1);
        for (int i = 0; i < ports; ++i) {
            const int fd = listenLoopback(quint16(firstPort + i), SOCK_NONBLOCK);
            if (fd < 0) {
                m_failed = true;
                break;
            }
            m_listeners.push_back(fd);
            watch(fd, i);
        }
        if (!m_failed)
            m_thread = std::thread([this] { run(); });
    }

    ~EpollServer()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
        if (m_thread.joinable())
            m_thread.join();
        for (auto &[fd, connection] : m_connections)
            ::close(fd);
        for (int fd : m_listeners)
            ::close(fd);
        ::close(m_stop);
        ::close(m_epoll);
    }

    bool listening() const { return !m_failed; }

    // The server thread's CPU time so far, in seconds.
    double cpuSeconds() const
    {
        const pid_t tid = m_tid;
        return tid > 0 ? statCpuSeconds(QStringLiteral("/proc/self/task/%1/stat").arg(tid)) : 0;
    }

    WaitableCount done; // what the connections count as finished

private:
    void watch(int fd, qint64 tag)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = quint64(tag);
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    void run()
    {
        m_tid = pid_t(::gettid());
        epoll_event events[256];
        for (;;) {
            const int n = ::epoll_wait(m_epoll, events, 256, -1);
            for (int i = 0; i < n; ++i) {
                const qint64 tag = qint64(events[i].data.u64);
                if (tag == -1)
                    return;
                if (tag < 1000000) {
                    int fd;
                    while ((fd = ::accept4(m_listeners[size_t(tag)], nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                        // Read at once: the bytes often come with the connection.
                        auto [at, added] = m_connections.try_emplace(fd);
                        if (!serve(fd, at->second))
                            watch(fd, fd + 1000000);
                    }
                } else {
                    const int fd = int(tag - 1000000);
                    const auto at = m_connections.find(fd);
                    if (at != m_connections.end())
                        serve(fd, at->second);
                }
            }
        }
    }

    // True when the connection ended and is closed.
    bool serve(int fd, Connection &connection)
    {
        const int finished = connection.readable(fd);
        if (finished > 0)
            done.add(finished);
        if (!connection.closed)
            return false;
        ::close(fd);
        m_connections.erase(fd);
        return true;
    }

    int m_epoll = -1;
    int m_stop = -1;
    bool m_failed = false;
    std::vector<int> m_listeners;
    std::unordered_map<int, Connection> m_connections;
    std::thread m_thread;
    std::atomic<pid_t> m_tid{0};
};

// The LAN limit: read to the end, count one print, close.
struct DrainConnection
{
    bool closed = false;

    int readable(int fd)
    {
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return 0;
        closed = true;
        return 1;
    }
};

// The bridge's limit: HTTP/1.1 keep-alive, each request with its
// Content-Length body read whole and answered with the bridge's short reply.
struct HttpConnection
{
    bool closed = false;
    std::string in;

    int readable(int fd)
    {
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            in.append(chunk, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            closed = true;
        int answered = 0;
        for (;;) {
            const size_t headersEnd = in.find("\r\n\r\n");
            if (headersEnd == std::string::npos)
                break;
            size_t length = 0;
            const size_t at = in.find("Content-Length: ");
            if (at < headersEnd)
                length = std::stoul(in.substr(at + 16, 12));
            if (in.size() < headersEnd + 4 + length)
                break;
            in.erase(0, headersEnd + 4 + length);
            static const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                             "Content-Length: 11\r\n\r\n{\"ok\":true}";
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ++answered;
        }
        return answered;
    }
};

// `quillet --headless` with `printers` printers of one type and every line of
// its output counted where a benchmark can wait for it.
class Quillet : public HeadlessProcess
{
public:
    Quillet(const char *type, int printers, Reading reading = Reading::byWaiters)
        : HeadlessProcess(quilletExe(), arguments(type, printers), apiPort, reading)
    {
    }

private:
    static std::vector<std::string> arguments(const char *type, int printers)
    {
        std::vector<std::string> out{"--no-defaults", "--lan-port=" + std::to_string(lanPort),
                                     "--api=" + std::to_string(apiPort),
                                     "--bridge-port=" + std::to_string(bridgePort)};
        for (int i = 0; i < printers; ++i)
            out.push_back(std::string("--printer=") + type + ":Bench " + std::to_string(i + 1));
        return out;
    }
};

// Runs the bare side and Quillet's one after the other, the bare one first
// in even rounds and second in odd ones, so that a machine growing busier or
// quieter over a run does not favour the side that always goes first.
// Returns {bare, quillet}.
template<typename Bare, typename Ours>
std::pair<double, double> inTurn(size_t round, Bare runBare, Ours runQuillet)
{
    if (round % 2 == 0) {
        const double bare = runBare();
        return {bare, runQuillet()};
    }
    const double ours = runQuillet();
    return {runBare(), ours};
}

// The middle of the rounds' ratios: a slow spell of this shared machine that
// falls on one side of one round moves it less than it moves the ratio of the
// sums, which is reported beside it.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Sends `total` sample prints round-robin over `ports` ports from `first`,
// never more than `inFlight` of them sent and not yet counted; one sender
// thread per 500 in flight, at least one. False when the count stalled.
bool sendWindowed(quint16 first, int ports, int inFlight, qint64 total, const std::function<qint64()> &counted,
                  const std::function<bool(qint64)> &waitFor)
{
    static std::atomic<quint32> sourceTurn{0};
    const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
    const qint64 base = counted();
    std::atomic<qint64> next{0};
    std::atomic<bool> stalled{false};
    const int senders = std::max(1, inFlight / 500);
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([&] {
            for (qint64 i; (i = next++) < total && !stalled;) {
                if (i - (counted() - base) >= inFlight && !waitFor(base + i - inFlight + 1)) {
                    stalled = true;
                    return;
                }
                // Each print from another loopback source, so TIME_WAIT
                // entries never run out of ephemeral ports.
                printOnce(quint16(first + i % ports), ticket, (127u << 24) + 2 + (sourceTurn++ % 250));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return !stalled && waitFor(base + total);
}

constexpr qint64 printsPerRound = 2000;

// LAN prints per second: range(0) in flight, range(1) printers (one port
// each), the headless process's line read for each against the bare server's close.
void lanAgainstBare(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    const int ports = int(state.range(1));
    Quillet quillet("lan", ports);
    EpollServer<DrainConnection> bare(bareLanPort, ports);
    if (!quillet.ready() || !bare.listening())
        return state.SkipWithError("a server did not start");
    double bareSeconds = 0;
    double quilletSeconds = 0;
    double bareCpu = 0;
    double loopCpu = 0;
    double processCpu = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto runBare = [&] {
            const auto start = Clock::now();
            const double bareBefore = bare.cpuSeconds();
            if (!sendWindowed(bareLanPort, ports, inFlight, printsPerRound, [&] { return bare.done.value(); },
                              [&](qint64 n) { return bare.done.waitFor(n); }))
                return -1.0;
            bareCpu += bare.cpuSeconds() - bareBefore;
            return secondsSince(start);
        };
        const auto runQuillet = [&] {
            const auto start = Clock::now();
            const double loopBefore = quillet.cpuSeconds(true);
            const double processBefore = quillet.cpuSeconds(false);
            if (!sendWindowed(lanPort, ports, inFlight, printsPerRound, [&] { return quillet.linesNow(); },
                              [&](qint64 n) { return quillet.waitForLines(n); }))
                return -1.0;
            loopCpu += quillet.cpuSeconds(true) - loopBefore;
            processCpu += quillet.cpuSeconds(false) - processBefore;
            return secondsSince(start);
        };
        const auto [b, q] = inTurn(ratios.size(), runBare, runQuillet);
        if (b < 0)
            return state.SkipWithError("the bare server stalled");
        if (q < 0)
            return state.SkipWithError("quillet stalled");
        bareSeconds += b;
        quilletSeconds += q;
        ratios.push_back(b / q);
    }
    const double prints = double(state.iterations() * printsPerRound);
    // What a print costs the bare server's thread, the event loop and the
    // whole process (in µs of CPU; the clock's ticks are coarse, so over many
    // prints): steadier figures than the rates on a noisy machine, and the
    // loop's share of the time says how near it is to being the bound.
    state.counters["bare_cpu_us"] = bareCpu / prints * 1e6;
    state.counters["loop_cpu_us"] = loopCpu / prints * 1e6;
    state.counters["process_cpu_us"] = processCpu / prints * 1e6;
    state.counters["loop_busy"] = loopCpu / quilletSeconds;
    state.counters["bare_per_s"] = prints / bareSeconds;
    state.counters["quillet_per_s"] = prints / quilletSeconds;
    state.counters["ratio"] = bareSeconds / quilletSeconds;
    state.counters["ratio_median"] = median(ratios);
}
BENCHMARK(lanAgainstBare)
    ->Args({1, 1})
    ->Args({32, 1})
    ->Args({1000, 1})
    ->Args({32, 10})
    ->Args({1000, 10})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One keep-alive client sending `count` requests one after the other, each
// waiting for its answer, as a POS does; every round trip's time in `times`.
bool keepAliveClient(quint16 port, const std::string &raw, int count, std::vector<double> &times)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return false;
    // A server that stops answering fails the benchmark instead of hanging it.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string in;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const auto start = Clock::now();
        ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
        ok = readHttpResponse(fd, in);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    return ok;
}

// The requests of `clients` clients at once; their elapsed seconds, or -1.
double bridgeRound(quint16 port, int clients, int perClient, const std::string &raw, std::vector<double> &times)
{
    std::vector<std::vector<double>> each{size_t(clients)};
    std::atomic<bool> failed{false};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            if (!keepAliveClient(port, raw, perClient, each[size_t(c)]))
                failed = true;
        });
    for (std::thread &thread : threads)
        thread.join();
    const double seconds = secondsSince(start);
    for (const auto &some : each)
        times.insert(times.end(), some.begin(), some.end());
    return failed ? -1 : seconds;
}

std::string printRequest()
{
    const std::string body = bridgeReceiptBody();
    return "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\n\r\n" + body;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Bridge prints per second with range(0) keep-alive clients, against the bare
// responder; the headless process's round trips at the 99th percentile.
void bridgeAgainstBare(benchmark::State &state)
{
    const int clients = int(state.range(0));
    const int perClient = std::max(50, 4000 / clients);
    // Its lines are read by a thread as they come: nobody waits for them.
    Quillet quillet("usb", 1, Quillet::Reading::thread);
    EpollServer<HttpConnection> bare(bareBridgePort, 1);
    if (!quillet.ready() || !bare.listening())
        return state.SkipWithError("a server did not start");
    const std::string raw = printRequest();
    double bareSeconds = 0;
    double quilletSeconds = 0;
    std::vector<double> bareTimes;
    std::vector<double> quilletTimes;
    std::vector<double> ratios;
    double bareCpu = 0;
    double loopCpu = 0;
    for (auto _ : state) {
        const auto [b, q] = inTurn(
            ratios.size(),
            [&] {
                const double bareBefore = bare.cpuSeconds();
                const double seconds = bridgeRound(bareBridgePort, clients, perClient, raw, bareTimes);
                bareCpu += bare.cpuSeconds() - bareBefore;
                return seconds;
            },
            [&] {
                const double loopBefore = quillet.cpuSeconds(true);
                const double seconds = bridgeRound(bridgePort, clients, perClient, raw, quilletTimes);
                loopCpu += quillet.cpuSeconds(true) - loopBefore;
                return seconds;
            });
        if (b < 0 || q < 0)
            return state.SkipWithError("a request failed");
        bareSeconds += b;
        quilletSeconds += q;
        ratios.push_back(b / q);
    }
    const double requests = double(state.iterations() * clients * perClient);
    state.counters["bare_per_s"] = requests / bareSeconds;
    state.counters["quillet_per_s"] = requests / quilletSeconds;
    state.counters["ratio"] = bareSeconds / quilletSeconds;
    state.counters["ratio_median"] = median(ratios);
    // What a request costs the bare responder's thread and the event loop (in
    // µs of CPU); a loop busy near 1 is the bound, and more clients cannot
    // add requests.
    state.counters["bare_cpu_us"] = bareCpu / requests * 1e6;
    state.counters["loop_cpu_us"] = loopCpu / requests * 1e6;
    state.counters["loop_busy"] = loopCpu / quilletSeconds;
    state.counters["bare_p99_us"] = percentile(bareTimes, 0.99);
    state.counters["quillet_p50_us"] = percentile(quilletTimes, 0.5);
    state.counters["quillet_p99_us"] = percentile(quilletTimes, 0.99);
}
BENCHMARK(bridgeAgainstBare)->Arg(1)->Arg(8)->Arg(64)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// A blast of 20,000 prints from 32 in flight, with an event stream client
// reading every event against the same blast with nobody subscribed: the
// delivered rate counts a print once its event has arrived.
void eventBlast(benchmark::State &state)
{
    constexpr qint64 blast = 20000;
    Quillet quillet("lan", 1);
    if (!quillet.ready())
        return state.SkipWithError("quillet --headless did not start");
    // One blast first, untimed, so both timed ones find the process as it
    // stays (a full journal, its memory taken).
    if (!sendWindowed(lanPort, 1, 32, blast, [&] { return quillet.linesNow(); },
                      [&](qint64 n) { return quillet.waitForLines(n); }))
        return state.SkipWithError("quillet stalled");
    const auto unsubscribed = [&] {
        const auto start = Clock::now();
        return sendWindowed(lanPort, 1, 32, blast, [&] { return quillet.linesNow(); },
                            [&](qint64 n) { return quillet.waitForLines(n); })
                   ? double(blast) / secondsSince(start)
                   : -1;
    };
    const auto subscribed = [&] {
        const int stream = connectLoopback(apiPort);
        const std::string subscribe = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(stream, subscribe.data(), subscribe.size(), MSG_NOSIGNAL);
        WaitableCount events;
        std::thread reader([&] {
            // Counts "event: job" lines, also across reads.
            std::string tail;
            char chunk[65536];
            ssize_t n;
            while ((n = ::recv(stream, chunk, sizeof chunk, 0)) > 0) {
                tail.append(chunk, size_t(n));
                qint64 found = 0;
                size_t at = 0;
                while ((at = tail.find("event: job\n", at)) != std::string::npos) {
                    ++found;
                    at += 11;
                }
                const size_t keep = std::min<size_t>(tail.size(), 10);
                tail.erase(0, tail.size() - keep);
                if (found)
                    events.add(found);
            }
        });
        // The subscription is served before the first print arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        const bool ok = sendWindowed(lanPort, 1, 32, blast, [&] { return quillet.linesNow(); },
                                     [&](qint64 n) { return quillet.waitForLines(n); })
                        && events.waitFor(blast);
        const double rate = double(blast) / secondsSince(start);
        ::shutdown(stream, SHUT_RDWR);
        reader.join();
        ::close(stream);
        return ok ? rate : -1;
    };
    // The rate swings between blasts on this machine, so the two kinds take
    // turns, each going first every other time, and their medians are compared.
    std::vector<double> undelivered;
    std::vector<double> delivered;
    int turn = 0;
    for (auto _ : state) {
        const bool plainFirst = turn++ % 2 == 0;
        const double first = plainFirst ? unsubscribed() : subscribed();
        const double second = plainFirst ? subscribed() : unsubscribed();
        if (first < 0 || second < 0)
            return state.SkipWithError("prints or events went missing");
        undelivered.push_back(plainFirst ? first : second);
        delivered.push_back(plainFirst ? second : first);
    }
    state.counters["undelivered_per_s"] = percentile(undelivered, 0.5);
    state.counters["delivered_per_s"] = percentile(delivered, 0.5);
    state.counters["ratio"] = percentile(delivered, 0.5) / percentile(undelivered, 0.5);
}
BENCHMARK(eventBlast)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
