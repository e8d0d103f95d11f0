#include "platform/platform.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <climits>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

SOCKET native(qintptr socket)
{
    return SOCKET(socket);
}

int chunk(qint64 size)
{
    return int(std::min<qint64>(size, INT_MAX));
}

std::function<void()> quitRequested;

BOOL WINAPI onConsoleControl(DWORD)
{
    // On a thread of its own: the quit goes to the event loop's thread.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { quitRequested(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

int openFileLimit()
{
    // Winsock sockets are not C runtime descriptors and have no such limit.
    return 0;
}

qintptr connectTo(const char *address, quint16 port)
{
    // Qt starts Winsock when it makes its first socket; this may come first.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return -1;
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ::htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::closesocket(socket);
        return -1;
    }
    prepareConnection(qintptr(socket));
    return qintptr(socket);
}

QString missingLoopbackHint(const QString &)
{
    return QString();
}

void prepareConnection(qintptr socket)
{
    // Winsock has no per-call "do not wait": the socket itself does not.
    u_long nonBlocking = 1;
    ::ioctlsocket(native(socket), FIONBIO, &nonBlocking);
}

ReadResult receive(qintptr socket, char *into, qint64 size)
{
    const int n = ::recv(native(socket), into, chunk(size), 0);
    if (n > 0)
        return {qint64(n), ReadEnd::data};
    if (n == 0)
        return {0, ReadEnd::closed};
    return {0, ::WSAGetLastError() == WSAEWOULDBLOCK ? ReadEnd::wouldBlock : ReadEnd::reset};
}

qint64 sendSome(qintptr socket, const char *data, qint64 size)
{
    // Windows raises no signal for a closed peer.
    const int n = ::send(native(socket), data, chunk(size), 0);
    if (n >= 0)
        return qint64(n);
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

bool shutdownWrite(qintptr socket)
{
    return ::shutdown(native(socket), SD_SEND) == 0;
}

bool waitReadable(qintptr socket, int timeoutMs)
{
    WSAPOLLFD watched{native(socket), POLLRDNORM, 0};
    return ::WSAPoll(&watched, 1, timeoutMs) > 0;
}

void closeSocket(qintptr socket)
{
    ::closesocket(native(socket));
}

void resetSocket(qintptr socket)
{
    const linger abortive{1, 0};
    ::setsockopt(native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abortive), sizeof abortive);
    ::closesocket(native(socket));
}

QStringList arguments(int, char *[])
{
    int count = 0;
    wchar_t **words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList out;
    for (int i = 1; i < count; ++i)
        out.append(QString::fromWCharArray(words[i]));
    ::LocalFree(words);
    return out;
}

void useParentConsole()
{
    const auto unset = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) == FILE_TYPE_UNKNOWN;
    };
    const bool out = unset(STD_OUTPUT_HANDLE);
    const bool err = unset(STD_ERROR_HANDLE);
    if ((!out && !err) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (out)
        std::freopen("CONOUT$", "w", stdout);
    if (err)
        std::freopen("CONOUT$", "w", stderr);
}

void prepareOutput(std::FILE *stream)
{
    // Windows raises no signal for a closed pipe; it keeps "\n" as it is.
    ::_setmode(::_fileno(stream), _O_BINARY);
}

bool writeAll(std::FILE *stream, const char *data, qint64 size)
{
    const int fd = ::_fileno(stream);
    while (size > 0) {
        const int n = ::_write(fd, data, unsigned(std::min<qint64>(size, INT_MAX)));
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void quitOnTerminationRequest(std::function<void()> quit)
{
    if (quitRequested)
        return;
    quitRequested = std::move(quit);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

} // namespace platform
