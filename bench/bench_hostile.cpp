// What hostile or runaway senders cost the headless process: its peak
// resident size, and the longest time the event loop was unavailable,
// measured as the slowest answer of the bridge's GET /health sent every 5 ms
// while the senders run. Each scenario starts a process of its own.

#include "bench_support.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

constexpr quint16 lanPort = 29500;
constexpr quint16 bridgePort = 29555;
constexpr quint16 apiPort = 29556;

HeadlessProcess start(const std::string &profile = "basic")
{
    return HeadlessProcess(quilletExe(),
                           {"--no-defaults", "--printer=lan:Bench", "--printer=usb:Bridge", "--profile=" + profile,
                            "--lan-port=" + std::to_string(lanPort), "--bridge-port=" + std::to_string(bridgePort),
                            "--api=" + std::to_string(apiPort)},
                           apiPort);
}

// Starts a process for one scenario; false after reporting why it cannot run.
bool started(benchmark::State &state, HeadlessProcess &quillet)
{
    if (quillet.ready())
        return true;
    state.SkipWithError("quillet --headless did not start");
    return false;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads one reply with a Content-Length, or up to the close.
std::string readReply(int fd)
{
    std::string in;
    char buffer[65536];
    for (;;) {
        const size_t headEnd = in.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const size_t at = in.find("Content-Length: ");
            const size_t length = at < headEnd ? std::stoul(in.substr(at + 16)) : 0;
            if (in.size() >= headEnd + 4 + length)
                return in;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return in;
        in.append(buffer, size_t(n));
    }
}

std::string apiGet(const std::string &path)
{
    const int fd = connectLoopback(apiPort);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    sendAll(fd, request.data(), request.size());
    std::string reply = readReply(fd);
    ::close(fd);
    return reply;
}

// Asks the bridge for its health every 5 ms on one connection and keeps
// the slowest answer.
class StallProbe
{
public:
    StallProbe()
        : m_thread([this] {
              const int fd = connectLoopback(bridgePort);
              const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
              while (!m_stop) {
                  const auto sent = std::chrono::steady_clock::now();
                  if (!sendAll(fd, request.data(), request.size()) || readReply(fd).empty())
                      break;
                  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
                  m_longestMs = std::max(m_longestMs.load(), ms);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              ::close(fd);
          })
    {
    }

    double stop()
    {
        m_stop = true;
        m_thread.join();
        return m_longestMs;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_longestMs{0};
    std::thread m_thread;
};

void report(benchmark::State &state, const HeadlessProcess &quillet, qint64 idleKiB, double stallMs)
{
    state.counters["idle_rss_MiB"] = double(idleKiB) / 1024;
    state.counters["peak_rss_MiB"] = double(quillet.memoryKiB("VmHWM:")) / 1024;
    state.counters["longest_stall_ms"] = stallMs;
}

// One bridge body of the largest size, made of 1.29 million one-character items.
void bridgeBody16MiB(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        std::string body = R"({"target":"usb:fake:2","content":[)";
        const std::string item = R"({"text":"x"},)";
        while (body.size() + item.size() + 20 < (size_t(16) << 20))
            body += item;
        body += R"({"type":"cut"}]})";
        const std::string request = "POST /print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                    "Content-Length: "
                                    + std::to_string(body.size()) + "\r\n\r\n" + body;
        StallProbe probe;
        const int fd = connectLoopback(bridgePort);
        sendAll(fd, request.data(), request.size());
        const std::string reply = readReply(fd);
        ::close(fd);
        while (quillet.lines < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        report(state, quillet, idle, probe.stop());
        if (reply.find(R"({"ok":true})") == std::string::npos)
            state.SkipWithError("the bridge did not take the print");
    }
}
BENCHMARK(bridgeBody16MiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16 senders at once that each try to deliver 40 MiB; every one is cut at 32 MiB.
void runawayLanSenders(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        const std::string chunk(1 << 20, 'x');
        StallProbe probe;
        std::vector<std::thread> senders;
        for (int i = 0; i < 16; ++i) {
            senders.emplace_back([&] {
                const int fd = connectLoopback(lanPort);
                for (int mib = 0; mib < 40 && sendAll(fd, chunk.data(), chunk.size()); ++mib) {
                }
                ::close(fd);
            });
        }
        for (std::thread &sender : senders)
            sender.join();
        // Lines of 64 MB each may be skipped past the output bound: the
        // journal's count says when all 16 are in.
        while (apiGet("/api/printers/1").find("\"ticketCount\":16") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        report(state, quillet, idle, probe.stop());
        state.counters["lines_written"] = double(quillet.lines);
    }
}
BENCHMARK(runawayLanSenders)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A journal of 40 MB of JSON, asked for by 6 clients that never read the reply.
void nonReadingJournalReaders(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        const QByteArray picture = QByteArray("\x1dv0\x00\x80\x00\x00\x20", 8) + QByteArray(128 * 8192, '\x3c');
        for (int i = 0; i < 30; ++i)
            printOnce(lanPort, picture);
        while (quillet.lines < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        StallProbe probe;
        std::vector<int> readers;
        const std::string request = "GET /api/journal HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (int i = 0; i < 6; ++i) {
            readers.push_back(connectLoopback(apiPort));
            sendAll(readers.back(), request.data(), request.size());
        }
        qint64 highest = 0;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            highest = std::max(highest, quillet.memoryKiB("VmRSS:"));
        }
        for (int fd : readers)
            ::close(fd);
        report(state, quillet, idle, probe.stop());
        state.counters["rss_with_journal_MiB"] = double(idle) / 1024;
        state.counters["rss_growth_per_reader_MiB"] = double(highest - idle) / 1024 / 6;
    }
}
BENCHMARK(nonReadingJournalReaders)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A long report's picture asked for by 10 clients at once.
void tallPictures(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        QByteArray print = "\x1b@";
        for (int i = 0; i < 40000; ++i)
            print += "Mehsul " + QByteArray::number(i) + "\n";
        printOnce(lanPort, print);
        while (quillet.lines < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        StallProbe probe;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        std::atomic<int> pictures{0};
        for (int i = 0; i < 10; ++i)
            clients.emplace_back([&] {
                if (apiGet("/api/journal/1/receipt.png").find("image/png") != std::string::npos)
                    ++pictures;
            });
        for (std::thread &client : clients)
            client.join();
        state.counters["all_answered_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["pictures"] = double(pictures.load());
        report(state, quillet, idle, probe.stop());
    }
}
BENCHMARK(tallPictures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An event stream subscription that never reads.
int subscribe()
{
    const int fd = connectLoopback(apiPort);
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    sendAll(fd, request.data(), request.size());
    return fd;
}

// 70 subscribers that never read, then a plain request: how long it waits.
void streamsTakeNoRequestPlaces(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        std::vector<int> streams;
        for (int i = 0; i < 70; ++i)
            streams.push_back(subscribe());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        const bool answered = apiGet("/api/printers").find("200 OK") != std::string::npos;
        state.counters["request_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["answered"] = answered;
        for (int fd : streams)
            ::close(fd);
    }
}
BENCHMARK(streamsTakeNoRequestPlaces)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 63 subscribers that never read and 10,000 prints of 1 KB.
void nonReadingSubscribers(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        std::vector<int> streams;
        for (int i = 0; i < 63; ++i)
            streams.push_back(subscribe());
        StallProbe probe;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QByteArray print = "\x1b@" + QByteArray(1000, 'x') + "\n";
        for (int i = 0; i < 10000; ++i)
            printOnce(lanPort, print);
        while (quillet.lines < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        report(state, quillet, idle, probe.stop());
        for (int fd : streams)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        state.counters["rss_after_close_MiB"] = double(quillet.memoryKiB("VmRSS:")) / 1024;
    }
}
BENCHMARK(nonReadingSubscribers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,100 LAN connections that send nothing, then one print: how soon it is recorded.
void idleLanConnections(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start();
        if (!started(state, quillet))
            return;
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        std::vector<int> idlers;
        for (int i = 0; i < 1100; ++i)
            idlers.push_back(connectLoopback(lanPort, (127u << 24) + 2 + quint32(i % 200)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        StallProbe probe;
        const auto start = std::chrono::steady_clock::now();
        printOnce(lanPort, "\x1b@Kassa\n");
        while (quillet.lines < 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.counters["print_recorded_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        report(state, quillet, idle, probe.stop());
        for (int fd : idlers)
            ::close(fd);
    }
}
BENCHMARK(idleLanConnections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10^6 status requests (DLE EOT 1) on one connection to a real printer,
// with one event stream reading.
void statusFlood(benchmark::State &state)
{
    for (auto _ : state) {
        HeadlessProcess quillet = start("faithful");
        if (!started(state, quillet))
            return;
        const qint64 idle = quillet.memoryKiB("VmRSS:");
        const int stream = subscribe();
        std::thread reader([stream] {
            char buffer[65536];
            while (::recv(stream, buffer, sizeof buffer, 0) > 0) {
            }
        });
        StallProbe probe;
        std::string flood;
        for (int i = 0; i < 1000000; ++i)
            flood += "\x10\x04\x01";
        const int fd = connectLoopback(lanPort);
        sendAll(fd, flood.data(), flood.size());
        ::shutdown(fd, SHUT_WR);
        char answers[65536];
        while (::recv(fd, answers, sizeof answers, 0) > 0) {
        }
        ::close(fd);
        report(state, quillet, idle, probe.stop());
        ::shutdown(stream, SHUT_RDWR);
        reader.join();
        ::close(stream);
    }
}
BENCHMARK(statusFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
