#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <climits>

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

} // namespace platform
