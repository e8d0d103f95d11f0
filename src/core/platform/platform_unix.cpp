#include "platform/platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Linux tells send() not to raise SIGPIPE; macOS has a socket option instead.
#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int sendFlags = MSG_DONTWAIT;
#endif

int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int openFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // macOS refuses an unlimited soft limit for descriptors; the old one stays then.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    return int(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

qintptr connectTo(const char *address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    prepareConnection(fd);
    return fd;
}

QString missingLoopbackHint(const QString &address)
{
#ifdef Q_OS_MACOS
    if (address.startsWith(u"127."))
        return QStringLiteral(" — macOS-da əvvəlcə: sudo ifconfig lo0 alias %1").arg(address);
#else
    Q_UNUSED(address);
#endif
    return QString();
}

void prepareConnection(qintptr socket)
{
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(int(socket), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
    // The socket stays blocking: every call asks not to wait (MSG_DONTWAIT),
    // which spares each connection a system call.
}

ReadResult receive(qintptr socket, char *into, qint64 size)
{
    for (;;) {
        const ssize_t n = ::recv(int(socket), into, size_t(size), MSG_DONTWAIT);
        if (n > 0)
            return {qint64(n), ReadEnd::data};
        if (n == 0)
            return {0, ReadEnd::closed};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {0, ReadEnd::wouldBlock};
        return {0, ReadEnd::reset};
    }
}

qint64 sendSome(qintptr socket, const char *data, qint64 size)
{
    for (;;) {
        const ssize_t n = ::send(int(socket), data, size_t(size), sendFlags);
        if (n >= 0)
            return qint64(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool shutdownWrite(qintptr socket)
{
    return ::shutdown(int(socket), SHUT_WR) == 0;
}

bool waitReadable(qintptr socket, int timeoutMs)
{
    pollfd watched{int(socket), POLLIN, 0};
    for (;;) {
        const int n = ::poll(&watched, 1, timeoutMs);
        if (n >= 0 || errno != EINTR)
            return n > 0;
    }
}

void closeSocket(qintptr socket)
{
    ::close(int(socket));
}

void resetSocket(qintptr socket)
{
    const linger abortive{1, 0};
    ::setsockopt(int(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(int(socket));
}

QStringList arguments(int argc, char *argv[])
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(QString::fromLocal8Bit(argv[i]));
    return out;
}

void useParentConsole() {}

void prepareOutput(std::FILE *)
{
    std::signal(SIGPIPE, SIG_IGN);
}

bool writeAll(std::FILE *stream, const char *data, qint64 size)
{
    const int fd = ::fileno(stream);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n > 0) {
            data += n;
            size -= n;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// A signal handler may only write to a pipe; its reading end wakes the loop.
void quitOnTerminationRequest(std::function<void()> quit)
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace platform
