#pragma once

#include "hub/sample_ticket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTime>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <string>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// The process's resident size in KiB, from /proc.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The CPU time (user and system) in seconds that a /proc stat file gives for
// its process or thread; 0 when it cannot be read.
inline double statCpuSeconds(const QString &path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which may hold spaces: utime and
    // stime are the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// The body of the bridge benchmarks' POST /print: a 20-item receipt of
// texts and two-column rows.
#ifdef QUILLET_EXE
// The quillet a benchmark starts: this build's, or the one QUILLET_BENCH_EXE
// names, to compare two versions in one run.
inline const char *quilletExe()
{
    static const std::string exe = std::getenv("QUILLET_BENCH_EXE") ? std::getenv("QUILLET_BENCH_EXE") : QUILLET_EXE;
    return exe.c_str();
}
#endif

inline std::string bridgeReceiptBody()
{
    std::string items;
    for (int i = 0; i < 20; ++i) {
        if (i)
            items += ',';
        items += i % 5 == 4 ? R"({"type":"row","left":"1 x Çay","right":"2.00"})"
                            : R"({"type":"text","text":"Məhsul )" + std::to_string(i) + R"(","align":"left"})";
    }
    return R"({"target":"usb:fake:1","content":[)" + items + "]}";
}

// Runs the registered benchmarks inside an application object of type App,
// as the hub and the window need an event loop.
template<typename App>
int runBenchmarks(int argc, char **argv)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A blocking connection to 127.0.0.1:`port`, from the loopback address
// `source` when one is given; -1 when it is refused.
inline int connectLoopback(quint16 port, quint32 source = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source != 0) {
        const int noPort = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(source);
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// A listening socket on 127.0.0.1:`port` for a bare baseline server (`flags`
// such as SOCK_NONBLOCK); -1 when the port is taken.
inline int listenLoopback(quint16 port, int flags = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | flags, 0);
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one HTTP response with its Content-Length body from `fd`, consuming
// it from `in` (which keeps what follows); false when the connection ends.
inline bool readHttpResponse(int fd, std::string &in)
{
    for (;;) {
        const size_t headersEnd = in.find("\r\n\r\n");
        if (headersEnd != std::string::npos) {
            const size_t at = in.find("Content-Length: ");
            const size_t length = at < headersEnd ? std::stoul(in.substr(at + 16, 12)) : 0;
            if (in.size() >= headersEnd + 4 + length) {
                in.erase(0, headersEnd + 4 + length);
                return true;
            }
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        in.append(buffer, size_t(n));
    }
}

// A POS: connect, write one ticket, close. Thousands of these per second
// leave as many TIME_WAIT entries behind, so callers vary the loopback source
// address to keep the ephemeral ports from running out.
inline void printOnce(quint16 port, const QByteArray &ticket, quint32 source = 0)
{
    const int fd = connectLoopback(port, source);
    if (fd < 0)
        return;
    qsizetype sent = 0;
    while (sent < ticket.size()) {
        const ssize_t n = ::send(fd, ticket.constData() + sent, size_t(ticket.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    ::close(fd);
}

// Sends `total` sample tickets from `inFlight` client threads, each round from
// another source address (127.0.0.2 … 127.0.0.251), while the calling thread
// calls `done` until it says every print has arrived.
template<typename Done>
void runRound(quint16 port, int inFlight, int total, Done done)
{
    static quint32 round = 0;
    const quint32 source = (127u << 24) + 2 + (round++ % 250);
    const QByteArray ticket = sampleTicketBytes(1, QTime(12, 0, 0));
    std::vector<std::thread> clients;
    for (int c = 0; c < inFlight; ++c) {
        clients.emplace_back([=] {
            for (int i = c; i < total; i += inFlight)
                printOnce(port, ticket, source);
        });
    }
    while (!done()) {
    }
    for (std::thread &client : clients)
        client.join();
}

// Line feeds in a piece of output. memchr finds them several times faster
// than a plain count loop, which on a large line would make the reader, not
// the process read, the slower end of the pipe.
inline qint64 countLineFeeds(const char *data, size_t size)
{
    qint64 count = 0;
    for (const char *end = data + size;
         (data = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)))) != nullptr; ++data)
        ++count;
    return count;
}

// `quillet --headless` with the given arguments as a child process whose
// standard output lines are counted: by a thread of its own, or, with
// `Reading::byWaiters`, by whoever waits for them (one thread hop less between
// the line and the waiter, as for a pipeline that reads its input itself).
class HeadlessProcess
{
public:
    enum class Reading { thread, byWaiters };

    HeadlessProcess(const char *exe, const std::vector<std::string> &args, quint16 apiPort,
                    Reading reading = Reading::thread)
        : m_apiPort(apiPort)
    {
        if (::pipe(m_pipe) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, m_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, m_pipe[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char *> argv{const_cast<char *>(exe), const_cast<char *>("--headless")};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, exe, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(m_pipe[1]);
        if (reading == Reading::byWaiters) {
            ::fcntl(m_pipe[0], F_SETFL, ::fcntl(m_pipe[0], F_GETFL) | O_NONBLOCK);
            return;
        }
        m_reader = std::thread([this] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
                lines += countLineFeeds(buffer, size_t(n));
        });
    }

    ~HeadlessProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_pipe[0]);
    }

    // Waits until the API answers.
    bool ready()
    {
        QElapsedTimer clock;
        clock.start();
        while (m_pid > 0 && clock.elapsed() < 10000) {
            const int fd = connectLoopback(m_apiPort);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // "VmRSS" (now) or "VmHWM" (the peak so far) of the child, in KiB.
    qint64 memoryKiB(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }

    // The child's CPU time so far (user and system) in seconds: of its main
    // thread, the event loop, or of the whole process.
    double cpuSeconds(bool loopOnly) const
    {
        return statCpuSeconds(loopOnly ? QStringLiteral("/proc/%1/task/%1/stat").arg(m_pid)
                                       : QStringLiteral("/proc/%1/stat").arg(m_pid));
    }

    // Reading::byWaiters: the lines that have arrived, read now without waiting.
    qint64 linesNow()
    {
        if (std::unique_lock lock(m_readMutex, std::try_to_lock); lock.owns_lock())
            readWaiting();
        return lines;
    }

    // Reading::byWaiters: reads until `target` lines came; false when none
    // came for `limit`.
    bool waitForLines(qint64 target, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::lock_guard lock(m_readMutex);
        while (lines < target) {
            pollfd readable{m_pipe[0], POLLIN, 0};
            if (::poll(&readable, 1, int(limit.count())) <= 0 || !readWaiting())
                return false;
        }
        return true;
    }

    std::atomic<qint64> lines{0};

private:
    quint16 m_apiPort;
    pid_t m_pid = -1;
    int m_pipe[2] = {-1, -1};
    std::thread m_reader;
    std::mutex m_readMutex;

    // As large as a pipe may hold by default, so that a large line is taken
    // in a few reads, as the bare relays read.
    std::vector<char> m_readBuffer = std::vector<char>(size_t(1) << 20);

    // False at the end of the output.
    bool readWaiting()
    {
        char *buffer = m_readBuffer.data();
        for (;;) {
            const ssize_t n = ::read(m_pipe[0], buffer, m_readBuffer.size());
            if (n > 0) {
                lines += countLineFeeds(buffer, size_t(n));
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EINTR);
        }
    }
};
