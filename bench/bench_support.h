#pragma once

#include "sample_ticket.h"

#include <QByteArray>
#include <QFile>
#include <QTime>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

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
