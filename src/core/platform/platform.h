#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <functional>

// What differs between the systems Quillet runs on, behind one small
// interface: one source file per system implements it.
namespace platform {

// How many descriptors (files and sockets) the process may hold open, after
// raising its soft limit to the hard one; 0 where the system sets no such
// per-process limit on sockets (Windows).
int openFileLimit();

// What the window adds when a loopback address such as 127.0.0.2 cannot be
// listened on: macOS answers only 127.0.0.1 until an alias is added (a
// leading " — " and the command); empty where the whole of 127/8 answers.
QString missingLoopbackHint(const QString &address);

// Native sockets, as QTcpServer hands them over: a connection is read and
// written here rather than through QTcpSocket, because only the system's
// own calls tell a peer that reset the connection from one that closed it.

// A TCP connection to an IPv4 address ("127.0.0.1"); -1 when it is refused.
// It waits for the connection, then is ready for receive() and sendSome().
// For clients that must choose how a connection ends, as the tests do; the
// program's own use QTcpSocket.
qintptr connectTo(const char *address, quint16 port);

// Readies an accepted socket for receive() and sendSome(): they never wait
// and a write to a closed peer raises no signal.
void prepareConnection(qintptr socket);

enum class ReadEnd {
    data,       // `bytes` bytes were read
    wouldBlock, // nothing there now
    closed,     // the peer ended its side in order
    reset,      // the peer reset the connection, or it failed
};

struct ReadResult
{
    qint64 bytes = 0;
    ReadEnd end = ReadEnd::data;
};

ReadResult receive(qintptr socket, char *into, qint64 size);

// Writes what the socket takes now: the bytes taken, 0 when it is full, -1
// when the connection is gone.
qint64 sendSome(qintptr socket, const char *data, qint64 size);

// Ends the writing side only (TCP half-close): the peer reads an end while
// its answers still come back.
bool shutdownWrite(qintptr socket);

// Waits up to `timeoutMs` for the socket to have something to read (bytes,
// an end or a reset); false when the time ran out.
bool waitReadable(qintptr socket, int timeoutMs);

void closeSocket(qintptr socket);

// Closes with a reset rather than an orderly end, so that a sender whose
// bytes were refused learns it.
void resetSocket(qintptr socket);

// The program's arguments after its name, as the user typed them: on
// Windows from the wide command line, as argv there is in the ANSI code page
// (an Azerbaijani "ı" would arrive as "i").
QStringList arguments(int argc, char *argv[]);

// Standard streams.

// Windows starts a window program without a console: started from one (for
// `quillet --headless`, `decode` or `send`), its output goes to that console
// unless it is redirected. Nothing elsewhere.
void useParentConsole();

// Readies a stream for writeAll(): its bytes go out as they are (binary mode
// on Windows, which would make each "\n" "\r\n"), and a write to a reader
// that has gone fails instead of ending the process (SIGPIPE on Unix).
void prepareOutput(std::FILE *stream);

// Writes all `size` bytes to a stream's descriptor, past stdio, waiting as
// long as its reader makes it; false when the reader has gone.
bool writeAll(std::FILE *stream, const char *data, qint64 size);

// Calls `quit` on the event loop's thread when the user asks the program to
// end: Ctrl+C or SIGTERM on Unix; Ctrl+C, Ctrl+Break or closing the console
// on Windows. Needs the application object.
void quitOnTerminationRequest(std::function<void()> quit);

} // namespace platform
